#include "platform/backend/sdl/X11Wait.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Exception.h"

TX11Wait::TX11Wait() {
  if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw EBackendError("Cannot create a pipe");
}

TX11Wait::~TX11Wait() {
  close(FPipe[0]);
  close(FPipe[1]);
}

TX11Wait::TResult TX11Wait::Wait(_XDisplay* ADisplay, int ATimeoutMs) {
  const std::uint64_t LDeadline = SDL_GetTicks64() + static_cast<std::uint64_t>(ATimeoutMs < 0 ? 0 : ATimeoutMs);
  std::vector<pollfd> LFds;
  for (;;) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return TResult::Event;
    // Events read off the connection while waiting for a reply (ours or
    // SDL's) wait in Xlib's queue, which the descriptor no longer shows:
    // SDL takes them on the next pump. XPending also flushes our requests.
    if (XPending(ADisplay) > 0) continue;
    int LWait = -1;
    if (ATimeoutMs >= 0) {
      const std::uint64_t LNow = SDL_GetTicks64();
      if (LNow >= LDeadline) return TResult::Timeout;
      LWait = static_cast<int>(LDeadline - LNow);
    }
    LFds.assign({{ConnectionNumber(ADisplay), POLLIN, 0}, {FPipe[0], POLLIN, 0}});
    FMainContext.Prepare(LFds, LWait);
    poll(LFds.data(), LFds.size(), LWait);
    if (LFds[1].revents & POLLIN) {
      char LDrain[16];
      while (read(FPipe[0], LDrain, sizeof LDrain) > 0) {
      }
    }
    if (FMainContext.Dispatch(LFds)) return TResult::MainContext;
  }
}
