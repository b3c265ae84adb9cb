#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>

#include "app/Screens.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "tests/wayland/FakeCompositor.h"

namespace {

constexpr std::uint32_t Opaque(int AR, int AG, int AB) {
  return 0xFF000000u | std::uint32_t(AR) << 16 | std::uint32_t(AG) << 8 | std::uint32_t(AB);
}
const std::uint32_t KBackground = Opaque(26, 26, 26);
const std::uint32_t KFill1 = Opaque(160, 160, 160), KFill2 = Opaque(191, 205, 219), KFill3 = Opaque(227, 227, 227);

struct TProbe {
  const char* Name;
  int X, Y;  // layout units on a 2000 x 1000 screen
  std::uint32_t Want;
};
// The centre of each tile image's upper part, and the header.
const TProbe KHub[] = {{"Image1", 250, 305, KFill1}, {"Image2", 250, 556, KFill2}, {"Image3", 250, 807, KFill3},
                       {"Image4", 840, 305, KFill1}, {"Image5", 840, 556, KFill2}, {"Image6", 1190, 305, KFill3},
                       {"header", 60, 20, KBackground}, {"header", 1000, 100, KBackground}};
const TProbe KDetail[] = {{"picture", 310, 405, KFill1}, {"picture", 122, 287, KFill1}, {"picture", 497, 522, KFill1}};

// What the probes read in the compositor's last frame at this scale; empty when all hold.
template <std::size_t N>
std::string Misses(const TFakeCompositor::TFrame& F, const TProbe (&AProbes)[N], double AScale) {
  std::ostringstream L;
  if (F.Width != int(std::lround(2000 * AScale)) || F.Height != int(std::lround(1000 * AScale)))
    L << "frame " << F.Width << " x " << F.Height << "; ";
  for (const TProbe& P : AProbes) {
    const std::uint32_t LGot = F.At(int((P.X + 0.5) * AScale), int((P.Y + 0.5) * AScale));
    if (LGot != P.Want) L << P.Name << " at " << P.X << "," << P.Y << ": " << std::hex << LGot << std::dec << "; ";
  }
  return L.str();
}

// Whether anything but the background shows in this area (layout units).
bool Lit(const TFakeCompositor::TFrame& F, int AX, int AY, int AWidth, int AHeight, double AScale) {
  for (int Y = int(AY * AScale); Y < int((AY + AHeight) * AScale); ++Y)
    for (int X = int(AX * AScale); X < int((AX + AWidth) * AScale); ++X)
      if (F.At(X, Y) != KBackground) return true;
  return false;
}

// The program itself on a compositor that prefers 1.25, then 1.5: the hub
// fills the logical screen in buffers of the fraction's pixels, a tap at
// the logical place opens the detail screen, the close request ends it.
TEST(WaylandHubScale, TheProgramAtAFractionalScale) {
  const char* LSavedDisplay = std::getenv("WAYLAND_DISPLAY");
  const char* LSavedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string LDisplay = LSavedDisplay ? LSavedDisplay : "", LRuntime = LSavedRuntime ? LSavedRuntime : "";
  TFakeCompositor::TOptions O;
  O.Viewporter = O.FractionalScale = true;
  O.Width = 2000;
  O.Height = 1000;
  O.PreferredScale = 150;
  {
    TFakeCompositor C(O);
    setenv("WAYLAND_DISPLAY", C.Socket().c_str(), 1);
    std::ostringstream LErrors;
    std::packaged_task<int()> LTask([&] { return QuenloMain(CreateWaylandBackend, LErrors); });
    std::future<int> LExit = LTask.get_future();
    std::thread LProgram(std::move(LTask));
    auto LUntil = [&](auto AHolds) {
      const auto LEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!AHolds()) {
        if (std::chrono::steady_clock::now() > LEnd || LExit.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return true;
    };
    std::string LMissed;
    auto LShows = [&](const auto& AProbes, double AScale) {
      return LUntil([&] { return (LMissed = Misses(C.LastFrame(), AProbes, AScale)).empty(); });
    };

    EXPECT_TRUE(LShows(KHub, 1.25)) << "hub at 1.25: " << LMissed << LErrors.str();
    C.SendPreferredScale(180);
    EXPECT_TRUE(LShows(KHub, 1.5)) << "hub at 1.5: " << LMissed;
    EXPECT_FALSE(Lit(C.LastFrame(), 240, 45, 400, 70, 1.5)) << "the hub has no caption there";
    for (const auto& L : C.Commits()) EXPECT_EQ(1, L.BufferScale);
    EXPECT_EQ(2000, C.Commits().back().DestinationWidth);
    EXPECT_EQ(1000, C.Commits().back().DestinationHeight);

    C.SendPointerClick(840, 305);  // Image4
    EXPECT_TRUE(LShows(KDetail, 1.5)) << "detail at 1.5: " << LMissed;
    EXPECT_TRUE(Lit(C.LastFrame(), 240, 45, 400, 70, 1.5)) << "the detail screen's caption";

    // The detail window goes, then the hub's close request ends the program.
    C.SendClose();
    EXPECT_TRUE(LShows(KHub, 1.5)) << "hub again: " << LMissed;
    C.SendClose();
    const bool LEnded = LExit.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!LEnded) {
      ADD_FAILURE() << "the program still runs 10 s after its close request";
      std::abort();  // its thread would outlive the compositor
    }
    LProgram.join();
    EXPECT_EQ(0, LExit.get()) << LErrors.str();
  }
  if (LSavedDisplay) setenv("WAYLAND_DISPLAY", LDisplay.c_str(), 1); else unsetenv("WAYLAND_DISPLAY");
  if (LSavedRuntime) setenv("XDG_RUNTIME_DIR", LRuntime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
