/*
 * Carries quit signals from a pipe to SDL's event queue and to a second descriptor, through a
 * thread that blocks on the pipe. Install starts the thread before it hands the write end to
 * QuitSignals. Remove goes the other way: handlers first, then the write end, then the join.
 */
#include "platform/backend/sdl/SdlSignals.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/backend/Backend.h"
#include "platform/backend/QuitSignals.h"
#include "platform/core/Exception.h"

namespace {
void ForwardSignals(int AReadFd, std::uint32_t AWakeEvent, int AWakeFd) {
  char LByte;
  for (;;) {
    const ssize_t LRead = read(AReadFd, &LByte, 1);
    if (LRead < 0 && errno == EINTR) continue;
    if (LRead <= 0) break;
    SDL_Event LEvent{};
    LEvent.type = AWakeEvent;
    SDL_PushEvent(&LEvent);
    [[maybe_unused]] ssize_t LWoken = write(AWakeFd, "", 1);
  }
  // The thread owns the read end once started; Install closes it only when the start fails.
  close(AReadFd);
}
}  // namespace

void TSdlSignals::Install(std::uint32_t AWakeEvent, int AWakeFd) {
  int LPipe[2];
  if (pipe2(LPipe, O_CLOEXEC) != 0) throw EBackendError(std::string("Cannot create a pipe: ") + std::strerror(errno));
  // Non-blocking, so that a write from the signal handler into a full pipe fails at once instead
  // of hanging the program.
  fcntl(LPipe[1], F_SETFL, fcntl(LPipe[1], F_GETFL) | O_NONBLOCK);
  // The thread starts with the signals blocked so that they reach the UI thread.
  sigset_t LBlock, LOld;
  sigemptyset(&LBlock);
  sigaddset(&LBlock, SIGINT);
  sigaddset(&LBlock, SIGTERM);
  sigaddset(&LBlock, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &LBlock, &LOld);
  try {
    FThread = std::thread(ForwardSignals, LPipe[0], AWakeEvent, AWakeFd);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
    close(LPipe[0]);
    close(LPipe[1]);
    throw EBackendError("Cannot start the signal thread");
  }
  pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
  FWriteFd = LPipe[1];
  QuitSignals::Install(FWriteFd);
}

void TSdlSignals::Remove() {
  // Makes a second call harmless, as the destructor calls this too.
  if (FWriteFd < 0 && !FThread.joinable()) return;
  QuitSignals::Remove();
  if (FWriteFd >= 0) close(std::exchange(FWriteFd, -1));  // the thread reads end-of-file and stops
  if (FThread.joinable()) FThread.join();
}
