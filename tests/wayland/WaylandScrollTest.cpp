#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <functional>
#include <vector>

#include "platform/backend/wayland/WaylandScroll.h"

namespace {
constexpr std::uint32_t V = WL_POINTER_AXIS_VERTICAL_SCROLL, HZ = WL_POINTER_AXIS_HORIZONTAL_SCROLL;
}

// One pointer frame of each kind of scroll, and the events it makes.
TEST(WaylandScrollFrame, FingersMoveByPixelsWheelsByNotches) {
  struct TCase {
    const char* Name;
    std::function<void(TWaylandScrollFrame&)> Frame;
    double Scale;
    std::vector<TEventKind> Kinds;
    float ScrollX, ScrollY, WheelX, WheelY;  // of the first event
  } Cases[] = {
      {"touchpad fingers, in surface pixels to device ones",
       [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_FINGER); F.Value(HZ, 3.5); F.Value(V, -1.25); },
       2, {TEventKind::PixelScroll}, 7, -2.5, 0, 0},
      {"fingers lifting in the same frame",
       [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_FINGER); F.Value(V, 4); F.Stop(V); F.Stop(HZ); },
       1, {TEventKind::PixelScroll, TEventKind::ScrollStop}, 0, 4, 0, 0},
      {"fingers lifting alone",
       [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_FINGER); F.Stop(V); }, 1,
       {TEventKind::ScrollStop}, 0, 0, 0, 0},
      {"a high-resolution wheel: a quarter notch down",
       [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_WHEEL); F.Value120(V, 30); F.Value(V, 3.75); }, 1,
       {TEventKind::MouseWheel}, 0, 0, 0, -0.25f},
      {"a classic wheel: one notch, whatever the value",
       [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_WHEEL); F.Discrete(V, -1); F.Value(V, -15); }, 1,
       {TEventKind::MouseWheel}, 0, 0, 0, 1},
      {"a tilt to the right",
       [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_WHEEL_TILT); F.Discrete(HZ, 1); F.Value(HZ, 10); },
       1, {TEventKind::MouseWheel}, 0, 0, 1, 0},
      {"no source said: 10 units a notch", [](TWaylandScrollFrame& F) { F.Value(V, 20); }, 1,
       {TEventKind::MouseWheel}, 0, 0, 0, -2},
      {"nothing moved", [](TWaylandScrollFrame& F) { F.Source(WL_POINTER_AXIS_SOURCE_FINGER); F.Value(V, 0); }, 1, {},
       0, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TWaylandScrollFrame L;
    C.Frame(L);
    const std::vector<TBackendEvent> E = L.End(C.Scale);
    ASSERT_EQ(E.size(), C.Kinds.size());
    for (std::size_t I = 0; I < E.size(); ++I) EXPECT_EQ(E[I].Kind, C.Kinds[I]);
    if (E.empty()) continue;
    EXPECT_FLOAT_EQ(E[0].ScrollX, C.ScrollX);
    EXPECT_FLOAT_EQ(E[0].ScrollY, C.ScrollY);
    EXPECT_FLOAT_EQ(E[0].WheelX, C.WheelX);
    EXPECT_FLOAT_EQ(E[0].WheelY, C.WheelY);
    EXPECT_TRUE(L.End(1).empty()) << "each frame starts afresh";
  }
}

// Events read late keep the pace they were made at; the compositor's clock
// base, a 32-bit wrap and a missing stamp change nothing.
TEST(WaylandEventClock, EventTimesOnOurClock) {
  for (std::uint32_t LBase : {1000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(LBase);
    TWaylandEventClock L;
    EXPECT_EQ(L.Map(LBase, 50000), 50000u) << "the first sets the offset";
    EXPECT_EQ(L.Map(LBase + 8, 50008), 50008u);
    // Three events made 8 ms apart, read together 30 ms late.
    EXPECT_EQ(L.Map(LBase + 16, 50046), 50016u);
    EXPECT_EQ(L.Map(LBase + 24, 50046), 50024u);
    EXPECT_EQ(L.Map(LBase + 400, 50420), 50400u);  // across the wrap for the second base
    // One that came quicker than any before lowers the offset.
    EXPECT_EQ(L.Map(LBase + 410, 50405), 50405u);
    EXPECT_EQ(L.Map(0, 50500), 50500u) << "no stamp";
    EXPECT_EQ(L.Map(LBase + 300, 50510), 50510u) << "backwards";
  }
}
