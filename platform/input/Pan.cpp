/*
 * Computes the glide after a pan: Begin and Track collect timed positions, Release turns them into
 * a velocity, and repeated Step calls return the whole pixels to move until the glide is too slow.
 */
#include "platform/input/Pan.h"

#include <cmath>

void TPanInertia::Begin(int APos, std::uint64_t ATimeMs) {
  FSamples.clear();
  FActive = false;
  FVelocity = 0;
  FCarry = 0;
  Track(APos, ATimeMs);
}

void TPanInertia::Track(int APos, std::uint64_t ATimeMs) {
  // Old samples are dropped, but two always stay once there are two, so widely spaced events can
  // still give a velocity.
  FSamples.push_back({APos, ATimeMs});
  while (FSamples.size() > 2 && ATimeMs - FSamples.front().Time > SampleWindowMs) FSamples.pop_front();
}

bool TPanInertia::Release(std::uint64_t ATimeMs) {
  FActive = false;
  if (FSamples.size() < 2) return false;
  const TSample& A = FSamples.front();
  const TSample& B = FSamples.back();
  // A finger that rested before lifting gives no glide.
  if (ATimeMs - B.Time > SampleWindowMs || B.Time <= A.Time) return false;
  // Signed, in pixels per millisecond: from 100 to 160 in 40 ms gives 1.5.
  FVelocity = double(B.Pos - A.Pos) / double(B.Time - A.Time);
  if (std::fabs(FVelocity) < MinVelocity) return false;
  FLast = ATimeMs;
  FCarry = 0;
  FActive = true;
  return true;
}

int TPanInertia::Step(std::uint64_t ATimeMs) {
  if (!FActive || ATimeMs <= FLast) return 0;
  double LDt = double(ATimeMs - FLast);
  FLast = ATimeMs;
  // Distance covered while v(t) = v0 e^(-k t) over the step.
  double LNext = FVelocity * std::exp(-Decay * LDt);
  // This is the integral of the decaying velocity. With the default Decay, 1 pixel per ms over 16
  // ms covers about 15.6 pixels: 15 are returned and the rest is carried to the next step.
  FCarry += (FVelocity - LNext) / Decay;
  FVelocity = LNext;
  int LMove = static_cast<int>(FCarry);
  FCarry -= LMove;
  if (std::fabs(FVelocity) < MinVelocity) FActive = false;
  return LMove;
}
