#pragma once
#include <cstdint>
#include <deque>

// Momentum after a one-finger pan: the release velocity, taken from the
// last moments of the pan, decays exponentially until it is too slow to see.
class TPanInertia {
public:
  double Decay = 0.003;          // per millisecond
  double MinVelocity = 0.1;      // pixels per millisecond
  double SampleWindowMs = 80;    // how far back the release velocity looks

  void Begin(int APos, std::uint64_t ATimeMs);
  void Track(int APos, std::uint64_t ATimeMs);
  // Starts the glide; false when the finger was too slow for one.
  bool Release(std::uint64_t ATimeMs);
  // The movement since the last step, in pixels along the pan.
  int Step(std::uint64_t ATimeMs);
  bool Active() const { return FActive; }
  void Stop() { FActive = false; }
  double Velocity() const { return FVelocity; }

private:
  struct TSample {
    int Pos;
    std::uint64_t Time;
  };
  std::deque<TSample> FSamples;
  double FVelocity = 0, FCarry = 0;
  std::uint64_t FLast = 0;
  bool FActive = false;
};
