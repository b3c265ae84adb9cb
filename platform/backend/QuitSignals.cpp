/*
 * Turns three termination signals into one pending flag and a wake-up byte. The handler shares
 * GPending and GWriteFd with ordinary code, and Remove restores the actions Install saved.
 */
#include "platform/backend/QuitSignals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {
volatile std::sig_atomic_t GPending = 0;
std::atomic<int> GWriteFd{-1};
struct sigaction GOldInt {}, GOldTerm {}, GOldHup {};

extern "C" void OnQuitSignal(int ASignal) {
  // With a request still untaken, the exit status is 128 plus the signal number: 130 for SIGINT.
  if (GPending) _exit(128 + ASignal);
  GPending = ASignal;
  // The write may change errno, which the interrupted code may be about to read.
  const int LSavedErrno = errno;
  const int LFd = GWriteFd.load();
  if (LFd >= 0) {
    const char LByte = 's';
    [[maybe_unused]] ssize_t LIgnored = write(LFd, &LByte, 1);
  }
  errno = LSavedErrno;
}
}  // namespace

namespace QuitSignals {
void Install(int AWriteFd) {
  GPending = 0;
  GWriteFd = AWriteFd;
  struct sigaction LAction {};
  LAction.sa_handler = OnQuitSignal;
  sigemptyset(&LAction.sa_mask);
  LAction.sa_flags = SA_RESTART;
  sigaction(SIGINT, &LAction, &GOldInt);
  sigaction(SIGTERM, &LAction, &GOldTerm);
  sigaction(SIGHUP, &LAction, &GOldHup);
}

void Remove() {
  sigaction(SIGINT, &GOldInt, nullptr);
  sigaction(SIGTERM, &GOldTerm, nullptr);
  sigaction(SIGHUP, &GOldHup, nullptr);
  GWriteFd = -1;
  GPending = 0;
}

bool Pending() { return GPending != 0; }

bool Take() {
  if (!GPending) return false;
  GPending = 0;
  return true;
}
}  // namespace QuitSignals
