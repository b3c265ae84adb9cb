#pragma once
#include <cstdint>
#include <thread>

// Signals: the handler only sets a flag and writes a byte to a pipe, both
// async-signal-safe. A small thread of ours blocks on the pipe and pushes a
// wake-up event with SDL_PushEvent, which is thread-safe and wakes a waiting
// SDL_WaitEvent; calling SDL from the handler itself could re-enter SDL's
// event queue lock. The wait turns the flag into Quit. A second signal that
// arrives before that Quit was handed out ends the process at once.
class TSdlSignals {
public:
  TSdlSignals() = default;
  ~TSdlSignals() { Remove(); }
  TSdlSignals(const TSdlSignals&) = delete;
  TSdlSignals& operator=(const TSdlSignals&) = delete;

  // Each signal pushes an SDL event of type AWakeEvent and writes to AWakeFd.
  // Throws EBackendError.
  void Install(std::uint32_t AWakeEvent, int AWakeFd);
  void Remove();

private:
  std::thread FThread;
  int FWriteFd = -1;
};
