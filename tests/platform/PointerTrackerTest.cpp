/*
 * Plays presses, moves, releases and animation frames with made-up times into a TPointerTracker,
 * against a bare control with a pan range. Press captures the control, Move settles whether the
 * pointer pans it or draws a stroke, and Release reports the outcome and gives up the capture. If
 * the outcome is a glide, Animate then moves the control once per frame until it comes to rest.
 * Touchpad scrolling takes a path of its own through Scroll and ScrollEnd, but ends in the same
 * glide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/controls/WinControl.h"
#include "platform/input/PointerTracker.h"

namespace {
// A control that pans sideways over 0..1000, as a scroll box does.
class TPannable : public TWinControl {
public:
  explicit TPannable(unsigned AOptions = igoPanSingleFingerHorizontal | igoPanInertia) : TWinControl(nullptr) {
    Touch().InteractiveGestureOptions = AOptions;
  }
  int PanPosition() const override { return FPos; }
  // Clamps as a real scroll range does, so a pan past the end leaves the position at 0 or 1000.
  void SetPanPosition(int A) override { FPos = std::clamp(A, 0, 1000); }
  int PanLimit() const override { return 1000; }
  // Public so that a test can place the control directly before the pointer goes down.
  int FPos = 500;
};

// To is an absolute position, not an offset; AtMs counts from the press at 0.
struct TStep {
  TPoint To;
  int AtMs;
};

// One press at 100,100 with its moves and its release. OverStart tells Release that the pointer is
// still over the control it went down on, and Recognize whether a stroke may be named. The
// defaulted fields come last so that most rows can leave them out.
struct TCase {
  const char* Name;
  TShiftState Shift;  // ssTouch: a finger
  TMouseButton Button;
  std::vector<TStep> Moves;
  bool OverStart, Recognize;
  TPointerPhase Moving;   // the phase after the moves
  TPointerPhase Outcome;  // what the release made
  int Gesture;
  int PanPosition;        // at release
  int StartPosition = 500;
  unsigned Options = igoPanSingleFingerHorizontal | igoPanInertia;
};
constexpr unsigned Passthrough = igoPanSingleFingerHorizontal | igoPanInertia | igoParentPassthrough;
}  // namespace

TEST(PointerTrackerTest, PhasesAndWhatEachReleaseMakes) {
  const int T = TPointerTracker::DragThreshold, S = TPointerTracker::FingerSlop;
  // The rows below rely on this: a slip of S px must be a stroke for the mouse but still a press
  // for a finger.
  ASSERT_GT(S, T);
  // Both limits are inclusive: a move of exactly T or S px is still a press, one more is not. A
  // pan counts from the point of the press, so the pixels spent on passing the slop are not lost:
  // a finger going from 100 to 70 moves the position from 500 to 530. A stroke that gets no name
  // falls back to a tap if released over the start, and otherwise to nothing.
  const TCase Cases[] = {
      {"still", 0, TMouseButton::mbLeft, {}, true, true, TPointerPhase::Pressed, TPointerPhase::Tap, sgiNoGesture, 500},
      {"within the threshold", 0, TMouseButton::mbLeft, {{{100 + T, 100 - T}, 10}}, true, true, TPointerPhase::Pressed,
       TPointerPhase::Tap, sgiNoGesture, 500},
      {"a slip past it, released over the start", 0, TMouseButton::mbLeft, {{{100 + T + 1, 100}, 10}, {{120, 100}, 20}},
       true, true, TPointerPhase::Stroke, TPointerPhase::Tap, sgiNoGesture, 500},
      {"a slip past it, released elsewhere", 0, TMouseButton::mbLeft, {{{120, 100}, 10}}, false, true,
       TPointerPhase::Stroke, TPointerPhase::Idle, sgiNoGesture, 500},
      {"a crooked stroke", 0, TMouseButton::mbLeft, {{{150, 140}, 10}, {{200, 100}, 20}}, true, true,
       TPointerPhase::Stroke, TPointerPhase::Tap, sgiNoGesture, 500},
      {"a straight stroke up", 0, TMouseButton::mbLeft, {{{100, 80}, 10}, {{100, 40}, 20}}, true, true,
       TPointerPhase::Stroke, TPointerPhase::Stroke, sgiUp, 500},
      {"the same stroke, nothing named", 0, TMouseButton::mbLeft, {{{100, 80}, 10}, {{100, 40}, 20}}, true, false,
       TPointerPhase::Stroke, TPointerPhase::Tap, sgiNoGesture, 500},
      {"the right button makes no click", 0, TMouseButton::mbRight, {}, true, true, TPointerPhase::Pressed,
       TPointerPhase::Idle, sgiNoGesture, 500},
      {"a mouse drag sideways is a stroke, no pan", 0, TMouseButton::mbLeft, {{{60, 100}, 10}}, true, true,
       TPointerPhase::Stroke, TPointerPhase::Stroke, sgiLeft, 500},
      {"a finger sideways pans", ssTouch, TMouseButton::mbLeft, {{{90, 100}, 500}, {{70, 102}, 1000}}, true, true,
       TPointerPhase::Pan, TPointerPhase::Pan, sgiNoGesture, 530},
      {"a finger flick glides", ssTouch, TMouseButton::mbLeft, {{{90, 100}, 5}, {{50, 100}, 10}}, true, true,
       TPointerPhase::Pan, TPointerPhase::Glide, sgiNoGesture, 550},
      {"a finger mostly upwards is a stroke", ssTouch, TMouseButton::mbLeft, {{{104, 60}, 10}, {{108, 20}, 20}}, true,
       true, TPointerPhase::Stroke, TPointerPhase::Stroke, sgiUp, 500},
      {"a finger slipping within its slop taps", ssTouch, TMouseButton::mbLeft,
       {{{100 + S, 100 - S}, 10}, {{100 - S, 100 + S}, 20}}, true, true, TPointerPhase::Pressed, TPointerPhase::Tap,
       sgiNoGesture, 500},
      {"the same slip by mouse is a slipped tap", 0, TMouseButton::mbLeft, {{{100 + S, 100}, 10}}, true, true,
       TPointerPhase::Stroke, TPointerPhase::Tap, sgiNoGesture, 500},
      {"a finger just past its slop pans", ssTouch, TMouseButton::mbLeft, {{{100 - S - 1, 100}, 10}}, true, true,
       TPointerPhase::Pan, TPointerPhase::Pan, sgiNoGesture, 500 + S + 1},
      // Where the control cannot move that way, the finger does what the mouse does.
      {"passed through at the end: a slipped tap", ssTouch, TMouseButton::mbLeft, {{{88, 100}, 10}}, true, true,
       TPointerPhase::Stroke, TPointerPhase::Tap, sgiNoGesture, 1000, 1000, Passthrough},
      {"passed through at the end: a stroke left", ssTouch, TMouseButton::mbLeft, {{{80, 100}, 10}, {{40, 101}, 20}},
       true, true, TPointerPhase::Stroke, TPointerPhase::Stroke, sgiLeft, 1000, 1000, Passthrough},
      {"passed through at the start: a stroke right", ssTouch, TMouseButton::mbLeft, {{{160, 100}, 10}}, true, true,
       TPointerPhase::Stroke, TPointerPhase::Stroke, sgiRight, 0, 0, Passthrough},
      {"at the start it still pans the way it can move", ssTouch, TMouseButton::mbLeft, {{{60, 100}, 10}}, true, true,
       TPointerPhase::Pan, TPointerPhase::Pan, sgiNoGesture, 40, 0, Passthrough},
      {"without pass-through the end still takes the pan", ssTouch, TMouseButton::mbLeft, {{{60, 100}, 10}}, true,
       true, TPointerPhase::Pan, TPointerPhase::Pan, sgiNoGesture, 1000, 1000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPannable LBox(C.Options);
    LBox.FPos = C.StartPosition;
    TPointerTracker L;
    EXPECT_EQ(L.Phase(), TPointerPhase::Idle);
    L.Press(&LBox, C.Shift, {100, 100}, 0);
    EXPECT_EQ(L.Capture(), &LBox);
    // Without moves the release happens where the press was.
    TPoint LAt{100, 100};
    int LTime = 0;
    // S is the step in this loop and hides the finger slop of the same name.
    for (const TStep& S : C.Moves) {
      L.Move(S.To, S.AtMs);
      LAt = S.To;
      LTime = S.AtMs;
    }
    // Has to be read before Release, which changes the phase.
    EXPECT_EQ(L.Phase(), C.Moving);
    // Lifting 1 ms after the last move leaves no rest that would take away the speed of a flick.
    TPointerRelease R = L.Release(C.Button, LAt, C.OverStart, C.Recognize, LTime + 1);
    EXPECT_EQ(R.Phase, C.Outcome);
    EXPECT_EQ(R.GestureID, C.Gesture);
    // The location is that of the press, even when the pointer was lifted elsewhere.
    EXPECT_EQ(R.Location, (TPoint{100, 100}));
    EXPECT_EQ(LBox.FPos, C.PanPosition);
    EXPECT_EQ(L.Capture(), nullptr);
    // Tap, Stroke and Pan exist only in the returned value; a glide is the one outcome that goes
    // on in the tracker after the release.
    EXPECT_EQ(L.Phase(), C.Outcome == TPointerPhase::Glide ? TPointerPhase::Glide : TPointerPhase::Idle);
  }
}

TEST(PointerTrackerTest, AGlideRunsToRestAndAFingerOnItStopsIt) {
  TPannable LBox;
  TPointerTracker L;
  // A finger going 60 px to the left in 10 ms, which moves the position up by 60 before the glide
  // begins. AStart shifts the times so that later flicks follow earlier ones.
  auto LFlick = [&](std::uint64_t AStart) {
    L.Press(&LBox, ssTouch, {500, 100}, AStart);
    L.Move({480, 100}, AStart + 5);
    L.Move({440, 100}, AStart + 10);
    return L.Release(TMouseButton::mbLeft, {440, 100}, true, true, AStart + 11).Phase;
  };
  LBox.FPos = 100;
  ASSERT_EQ(LFlick(0), TPointerPhase::Glide);
  int LAtRelease = LBox.FPos;
  std::uint64_t T = 11;
  int LFrames = 0;
  while (L.Animate(T += 16) && LFrames < 1000) ++LFrames;
  EXPECT_EQ(L.Phase(), TPointerPhase::Idle);
  EXPECT_GT(LBox.FPos, LAtRelease);
  // More than a few frames shows a real glide rather than one jump to the end.
  EXPECT_GT(LFrames, 3);
  EXPECT_LT(LFrames, 300);

  LBox.FPos = 100;
  ASSERT_EQ(LFlick(10000), TPointerPhase::Glide);
  // One frame of 16 ms after the release at 10011.
  ASSERT_TRUE(L.Animate(10027));
  // A release that had no press here leaves the glide running.
  EXPECT_EQ(L.Release(TMouseButton::mbLeft, {0, 0}, false, true, 10028).Phase, TPointerPhase::Idle);
  EXPECT_EQ(L.Phase(), TPointerPhase::Glide);
  L.Press(&LBox, ssTouch, {300, 100}, 10030);  // a finger on the gliding control
  // Taken after the press, so the check below shows that the next frame adds nothing.
  int LHeld = LBox.FPos;
  EXPECT_FALSE(L.Animate(10046));
  EXPECT_EQ(LBox.FPos, LHeld);
  // The touch that stopped it is no tap; the next one is.
  EXPECT_EQ(L.Release(TMouseButton::mbLeft, {300, 100}, true, true, 10050).Phase, TPointerPhase::Idle);
  L.Press(&LBox, ssTouch, {300, 100}, 10100);
  EXPECT_EQ(L.Release(TMouseButton::mbLeft, {300, 100}, true, true, 10120).Phase, TPointerPhase::Tap);

  // The end of the range ends a glide at once.
  LBox.FPos = 990;
  ASSERT_EQ(LFlick(20000), TPointerPhase::Glide);
  while (L.Animate(T += 16) && LBox.FPos < 1000) {
  }
  EXPECT_EQ(LBox.FPos, 1000);
  EXPECT_FALSE(L.Animate(T += 16));
  EXPECT_EQ(L.Phase(), TPointerPhase::Idle);
}

// A finger moving left raises the position, so at 1000 the inner control has no room for -20 and
// its parent takes the pan. For +20 the inner control has room and keeps it. Once the parent is at
// its end too, nothing takes the pan.
TEST(PointerTrackerTest, APassedThroughPanGoesToTheParentThatCanMove) {
  TPannable LOuter(Passthrough), LInner(Passthrough);
  LInner.SetParent(&LOuter);
  LInner.FPos = 1000;  // at its end: a finger moving left cannot move it
  EXPECT_EQ(TPointerTracker::PanTargetFor(&LInner, -20), &LOuter);
  EXPECT_EQ(TPointerTracker::PanTargetFor(&LInner, 20), &LInner);
  LOuter.FPos = 1000;
  EXPECT_EQ(TPointerTracker::PanTargetFor(&LInner, -20), nullptr);
  // Both controls are locals, so the link between them is undone before they are destroyed.
  LInner.SetParent(nullptr);
}

TEST(PointerTrackerTest, ACancelledTouchLeavesNoCaptureNoClickAndNoGlide) {
  TPannable LBox;
  TPointerTracker L;
  // Cancelled while still: no click follows the lift the window system never sends.
  L.Press(&LBox, ssTouch, {100, 100}, 0);
  // Abort drops the press, so the late release that follows makes no tap even though it is
  // reported over the start.
  L.Abort();
  EXPECT_EQ(L.Capture(), nullptr);
  EXPECT_EQ(L.Phase(), TPointerPhase::Idle);
  EXPECT_EQ(L.Release(TMouseButton::mbLeft, {100, 100}, true, true, 5).Phase, TPointerPhase::Idle);
  // Cancelled in a flick: the content stays where the finger left it.
  L.Press(&LBox, ssTouch, {500, 100}, 100);
  L.Move({480, 100}, 105);
  L.Move({440, 100}, 110);
  ASSERT_EQ(L.Phase(), TPointerPhase::Pan);
  L.Abort();
  // The drag from 500 to 440 moved the position by 60, and Abort neither takes that back nor adds
  // to it.
  EXPECT_EQ(LBox.FPos, 560);
  EXPECT_FALSE(L.Animate(126));
  EXPECT_FALSE(L.Inertia.Active());
  EXPECT_EQ(LBox.FPos, 560);
}

// A touchpad's scroll moves the content by its exact amount and glides on
// with the same inertia; a new scroll, a hold or a press stops the glide.
TEST(PointerTrackerTest, TouchpadScrollsPanExactlyAndGlideOn) {
  TPannable LBox;
  TPointerTracker L;
  LBox.FPos = 100;
  // The fractions have to be carried from call to call: cutting each 2.5 down to 2 would end at
  // 116 instead of 120.
  for (int I = 1; I <= 8; ++I) L.Scroll(&LBox, 2.5, 1000 + 8 * I);  // 20 px in 64 ms
  EXPECT_EQ(LBox.FPos, 120);
  EXPECT_EQ(L.Phase(), TPointerPhase::Idle);

  struct {
    const char* Name;
    // Ends the glide in one particular way, at the time of the last frame.
    std::function<void(TPointerTracker&, std::uint64_t)> Stop;
    int PositionAfter;  // relative to where the glide stopped; -1: the glide ran
  } Cases[] = {
      {"left to rest", [](TPointerTracker&, std::uint64_t) {}, -1},
      {"a new scroll", [&](TPointerTracker& T, std::uint64_t At) { T.Scroll(&LBox, 1, At); }, 1},
      {"a hold", [](TPointerTracker& T, std::uint64_t) { T.Hold(); }, 0},
      {"a press", [&](TPointerTracker& T, std::uint64_t At) { T.Press(&LBox, 0, {10, 10}, At); }, 0},
  };
  // The clock runs on through all cases, since they share one tracker.
  std::uint64_t T = 10000;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    LBox.FPos = 100;
    for (int I = 1; I <= 10; ++I) L.Scroll(&LBox, 10, T += 8);  // 1.25 px/ms
    ASSERT_EQ(LBox.FPos, 200);
    ASSERT_TRUE(L.ScrollEnd(T += 8));
    EXPECT_EQ(L.Phase(), TPointerPhase::Glide);
    // The velocity follows the fingers, whose direction is opposite to the change of position: 10
    // px each 8 ms upwards in position is -1.25.
    EXPECT_NEAR(L.Inertia.Velocity(), -1.25, 0.01) << "the fingers' pace";
    ASSERT_TRUE(L.Animate(T += 16));
    const int LGliding = LBox.FPos;
    EXPECT_GT(LGliding, 200);
    C.Stop(L, T);
    if (C.PositionAfter < 0) {
      int LFrames = 0;
      while (L.Animate(T += 16) && LFrames < 1000) ++LFrames;
      // Left alone, the glide has to carry the content well beyond its first frame.
      EXPECT_GT(LBox.FPos, LGliding + 100);
      EXPECT_EQ(L.Phase(), TPointerPhase::Idle);
    } else {
      EXPECT_FALSE(L.Animate(T += 16));
      EXPECT_EQ(LBox.FPos, LGliding + C.PositionAfter);
      // Ends the press of the last case, so that the scrolls after the loop start with no button
      // down.
      L.Release(TMouseButton::mbLeft, {10, 10}, true, true, T);
    }
  }
  // Fingers that rested before lifting: no glide.
  L.Scroll(&LBox, 10, T += 8);
  L.Scroll(&LBox, 10, T += 8);
  // The last scroll lies 300 ms back, so its speed no longer counts.
  EXPECT_FALSE(L.ScrollEnd(T += 300));
  EXPECT_EQ(L.Phase(), TPointerPhase::Idle);
}
