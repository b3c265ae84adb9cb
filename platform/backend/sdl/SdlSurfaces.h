#pragma once
#include <functional>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/sdl/SdlWindow.h"

class TX11Session;

// Where a window is painted and how it reaches the screen: on X11 in
// memory shared with the server, else in SDL's window surface, through a
// shadow where that surface is not 32-bit XRGB or must be locked. A
// window's first present maps it with that frame.
class TSdlSurfaces {
public:
  // The X11 session, once there is one.
  std::function<TX11Session*()> X11;
  // The window waits to be mapped with its first frame; AFrame: that frame, where known.
  std::function<void(TSdlWindow&, const TPixelView*)> Map;
  // The window takes a frame of this size from the window it covers; false: none.
  std::function<bool(TSdlWindow&, int, int)> BorrowFrame;

  TWindowSurface Lock(TSdlWindow& AWindow);
  void Present(TSdlWindow& AWindow, const std::vector<TRect>& ARects);
};
