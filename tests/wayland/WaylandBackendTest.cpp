#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backend/wayland/WaylandBackend.h"
#include "tests/wayland/FakeCompositor.h"

namespace {

// The variables the compositor and the backend meet by, as they were before.
class TSavedEnvironment {
public:
  TSavedEnvironment() {
    for (auto& [LName, LValue] : FSaved)
      if (const char* L = std::getenv(LName)) LValue = L;
  }
  ~TSavedEnvironment() {
    for (auto& [LName, LValue] : FSaved)
      if (LValue) setenv(LName, LValue->c_str(), 1); else unsetenv(LName);
  }
  TSavedEnvironment(const TSavedEnvironment&) = delete;
  TSavedEnvironment& operator=(const TSavedEnvironment&) = delete;

private:
  std::pair<const char*, std::optional<std::string>> FSaved[2] = {{"WAYLAND_DISPLAY", {}}, {"XDG_RUNTIME_DIR", {}}};
};

// The backend on a stand-in compositor: a maximised window, shown and
// painted as the forms do, what reaches the compositor written down there.
class TOnFakeCompositor {
public:
  explicit TOnFakeCompositor(const TFakeCompositor::TOptions& AOptions) : Saved(), Compositor(AOptions) {
    setenv("WAYLAND_DISPLAY", Compositor.Socket().c_str(), 1);
    Backend = CreateWaylandBackend();
  }
  ~TOnFakeCompositor() { Backend.reset(); }

  void ShowMaximised() {
    TWindowParams P;
    P.Caption = "fractional";
    P.Bounds = Backend->WorkArea();
    P.Maximized = true;
    Window = Backend->CreateWindow(P);
    Backend->SetWindowVisible(Window, true);
  }
  // Pumps the backend's events until AWhen holds, for up to 3 s.
  bool Until(const std::function<bool()>& AWhen) {
    const auto LEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!AWhen()) {
      if (std::chrono::steady_clock::now() > LEnd) return false;
      TBackendEvent E;
      if (Backend->WaitEvent(E, 10)) Events.push_back(E);
    }
    return true;
  }
  bool Saw(TEventKind AKind) { return Count(AKind) > 0; }
  int Count(TEventKind AKind) {
    int L = 0;
    for (const TBackendEvent& E : Events) L += E.Kind == AKind;
    return L;
  }
  const TBackendEvent* Last(TEventKind AKind) {
    for (auto It = Events.rbegin(); It != Events.rend(); ++It)
      if (It->Kind == AKind) return &*It;
    return nullptr;
  }
  // Paints the surface and shows ARect of it; the commit the compositor saw.
  TFakeCompositor::TCommit Paint(const TRect& ARect, TWindowSurface& ASurface) {
    const std::size_t LBefore = Compositor.Commits().size();
    ASurface = Backend->LockSurface(Window);
    Backend->PresentSurface(Window, {ARect});
    if (!Until([&] { return Compositor.Commits().size() > LBefore; })) return {};
    return Compositor.Commits().back();
  }

  TSavedEnvironment Saved;
  TFakeCompositor Compositor;
  std::unique_ptr<TBackend> Backend;
  TWindowId Window = 0;
  std::vector<TBackendEvent> Events;
};

TEST(WaylandFractional, BuffersAtThePreferredScaleWithAViewportToTheLogicalSize) {
  TFakeCompositor::TOptions O;
  O.Viewporter = O.FractionalScale = true;
  O.OutputScale = 2;  // a whole scale that fractional scaling leaves aside
  O.PreferredScale = 150;
  TOnFakeCompositor T(O);
  T.ShowMaximised();
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowResized) && T.Backend->Scale() == 1.25; }));
  const TBackendEvent* R = T.Last(TEventKind::WindowResized);
  EXPECT_EQ(1000, R->Width);
  EXPECT_EQ(750, R->Height);
  EXPECT_EQ(TRect::Bounds(0, 0, 1000, 750), T.Backend->WorkArea());

  TWindowSurface S;
  TFakeCompositor::TCommit C = T.Paint(TRect::Bounds(0, 0, 1000, 750), S);
  EXPECT_EQ(1000, S.Width);
  EXPECT_EQ(750, S.Height);
  EXPECT_EQ(1000, C.BufferWidth);
  EXPECT_EQ(750, C.BufferHeight);
  EXPECT_EQ(1, C.BufferScale);
  EXPECT_TRUE(C.Viewport);
  EXPECT_EQ(800, C.DestinationWidth);
  EXPECT_EQ(600, C.DestinationHeight);
  EXPECT_EQ(std::vector<TRect>{TRect::Bounds(0, 0, 1000, 750)}, C.Damage);

  // Pointer positions reach the layer above in buffer pixels.
  T.Compositor.SendPointerClick(100.5, 200.25);
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::MouseDown); }));
  EXPECT_EQ(125, T.Last(TEventKind::MouseDown)->X);  // 125.625
  EXPECT_EQ(250, T.Last(TEventKind::MouseDown)->Y);  // 250.3125

  // A new preferred scale: the same logical size in more pixels, all of it repainted.
  T.Events.clear();
  T.Compositor.SendPreferredScale(180);
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowResized) && T.Saw(TEventKind::WindowExposed); }));
  EXPECT_EQ(1.5, T.Backend->Scale());
  EXPECT_EQ(1200, T.Last(TEventKind::WindowResized)->Width);
  EXPECT_EQ(900, T.Last(TEventKind::WindowResized)->Height);
  C = T.Paint(TRect{10, 10, 20, 20}, S);
  EXPECT_EQ(1200, S.Width);
  EXPECT_EQ(1200, C.BufferWidth);
  EXPECT_EQ(900, C.BufferHeight);
  EXPECT_EQ(1, C.BufferScale);
  EXPECT_EQ(800, C.DestinationWidth);
  EXPECT_EQ(600, C.DestinationHeight);
  EXPECT_EQ((std::vector<TRect>{TRect{10, 10, 20, 20}}), C.Damage);

  // The layer above asks for a size between two buffer sizes: it gets the nearer one.
  T.Backend->SetWindowBounds(T.Window, TRect::Bounds(0, 0, 601, 449));  // 400.7 x 299.3 logical
  C = T.Paint(TRect::Bounds(0, 0, 700, 700), S);
  EXPECT_EQ(602, S.Width);   // 401 logical
  EXPECT_EQ(449, S.Height);  // 299 logical, 448.5 rounded up
  EXPECT_EQ(401, C.DestinationWidth);
  EXPECT_EQ(299, C.DestinationHeight);
  EXPECT_EQ(std::vector<TRect>{TRect::Bounds(0, 0, 602, 449)}, C.Damage);

  const TFakeCompositor::TCounts N = T.Compositor.Counts();
  EXPECT_EQ(1, N.Viewports);
  EXPECT_EQ(1, N.FractionalScales);
}

// Without the fractional scale, the whole output scale as before: buffer
// scale 2, no viewport, even where the viewporter is offered.
TEST(WaylandFractional, WithoutItTheWholeOutputScale) {
  for (bool LViewporter : {false, true}) {
    SCOPED_TRACE(LViewporter ? "viewporter offered" : "no viewporter");
    TFakeCompositor::TOptions O;
    O.Viewporter = LViewporter;
    O.OutputScale = 2;
    TOnFakeCompositor T(O);
    EXPECT_EQ(2, T.Backend->Scale());
    T.ShowMaximised();
    ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowResized) || T.Saw(TEventKind::WindowExposed); }));
    TWindowSurface S;
    const TFakeCompositor::TCommit C = T.Paint(TRect::Bounds(0, 0, 1600, 1200), S);
    EXPECT_EQ(1600, C.BufferWidth);
    EXPECT_EQ(1200, C.BufferHeight);
    EXPECT_EQ(2, C.BufferScale);
    EXPECT_FALSE(C.Viewport);
    T.Compositor.SendPointerClick(100.5, 200.25);
    ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::MouseDown); }));
    EXPECT_EQ(201, T.Last(TEventKind::MouseDown)->X);
    EXPECT_EQ(400, T.Last(TEventKind::MouseDown)->Y);
    const TFakeCompositor::TCounts N = T.Compositor.Counts();
    EXPECT_EQ(0, N.ViewporterBinds);
    EXPECT_EQ(0, N.Viewports);
  }
}

// A state sent again at the same size (focus, activation) needs no new
// frame, but the ack takes effect only with a commit: compositors that wait
// for it (sway) would otherwise wait out their timeout.
TEST(WaylandConfigure, AnUnchangedStateIsAppliedAtOnce) {
  TOnFakeCompositor T(TFakeCompositor::TOptions{});
  T.ShowMaximised();
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowExposed); }));
  TWindowSurface S;
  const TFakeCompositor::TCommit C = T.Paint(TRect::Bounds(0, 0, 10, 10), S);
  ASSERT_GT(C.BufferWidth, 0);
  const std::size_t LCommits = T.Compositor.Commits().size();
  const std::uint32_t LSerial = T.Compositor.ResendConfigure();
  EXPECT_TRUE(T.Until([&] { return T.Compositor.AppliedConfigure() == LSerial; }));
  EXPECT_FALSE(T.Saw(TEventKind::WindowResized));
  EXPECT_EQ(LCommits, T.Compositor.Commits().size());  // no buffer sent again
}

// A held key repeats; a release the compositor sent while the program was
// busy painting for longer than the repeat delay stops it before any repeat.
TEST(WaylandKeyRepeat, HeldKeysRepeatAndAWaitingReleaseStopsThem) {
  TFakeCompositor::TOptions O;
  O.RepeatDelayMs = 50;
  TOnFakeCompositor T(O);
  T.ShowMaximised();
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowResized) || T.Saw(TEventKind::WindowExposed); }));
  T.Compositor.SendKey(KEY_A, true);
  EXPECT_TRUE(T.Until([&] { return T.Count(TEventKind::KeyDown) >= 3; })) << "no repeat of a held key";
  T.Compositor.SendKey(KEY_A, false);
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::KeyUp); }));

  for (int I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    T.Events.clear();
    T.Compositor.SendKey(KEY_ESC, true);
    ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::KeyDown); }));
    T.Events.clear();
    T.Compositor.SendKey(KEY_ESC, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a long paint
    ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::KeyUp); }));
    EXPECT_EQ(0, T.Count(TEventKind::KeyDown)) << "Esc repeated after it was let go";
  }
}

// Each window asks for client-side decorations through xdg-decoration,
// else KDE's protocol; a compositor that draws them anyway leaves the
// maximised main window fullscreen, the only frameless state there.
TEST(WaylandDecorations, ClientSideWhereOfferedFullscreenWhereRefused) {
  struct TCase {
    const char* Name;
    bool Xdg, Kde, ServerSide;
    int XdgObjects, KdeObjects, ClientSideAsked, Fullscreens;
  };
  const TCase KCases[] = {
      {"neither protocol", false, false, false, 0, 0, 0, 0},
      {"xdg-decoration, granted", true, false, false, 1, 0, 1, 0},
      {"KDE's, granted", false, true, false, 0, 1, 1, 0},
      {"both: xdg-decoration only", true, true, false, 1, 0, 1, 0},
      {"xdg-decoration, refused", true, false, true, 1, 0, 1, 1},
      {"KDE's, refused", false, true, true, 0, 1, 1, 1},
  };
  for (const TCase& C : KCases) {
    SCOPED_TRACE(C.Name);
    TFakeCompositor::TOptions O;
    O.XdgDecoration = C.Xdg;
    O.KdeDecoration = C.Kde;
    O.ServerSide = C.ServerSide;
    TOnFakeCompositor T(O);
    T.ShowMaximised();
    TWindowSurface LSurface;
    ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowResized) || T.Saw(TEventKind::WindowExposed); }));
    T.Paint(TRect::Bounds(0, 0, 10, 10), LSurface);
    const TFakeCompositor::TCounts L = T.Compositor.Counts();
    EXPECT_EQ(C.XdgObjects, L.XdgDecorations);
    EXPECT_EQ(C.KdeObjects, L.KdeDecorations);
    EXPECT_EQ(C.ClientSideAsked, L.ClientSideAsked);
    EXPECT_EQ(C.Fullscreens, L.Fullscreens);
  }
}

// The detail window of a main window made fullscreen so takes its place
// fullscreen, and gives it back before it goes.
TEST(WaylandDecorations, AChildTakesTheFullscreenParentsPlaceAndGivesItBack) {
  TFakeCompositor::TOptions O;
  O.XdgDecoration = true;
  O.ServerSide = true;
  TOnFakeCompositor T(O);
  T.ShowMaximised();
  TWindowSurface LSurface;
  ASSERT_TRUE(T.Until([&] { return T.Saw(TEventKind::WindowResized) || T.Saw(TEventKind::WindowExposed); }));
  T.Paint(TRect::Bounds(0, 0, 10, 10), LSurface);
  ASSERT_EQ(1, T.Compositor.Counts().Fullscreens);
  TWindowParams P;
  P.Caption = "child";
  P.Bounds = T.Backend->WorkArea();
  P.Maximized = true;
  P.Owner = T.Window;
  const TWindowId LChild = T.Backend->CreateWindow(P);
  T.Backend->SetWindowVisible(LChild, true);
  EXPECT_TRUE(T.Until([&] { return T.Compositor.Counts().Fullscreens == 2; })) << "the child did not go fullscreen";
  EXPECT_EQ(2, T.Compositor.Counts().XdgDecorations);
  T.Backend->SetWindowVisible(LChild, false);
  EXPECT_TRUE(T.Until([&] { return T.Compositor.Counts().Fullscreens == 3; })) << "the parent did not take it back";
  T.Backend->DestroyWindow(LChild);
}

}  // namespace
