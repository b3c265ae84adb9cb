#pragma once
#include <poll.h>

#include <vector>

// GLib's default main context run inside a backend's own poll, on its one
// thread: the backend adds GLib's descriptors and timeout to its poll, then
// lets GLib check and dispatch what became ready. Inactive until something
// in the process needs the context (the accessibility bridge); then it is
// acquired for good.
class TMainContextPoll {
public:
  static void Activate();
  static bool Active();
  // Appends GLib's descriptors to AFds and shortens ATimeoutMs (-1: none) to GLib's.
  void Prepare(std::vector<pollfd>& AFds, int& ATimeoutMs);
  // After the poll: dispatches what is ready. True when GLib ran anything,
  // so the program's state may have changed.
  bool Dispatch(const std::vector<pollfd>& AFds);

private:
  std::size_t FFirst = 0, FCount = 0;
  int FPriority = 0;
  bool FPrepared = false;
};
