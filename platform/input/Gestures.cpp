/*
 * Names the direction of a finished stroke from its two end points, after checking that it is long
 * and straight enough.
 */
#include "platform/input/Gestures.h"

#include <cmath>

int TStrokeRecognizer::Recognize(const std::vector<TPoint>& APoints) const {
  if (APoints.size() < 2) return sgiNoGesture;
  TPoint A = APoints.front(), B = APoints.back();
  double DX = B.X - A.X, DY = B.Y - A.Y;
  double LLen = std::hypot(DX, DY);
  if (LLen < MinLength) return sgiNoGesture;
  for (const TPoint& P : APoints) {
    // The cross product divided by the length is the point's distance from the line. By default a
    // stroke of 100 pixels may stray 25.
    double LOff = std::fabs((P.X - A.X) * DY - (P.Y - A.Y) * DX) / LLen;
    if (LOff > MaxDeviation * LLen) return sgiNoGesture;
  }
  // Screen y grows downwards; an upward stroke has negative DY.
  double LAngle = std::atan2(-DY, DX) * 180.0 / M_PI;  // 0 right, 90 up
  // Sectors are 45 degrees wide and centred on their direction: 100 degrees rounds to 2, up.
  int LSector = static_cast<int>(std::lround(LAngle / 45.0));
  // Adding 8 brings negative sectors into range: -90 degrees gives -2, then 6, down. Both 180 and
  // -180 give 4, left.
  switch ((LSector + 8) % 8) {
    case 0: return sgiRight;
    case 1: return sgiUpRight;
    case 2: return sgiUp;
    case 3: return sgiUpLeft;
    case 4: return sgiLeft;
    case 5: return sgiDownLeft;
    case 6: return sgiDown;
    default: return sgiDownRight;
  }
}

int RecognizeStroke(const std::vector<TPoint>& APoints) { return TStrokeRecognizer{}.Recognize(APoints); }
