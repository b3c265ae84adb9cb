#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screens/ScreenFixture.h"

namespace {
// A display size and the density it is drawn at.
struct TScreenSize {
  const char* Name;
  int Width, Height;
  double Scale;
  bool BandPans;  // the hub's groups are wider than the window
};
const TScreenSize Sizes[] = {
    {"1920x1080", 1920, 1080, 1, false},
    {"1366x768", 1366, 768, 1, true},
    {"2732x1536 at 2x", 2732, 1536, 2, true},
};

struct TWay {
  const char* Name;
  int DX, DY;
} const Ways[] = {{"left", -1, 0}, {"right", 1, 0}, {"up", 0, -1}, {"down", 0, 1}};
}  // namespace

// Fingers on the real screens, in device pixels: what the window system sends.
class TouchTest : public TScreenTest {
protected:
  double FScale = 1;
  int FLastGesture = sgiNoGesture;
  std::int64_t FNextFinger = 1;

  void Restart(const TScreenSize& S) {
    if (Application) TearDown();
    FScale = S.Scale;
    Start(S.Width, S.Height, S.Scale);
    GridForm->OnGesture = [this, LOwn = GridForm->OnGesture](TObject* O, const TGestureEventInfo& I, bool& H) {
      FLastGesture = I.GestureID;
      LOwn(O, I, H);
    };
  }
  // A fresh hub: nothing open, scrolled home, the bar down, no glide.
  void Home() {
    if (TopForm() == DetailForm) Tap(DetailForm->Image1);
    ASSERT_EQ(TopForm(), GridForm);
    Glide();
    GridForm->ScrollBox2->SetHorzPosition(0);
    GridForm->SelectedGroup.clear();
    GridForm->AppBar->Hide();
    Application->ProcessMessages();
    FLastGesture = sgiNoGesture;
  }
  TPoint Device(TPoint ALayout) const { return {int(ALayout.X * FScale), int(ALayout.Y * FScale)}; }
  TPoint DeviceCentre(const TControl* C) const { return Device(CentreOf(C)); }
  void Finger(TEventKind AKind, TPoint ADevice, std::int64_t AId, int ADelayMs = 10) {
    Display->QueueAt(AKind, ADevice, ADelayMs).FingerId = AId;
  }
  // One finger down at AFrom, moved in ASteps to ATo, lifted after ARestMs.
  void Stroke(TPoint AFrom, TPoint ATo, int ASteps = 6, int AStepMs = 10, int ARestMs = 1) {
    const std::int64_t LId = FNextFinger++;
    Finger(TEventKind::FingerDown, AFrom, LId, 1);
    for (int I = 1; I <= ASteps; ++I)
      Finger(TEventKind::FingerMove,
             {AFrom.X + (ATo.X - AFrom.X) * I / ASteps, AFrom.Y + (ATo.Y - AFrom.Y) * I / ASteps}, LId, AStepMs);
    Finger(TEventKind::FingerUp, ATo, LId, ARestMs);
    Application->ProcessMessages();
  }
  void FingerTap(const TControl* C) { Stroke(DeviceCentre(C), DeviceCentre(C), 0); }
  int BandPosition() const { return GridForm->ScrollBox2->HorzScrollBar().Position; }
  void Glide() {
    for (int I = 0; I < 500 && Application->Animating(); ++I) Application->HandleMessage();
  }
};

// Taps that slip open the tile up to the finger's slop (8 px at 1x, 16 at
// 2x); beyond it a finger pans where the band can move that way and
// otherwise slips as a mouse does, which still opens.
TEST_F(TouchTest, TapsThatSlip) {
  for (const TScreenSize& S : Sizes) {
    Restart(S);
    for (int LSlip : {0, 4, 7, 8, 9, 12})
      for (const TWay& W : Ways) {
        SCOPED_TRACE(std::string(S.Name) + ", " + W.Name + " slip of " + std::to_string(LSlip) + " px at 1x");
        Home();
        const TPoint P = DeviceCentre(GridForm->Image4);
        const int LDevice = int(LSlip * S.Scale);
        Stroke(P, {P.X + W.DX * LDevice, P.Y + W.DY * LDevice});
        const bool LPans = LSlip > TPointerTracker::FingerSlop && W.DX < 0 && S.BandPans;
        EXPECT_EQ(BandPosition(), LPans ? LSlip : 0);
        EXPECT_EQ(GridForm->SelectedGroup, LPans ? "" : "GroupPanel2_1");
        EXPECT_EQ(TopForm(), LPans ? static_cast<TForm*>(GridForm) : DetailForm);
        // The back arrow by finger.
        if (TopForm() == DetailForm) FingerTap(DetailForm->Image1);
        EXPECT_EQ(TopForm(), GridForm);
      }
  }
  EXPECT_TRUE(Display->MessageBoxes().empty());
}

// A stroke up toggles the bar, a sideways one reaches the form and hides
// it; where the band can move, the same sideways finger pans it instead.
TEST_F(TouchTest, FingerStrokesAndPans) {
  struct TCase {
    const char* Name;
    int DX, DY;
    bool BarBefore;
    bool BarAfter;
    int Gesture;  // at the form's handler
    bool Pans;    // where the band can move
  } Cases[] = {
      {"up shows the bar", 0, -200, false, true, sgiNoGesture, false},
      {"up again hides it", 0, -200, true, false, sgiNoGesture, false},
      {"left hides it", -200, 0, true, false, sgiLeft, true},
      {"right hides it", 200, 0, true, false, sgiRight, false},
      {"down hides it", 0, 200, true, false, sgiDown, false},
  };
  for (const TScreenSize& S : Sizes) {
    Restart(S);
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(S.Name) + ", " + C.Name);
      Home();
      if (C.BarBefore) Key(vk::Escape);
      const TPoint P = DeviceCentre(GridForm->Image5);
      // Slow and held before lifting: a pan has no glide to wait out.
      Stroke(P, {P.X + int(C.DX * S.Scale), P.Y + int(C.DY * S.Scale)}, 10, 20, 200);
      const bool LPans = C.Pans && S.BandPans;
      EXPECT_EQ(GridForm->AppBar->Visible(), LPans ? C.BarBefore : C.BarAfter);
      EXPECT_EQ(FLastGesture, LPans ? sgiNoGesture : C.Gesture);
      EXPECT_EQ(BandPosition(), LPans ? -C.DX : 0);
      EXPECT_EQ(GridForm->SelectedGroup, "");
      EXPECT_FALSE(Application->Animating());
    }
  }
}

// A second finger neither breaks the first's pan nor clicks; a cancelled
// touch leaves no capture, no click and no glide, and the next tap works.
TEST_F(TouchTest, SecondFingersAndCancelledTouches) {
  Restart(Sizes[1]);
  const TPoint P = DeviceCentre(GridForm->Image4), Q = DeviceCentre(GridForm->Image5);
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    int Position;
  } Cases[] = {
      {"a second finger taps during a pan",
       [&] {
         Finger(TEventKind::FingerDown, P, 1, 1);
         Finger(TEventKind::FingerMove, {P.X - 20, P.Y}, 1);
         Finger(TEventKind::FingerMove, {P.X - 40, P.Y}, 1);
         Finger(TEventKind::FingerDown, Q, 2);
         Finger(TEventKind::FingerUp, Q, 2);
         Finger(TEventKind::FingerMove, {P.X - 70, P.Y}, 1);
         Finger(TEventKind::FingerUp, {P.X - 70, P.Y}, 1, 300);
       },
       70},
      {"a second finger strokes up and lifts last",
       [&] {
         Finger(TEventKind::FingerDown, P, 1, 1);
         Finger(TEventKind::FingerMove, {P.X - 30, P.Y}, 1);
         Finger(TEventKind::FingerDown, Q, 2);
         Finger(TEventKind::FingerMove, {Q.X, Q.Y - 100}, 2);
         Finger(TEventKind::FingerMove, {Q.X, Q.Y - 200}, 2);
         Finger(TEventKind::FingerMove, {P.X - 60, P.Y}, 1);
         Finger(TEventKind::FingerUp, {P.X - 60, P.Y}, 1, 300);
         Finger(TEventKind::FingerUp, {Q.X, Q.Y - 200}, 2);
       },
       60},
      {"a cancelled tap", [&] {
         Finger(TEventKind::FingerDown, P, 1, 1);
         Finger(TEventKind::FingerCancel, P, 1);
       },
       0},
      {"a flick cancelled before it lifts",
       [&] {
         Finger(TEventKind::FingerDown, P, 1, 1);
         for (int I = 1; I <= 5; ++I) Finger(TEventKind::FingerMove, {P.X - 20 * I, P.Y}, 1, 5);
         Finger(TEventKind::FingerCancel, {P.X - 100, P.Y}, 1, 1);
       },
       100},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Home();
    C.Act();
    Application->ProcessMessages();
    EXPECT_FALSE(Application->Animating());
    EXPECT_EQ(BandPosition(), C.Position);
    EXPECT_EQ(GridForm->Pointer().Capture(), nullptr);
    EXPECT_EQ(TopForm(), GridForm);
    EXPECT_EQ(GridForm->SelectedGroup, "");
    EXPECT_EQ(FLastGesture, sgiNoGesture);
    EXPECT_FALSE(GridForm->AppBar->Visible());
    FingerTap(GridForm->Image4);
    EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1") << "the next tap opens";
  }
}

// A flick glides on in frames 16 ms apart, each at a new position, and a
// new touch stops it without opening what it lands on.
TEST_F(TouchTest, AGlideStepsEvery16MsAndATouchStopsIt) {
  Restart(Sizes[1]);
  Home();
  const TPoint P = DeviceCentre(GridForm->Image5);
  Stroke(P, {P.X - 120, P.Y}, 6, 8);
  ASSERT_TRUE(Application->Animating());
  const auto* W = Display->Window(GridForm->Window());
  std::uint64_t LLastStep = Display->NowMs();
  int LLast = BandPosition(), LPresents = W->PresentCount, LFrames = 0;
  while (Application->Animating() && LFrames < 12) {
    Application->HandleMessage();
    const std::uint64_t LNow = Display->NowMs();
    EXPECT_EQ(LNow - LLastStep, std::uint64_t(Application->FrameMs));
    LLastStep = LNow;
    const bool LMoved = BandPosition() != LLast;
    EXPECT_EQ(W->PresentCount - LPresents, LMoved ? 1 : 0) << "a frame only for a new position";
    LLast = BandPosition();
    LPresents = W->PresentCount;
    ++LFrames;
  }
  ASSERT_TRUE(Application->Animating());
  const int LStopped = BandPosition();
  FingerTap(GridForm->Image4);
  Application->HandleMessage();
  EXPECT_FALSE(Application->Animating());
  EXPECT_EQ(BandPosition(), LStopped);
  EXPECT_EQ(GridForm->SelectedGroup, "") << "the touch that stops a glide opens nothing";
  FingerTap(GridForm->Image4);
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
}

// A touchpad's two-finger scroll moves the band by its pixels and glides
// on when the fingers lift; a new scroll, a hold or a press stops the
// glide. Wheels move 100 px a notch, in proportion for fractions of one.
TEST_F(TouchTest, TouchpadScrollsAndWheels) {
  for (const TScreenSize& S : {Sizes[1], Sizes[2]}) {
    Restart(S);
    const TPoint P = DeviceCentre(GridForm->Image5);
    auto LScroll = [&](int ACount, float ADevicePixels, bool AVertical) {
      for (int I = 0; I < ACount; ++I) {
        TBackendEvent& E = Display->QueueAt(TEventKind::PixelScroll, P, 8);
        (AVertical ? E.ScrollY : E.ScrollX) = ADevicePixels;
      }
      Application->ProcessMessages();
    };
    struct TCase {
      const char* Name;
      std::function<void()> Stop;
      int Moved;  // after the stop, layout units; -1: the glide ran on
    } Cases[] = {
        {"left to glide", [] {}, -1},
        {"a new scroll", [&] { LScroll(1, float(2 * S.Scale), false); }, 2},
        {"a hold", [&] { Display->QueueAt(TEventKind::ScrollHold, P); }, 0},
        {"a mouse press", [&] { Display->MouseDown(P.X, P.Y); Display->MouseUp(P.X, P.Y); }, 0},
        {"a finger", [&] { FingerTap(GridForm->Image5); }, 0},
    };
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(S.Name) + ", " + C.Name);
      Home();
      // 2.5 units a step, in device pixels; up-and-down swipes scroll the band sideways.
      LScroll(20, float(2.5 * S.Scale), false);
      LScroll(20, float(2.5 * S.Scale), true);
      EXPECT_EQ(BandPosition(), 100);
      EXPECT_FALSE(Application->Animating());
      Display->QueueAt(TEventKind::ScrollStop, P);
      Application->ProcessMessages();
      ASSERT_TRUE(Application->Animating());
      for (int I = 0; I < 3; ++I) Application->HandleMessage();
      const int LGliding = BandPosition();
      EXPECT_GT(LGliding, 100);
      C.Stop();
      Application->ProcessMessages();
      if (C.Moved < 0) {
        Glide();
        EXPECT_GT(BandPosition(), LGliding + 50);
      } else {
        Application->HandleMessage();
        EXPECT_FALSE(Application->Animating());
        EXPECT_EQ(BandPosition(), LGliding + C.Moved);
      }
      EXPECT_EQ(TopForm(), GridForm);
      EXPECT_EQ(GridForm->SelectedGroup, "");
    }
    Home();
    Display->Wheel(P.X, P.Y, 0, -1);  // a classic notch
    Display->Wheel(P.X, P.Y, 0, -0.25f);  // a quarter from a high-resolution wheel
    Application->ProcessMessages();
    EXPECT_EQ(BandPosition(), 125);
  }
}
