/*
 * Feeds the pan inertia with made-up positions and times, so a glide is checked without a display
 * or a clock, and checks which gesture the stroke recognizer gives for lists of points. Begin and
 * Track supply samples, Release decides whether a glide starts, and Step gives the distance to
 * move each frame until Active turns false.
 */
#include <gtest/gtest.h>

#include "platform/input/Gestures.h"
#include "platform/input/Pan.h"

TEST(PanInertiaTest, GlidesFromTheReleaseVelocityAndComesToRest) {
  TPanInertia L;
  L.Begin(0, 1000);
  for (int I = 1; I <= 10; ++I) L.Track(-20 * I, 1000 + 10 * I);  // 2 px/ms to the left
  ASSERT_TRUE(L.Release(1101));
  EXPECT_NEAR(L.Velocity(), -2.0, 0.01);
  int LTotal = 0, LSteps = 0;
  std::uint64_t T = 1101;
  // The cap of 1000 steps keeps a glide that never rests from hanging the test.
  while (L.Active() && LSteps < 1000) {
    T += 16;
    int D = L.Step(T);
    EXPECT_LE(D, 0);
    LTotal += D;
    ++LSteps;
  }
  EXPECT_FALSE(L.Active());
  // v0 / k bounds the glide: 2 / 0.003 = 667 px, less what is left below the floor.
  EXPECT_LT(LTotal, 0);
  EXPECT_GT(LTotal, -667);
  EXPECT_LT(LTotal, -550);
  EXPECT_LT(LSteps, 200);
}

TEST(PanInertiaTest, NoGlideAfterASlowPanOrARest) {
  // The slow case moves 2 px in 100 ms. The rested one moves at 2 px/ms, but lifts 350 ms after
  // its last sample, so speed alone must not start a glide.
  struct {
    const char* Name;
    std::vector<std::pair<int, int>> Samples;  // position, time
    int ReleaseAt;
  } Cases[] = {
      {"slow", {{0, 0}, {1, 50}, {2, 100}}, 101},
      {"rested before lifting", {{0, 0}, {100, 50}}, 400},
      {"a single sample", {{0, 0}}, 5},
  };
  for (const auto& C : Cases) {
    TPanInertia L;
    L.Begin(C.Samples[0].first, C.Samples[0].second);
    for (std::size_t I = 1; I < C.Samples.size(); ++I) L.Track(C.Samples[I].first, C.Samples[I].second);
    EXPECT_FALSE(L.Release(C.ReleaseAt)) << C.Name;
    EXPECT_FALSE(L.Active()) << C.Name;
  }
}

TEST(StrokeRecognizerTest, NamesTheStraightStrokes) {
  struct {
    std::vector<TPoint> Points;
    int Expected;
  } Cases[] = {
      {{{100, 300}, {100, 250}, {101, 200}, {100, 100}}, sgiUp},
      {{{100, 100}, {100, 300}}, sgiDown},
      {{{300, 100}, {100, 100}}, sgiLeft},
      {{{100, 100}, {300, 110}}, sgiRight},
      {{{100, 300}, {300, 100}}, sgiUpRight},
      {{{300, 300}, {100, 100}}, sgiUpLeft},
      {{{100, 100}, {130, 100}}, sgiNoGesture},                // too short
      {{{100, 300}, {250, 200}, {100, 100}}, sgiNoGesture},    // a hook, not a line
      {{{100, 100}}, sgiNoGesture},
  };
  for (const auto& C : Cases) EXPECT_EQ(RecognizeStroke(C.Points), C.Expected);
}
