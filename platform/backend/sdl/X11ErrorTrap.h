#pragma once
#include <X11/Xlib.h>

// The errors of the requests made while it lives, on its display, are noted
// instead of reported: for requests on windows of other clients, which may
// go at any moment. Errors of anything else go on to the handler before it.
class TX11ErrorTrap {
public:
  explicit TX11ErrorTrap(Display* ADisplay);
  ~TX11ErrorTrap() { End(); }
  TX11ErrorTrap(const TX11ErrorTrap&) = delete;
  TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;
  // Waits for the server to have seen the requests; true when none failed.
  bool End();

private:
  static int OnError(Display* ADisplay, XErrorEvent* AError);

  static inline TX11ErrorTrap* GTop = nullptr;
  Display* FDisplay;
  unsigned long FFirst = 0;
  TX11ErrorTrap* FOuter = nullptr;
  XErrorHandler FPrevious = nullptr;
  bool FFailed = false, FEnded = false;
};
