#include "platform/backend/sdl/DisplayProbe.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Exception.h"

namespace {

bool X11TriedFirst() {
  const char* LDisplay = std::getenv("DISPLAY");
  if (!LDisplay || !*LDisplay) return false;
  if (const char* LDriver = std::getenv("SDL_VIDEODRIVER")) return std::strncmp(LDriver, "x11", 3) == 0;
  return !std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

void ProbeDisplay(int ATimeoutMs) {
  if (!X11TriedFirst()) return;
  int LPipe[2];
  if (pipe(LPipe) != 0) return;
  const pid_t LChild = fork();
  if (LChild < 0) {
    close(LPipe[0]);
    close(LPipe[1]);
    return;
  }
  if (LChild == 0) {
    close(LPipe[0]);
    Display* LConnection = XOpenDisplay(nullptr);
    if (LConnection) XCloseDisplay(LConnection);
    const char LByte = LConnection ? '1' : '0';
    [[maybe_unused]] ssize_t LIgnored = write(LPipe[1], &LByte, 1);
    _exit(0);
  }
  close(LPipe[1]);
  pollfd LWait{LPipe[0], POLLIN, 0};
  const auto LDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  int LReady = 0;
  for (;;) {
    const auto LLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(LDeadline - std::chrono::steady_clock::now()).count();
    LReady = poll(&LWait, 1, int(LLeft > 0 ? LLeft : 0));
    if (LReady >= 0 || errno != EINTR) break;
  }
  close(LPipe[0]);
  if (LReady == 0) kill(LChild, SIGKILL);
  while (waitpid(LChild, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (LReady == 0)
    throw EBackendError("No display: the X server at '" + std::string(std::getenv("DISPLAY")) + "' did not answer within " +
                        std::to_string(ATimeoutMs / 1000) + " seconds");
}
