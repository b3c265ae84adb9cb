#pragma once
#include "platform/backend/MainContextPoll.h"

struct _XDisplay;

// SDL's wait on X11 made one poll: the X connection, a wake-up pipe that
// SDL_PushEvent from another thread cannot reach otherwise, and GLib's
// descriptors and timeout. SDL is pumped when the X connection has data.
class TX11Wait {
public:
  TX11Wait();
  ~TX11Wait();
  TX11Wait(const TX11Wait&) = delete;
  TX11Wait& operator=(const TX11Wait&) = delete;

  // Written by whoever pushes an SDL event from another thread.
  int WakeFd() const { return FPipe[1]; }
  enum class TResult { Event, Timeout, MainContext };
  // Event: SDL has one queued. MainContext: GLib ran something.
  TResult Wait(_XDisplay* ADisplay, int ATimeoutMs);

private:
  int FPipe[2] = {-1, -1};
  TMainContextPoll FMainContext;
};
