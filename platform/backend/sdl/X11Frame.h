#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

struct _XDisplay;

// A window's pixels in memory shared with the X server, so that presents and
// the first frame's background are copied by the server instead of being
// pushed through the connection.
class TX11Frame {
public:
  // Null when the server offers no shared memory (a remote display, say),
  // or the window's visual is not 32-bit XRGB in Cairo's byte order.
  static std::unique_ptr<TX11Frame> Create(_XDisplay* ADisplay, unsigned long AWindow, int AWidth, int AHeight);
  // Asks what Create will need to know of the server ahead, without waiting for it.
  static void Prefetch(_XDisplay* ADisplay);
  ~TX11Frame();
  TX11Frame(const TX11Frame&) = delete;
  TX11Frame& operator=(const TX11Frame&) = delete;

  std::uint8_t* Data() const;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Stride() const;
  // Shows these rectangles in the window; returns once the server has read them.
  void Put(const std::vector<TRect>& ARects);
  // A pixmap holding the frame, for the window's background; 0 if none could
  // be made. AShared says whether it is the frame's own memory or a copy.
  unsigned long MakePixmap(bool& AShared);
  // Puts into another window of the same screen and depth from now on.
  void MoveTo(unsigned long AWindow);

private:
  TX11Frame() = default;
  struct TImpl;
  static bool AttachFile(TImpl& I);
  static bool AttachSegment(TImpl& I);
  std::unique_ptr<TImpl> FImpl;
  int FWidth = 0, FHeight = 0;
};
