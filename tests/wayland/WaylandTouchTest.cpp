#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/styles/StyleManager.h"
#include "tests/wayland/FakeCompositor.h"

namespace {

using TTouch = TFakeCompositor::TTouch;

// The real screens on the Wayland backend, on a stand-in compositor with a
// touch screen, a touchpad and a 60 Hz frame clock; the test's thread runs
// the program's loop, so it reads the screens' state as it stands.
class TTouchSession {
public:
  TTouchSession(int AWidth, int AHeight) : FCompositor(Options(AWidth, AHeight)) {
    for (const char* L : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
      if (const char* V = std::getenv(L)) FSaved.emplace_back(L, V); else FSaved.emplace_back(L, std::nullopt);
    setenv("XDG_RUNTIME_DIR", FCompositor.RuntimeDir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", FCompositor.Socket().c_str(), 1);
    CreateApplication(CreateWaylandBackend());
    QuenloStartup();
    Application->MainForm()->Show();
  }
  ~TTouchSession() {
    DestroyApplication();
    GridForm = nullptr;
    DetailForm = nullptr;
    TStyleManager::ResetToSystemStyle();
    for (auto& [LName, LValue] : FSaved)
      if (LValue) setenv(LName, LValue->c_str(), 1); else unsetenv(LName);
  }
  static TFakeCompositor::TOptions Options(int AWidth, int AHeight) {
    TFakeCompositor::TOptions O;
    O.Width = AWidth;
    O.Height = AHeight;
    O.Touch = O.PointerGestures = true;
    O.FrameIntervalMs = 16;
    return O;
  }

  // Runs the loop for AMs, or until AWhen holds.
  bool Pump(int AMs, const std::function<bool()>& AWhen = {}) {
    const auto LEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (std::chrono::steady_clock::now() < LEnd) {
      Application->ProcessMessages();
      if (AWhen && AWhen()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !AWhen;
  }
  bool Shown() {
    return Pump(5000, [] { return GridForm && GridForm->Window() && !GridForm->Damage().size(); }) && Pump(200);
  }
  // The newest window's first frame has reached the compositor, so touches go to it.
  bool NewestShows() {
    return Pump(3000, [&] { return FCompositor.LastFrame().Width > 0; });
  }
  void Touch(TTouch AKind, int AId, TPoint P, int AAfterMs = 8) {
    FCompositor.SendTouch(AKind, AId, P.X, P.Y);
    Pump(AAfterMs);
  }
  // Until the form under the finger has taken its press (or its lift).
  bool Pressed(TForm* F) {
    return Pump(3000, [F] { return F->Pointer().Phase() != TPointerPhase::Idle; });
  }
  bool Lifted(TForm* F) {
    return Pump(3000, [F] {
      const TPointerPhase P = F->Pointer().Phase();
      return P == TPointerPhase::Idle || P == TPointerPhase::Glide;
    });
  }
  // Down, moved in steps of AStepMs to ATo, lifted after ARestMs; returns
  // once the program has taken the lift.
  void Stroke(TPoint AFrom, TPoint ATo, int ASteps = 6, int AStepMs = 10, int ARestMs = 0, int AId = 1) {
    TForm* F = Top();
    Touch(TTouch::Down, AId, AFrom, 0);
    Pressed(F);
    for (int I = 1; I <= ASteps; ++I)
      Touch(TTouch::Motion, AId,
            {AFrom.X + (ATo.X - AFrom.X) * I / ASteps, AFrom.Y + (ATo.Y - AFrom.Y) * I / ASteps}, AStepMs);
    Pump(ARestMs);
    Touch(TTouch::Up, AId, ATo, 0);
    Lifted(F);
    Pump(20);
  }
  void Tap(const TControl* C) { Stroke(Centre(C), Centre(C), 0); }
  static TPoint Centre(const TControl* C) {
    TPoint O = C->FormOrigin();
    return {O.X + C->Width() / 2, O.Y + C->Height() / 2};
  }
  static int Band() { return GridForm->ScrollBox2->HorzScrollBar().Position; }
  TForm* Top() { return Application->ActiveForm(); }
  bool Settle() { return Pump(3000, [] { return !Application->Animating(); }); }
  // Back to a still hub, home, nothing open.
  void Home() {
    if (Top() == DetailForm && NewestShows()) Tap(DetailForm->Image1);
    NewestShows();
    Settle();
    GridForm->ScrollBox2->SetHorzPosition(0);
    GridForm->SelectedGroup.clear();
    GridForm->AppBar->Hide();
    Pump(50);
  }

  TFakeCompositor FCompositor;

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

struct TWay {
  const char* Name;
  int DX, DY;
} const Ways[] = {{"left", -1, 0}, {"right", 1, 0}, {"up", 0, -1}, {"down", 0, 1}};

// Taps that slip open the tile up to the slop; beyond it a finger pans where
// the band can move that way, else slips as the mouse does. The back arrow
// by finger returns.
TEST(WaylandTouch, TapsThatSlipAndTheBackArrow) {
  for (auto [LWidth, LHeight, LPans] : {std::tuple{1366, 768, true}, std::tuple{1920, 1080, false}}) {
    TTouchSession S(LWidth, LHeight);
    ASSERT_TRUE(S.Shown());
    for (int LSlip : {0, 4, 7, 12})
      for (const TWay& W : Ways) {
        SCOPED_TRACE(std::to_string(LWidth) + ", " + W.Name + " slip of " + std::to_string(LSlip));
        S.Home();
        const TPoint P = S.Centre(GridForm->Image4);
        S.Stroke(P, {P.X + W.DX * LSlip, P.Y + W.DY * LSlip}, 6, 10, 120);  // held still: no glide
        const bool LPan = LSlip > 8 && W.DX < 0 && LPans;
        EXPECT_EQ(S.Band(), LPan ? LSlip : 0);
        EXPECT_EQ(S.Top(), LPan ? static_cast<TForm*>(GridForm) : DetailForm);
        if (S.Top() == DetailForm) {
          ASSERT_TRUE(S.NewestShows());
          S.Tap(DetailForm->Image1);
          EXPECT_TRUE(S.Pump(3000, [&] { return S.Top() == GridForm; })) << "the back arrow";
        }
      }
  }
}

// Strokes at 1920x1080, where the band cannot move: up toggles the bar,
// sideways reaches the form and hides it. At 1366x768 a flick pans with
// inertia and a new touch stops the glide, opening nothing; a second finger
// neither breaks a pan nor clicks; a cancelled touch does nothing.
TEST(WaylandTouch, StrokesPansGlidesSecondFingersAndCancels) {
  {
    TTouchSession S(1920, 1080);
    ASSERT_TRUE(S.Shown());
    const TPoint P = S.Centre(GridForm->Image5);
    struct {
      const char* Name;
      TPoint To;
      bool Before, After;
    } Strokes[] = {{"up", {P.X, P.Y - 200}, false, true},
                   {"up again", {P.X, P.Y - 200}, true, false},
                   {"left", {P.X - 200, P.Y}, true, false},
                   {"right", {P.X + 200, P.Y}, true, false}};
    for (const auto& C : Strokes) {
      SCOPED_TRACE(C.Name);
      S.Home();
      if (C.Before) GridForm->AppBar->Show();
      S.Stroke(P, C.To, 8, 10);
      EXPECT_EQ(GridForm->AppBar->Visible(), C.After);
      EXPECT_EQ(S.Band(), 0);
      EXPECT_EQ(S.Top(), GridForm);
    }
  }
  TTouchSession S(1366, 768);
  ASSERT_TRUE(S.Shown());
  const TPoint P = S.Centre(GridForm->Image5), Q = S.Centre(GridForm->Image4);

  // Whether a flick glides is a matter of its timing, and a stalled machine
  // can hold its lift back long enough to count as a rest, or let the glide
  // run out before the touch that is to stop it: a few tries.
  int LLift = 0;
  for (int LTry = 0; LTry < 3; ++LTry) {
    S.Home();
    S.Stroke(P, {P.X - 120, P.Y}, 6, 8);
    if (!Application->Animating()) continue;
    LLift = S.Band();
    S.Pump(100);
    if (Application->Animating()) break;
  }
  EXPECT_TRUE(Application->Animating()) << "a flick glides";
  EXPECT_GE(LLift, 120);
  EXPECT_GT(S.Band(), LLift);
  S.Tap(GridForm->Image4);
  const int LStopped = S.Band();
  S.Pump(100);
  EXPECT_EQ(S.Band(), LStopped) << "a touch stops the glide";
  EXPECT_FALSE(Application->Animating());
  EXPECT_EQ(GridForm->SelectedGroup, "") << "and opens nothing";

  S.Home();
  S.Touch(TTouch::Down, 1, P);
  S.Pressed(GridForm);
  S.Touch(TTouch::Motion, 1, {P.X - 20, P.Y});
  S.Touch(TTouch::Motion, 1, {P.X - 40, P.Y});
  S.Touch(TTouch::Down, 2, Q);
  S.Touch(TTouch::Up, 2, Q);
  S.Touch(TTouch::Motion, 1, {P.X - 70, P.Y}, 200);
  S.Touch(TTouch::Up, 1, {P.X - 70, P.Y}, 0);
  S.Lifted(GridForm);
  EXPECT_EQ(S.Band(), 70) << "a second finger during a pan";
  EXPECT_EQ(S.Top(), GridForm);
  EXPECT_FALSE(Application->Animating());

  S.Home();
  S.Touch(TTouch::Down, 1, Q);
  S.Pressed(GridForm);
  S.Touch(TTouch::Cancel, 1, Q, 0);
  S.Lifted(GridForm);
  S.Pump(50);
  EXPECT_EQ(S.Top(), GridForm) << "a cancelled tap";
  S.Touch(TTouch::Down, 1, P);
  S.Pressed(GridForm);
  for (int I = 1; I <= 5; ++I) S.Touch(TTouch::Motion, 1, {P.X - 20 * I, P.Y}, 5);
  S.Pump(3000, [] { return TTouchSession::Band() == 100; });
  S.Touch(TTouch::Cancel, 1, P, 0);
  S.Lifted(GridForm);
  S.Pump(100);
  EXPECT_EQ(S.Band(), 100) << "a cancelled flick";
  EXPECT_FALSE(Application->Animating());
  EXPECT_EQ(GridForm->Pointer().Capture(), nullptr);
  S.Tap(GridForm->Image4);
  EXPECT_TRUE(S.Pump(3000, [&] { return S.Top() == DetailForm; })) << "the next tap opens";
}

// A touchpad's two fingers move the band by their pixels and glide on when
// they lift (axis_stop); a hold or a new scroll stops the glide; wheels move
// 100 px a notch, in proportion for 120ths of one.
TEST(WaylandTouch, TouchpadScrollsGlideAndWheelsTurn) {
  TTouchSession S(1366, 768);
  ASSERT_TRUE(S.Shown());
  const TPoint P = S.Centre(GridForm->Image5);
  auto LSwipe = [&](bool ALift) {
    for (int I = 1; I <= 10; ++I) {
      S.FCompositor.SendTouchpadScroll(P.X, P.Y, 7.5, 0, ALift && I == 10);
      S.Pump(8);
    }
  };
  // Fingers that rest before they lift: the band moved by their pixels, no glide.
  S.Home();
  LSwipe(false);
  EXPECT_TRUE(S.Pump(3000, [] { return TTouchSession::Band() == 75; })) << "the fingers' pixels: " << S.Band();
  S.Pump(150);
  S.FCompositor.SendTouchpadScroll(P.X, P.Y, 0, 0, true);
  S.Pump(100);
  EXPECT_FALSE(Application->Animating());
  EXPECT_EQ(S.Band(), 75);

  struct {
    const char* Name;
    std::function<void()> Stop;
  } Cases[] = {
      {"left to glide", [] {}},
      {"a hold", [&] { S.FCompositor.SendHold(P.X, P.Y, 2); }},
      {"a new scroll", [&] { S.FCompositor.SendTouchpadScroll(P.X, P.Y, 3, 0, false); }},
  };
  int LFree = 0;  // where a glide left alone comes to rest
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool LGlides = false;
    for (int LTry = 0; LTry < 3 && !LGlides; ++LTry) {  // timing, as with the flick above
      S.Home();
      LSwipe(true);
      LGlides = S.Pump(3000, [] { return TTouchSession::Band() > 80; });
    }
    EXPECT_TRUE(LGlides) << "a glide after the lift";
    C.Stop();
    EXPECT_TRUE(S.Pump(5000, [] { return !Application->Animating(); }));
    const int LRest = S.Band();
    S.Pump(100);
    EXPECT_EQ(S.Band(), LRest);
    if (!LFree)
      LFree = LRest;
    else
      EXPECT_LT(LRest, LFree - 50) << "stopped short of where it would have come to rest";
  }
  S.Home();
  S.FCompositor.SendWheel(P.X, P.Y, 120);
  S.FCompositor.SendWheel(P.X, P.Y, 30);
  S.Pump(5000, [] { return TTouchSession::Band() == 125; });
  EXPECT_EQ(S.Band(), 125);
}

}  // namespace
