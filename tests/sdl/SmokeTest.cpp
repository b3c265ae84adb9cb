/*
 * Drives the program end to end through SDL and checks window flags, sizes, pixels read back from
 * the window surface, and the forms' own state. The fixture builds the application anew for each
 * test and clears the global form pointers afterwards. The helpers find a form's SDL window by its
 * ID, and input goes in as pushed SDL events that take effect once ProcessMessages runs. One test
 * covers the first frame and idling, the other a walk from the hub to the detail screen, back, and
 * out of the program.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/styles/StyleManager.h"

namespace {

// The real program on SDL's dummy video driver, started as main starts it.
class SdlSmokeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The final 0 keeps a driver already set in the environment. This must come before the backend
    // is created, as SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    CreateApplication(CreateSdlBackend());
    QuenloStartup();
    Application->MainForm()->Show();
    Application->ProcessMessages();
  }

  void TearDown() override {
    if (Application) Application->Terminate();
    DestroyApplication();
    // These globals outlive the application; left set, a stale pointer would satisfy the next
    // test's null checks.
    GridForm = nullptr;
    DetailForm = nullptr;
    TStyleManager::ResetToSystemStyle();
  }

  static SDL_Window* WindowOf(const TForm* AForm) { return SDL_GetWindowFromID(AForm->Window()); }
  static bool Shown(const TForm* AForm) {
    SDL_Window* L = WindowOf(AForm);
    return L && (SDL_GetWindowFlags(L) & SDL_WINDOW_SHOWN);
  }

  // What the window shows, as 0xRRGGBB.
  static std::uint32_t Presented(const TForm* AForm, int X, int Y) {
    SDL_Surface* L = SDL_GetWindowSurface(WindowOf(AForm));
    // The top byte is set, so this can't equal a real result, which is at most 0xFFFFFF.
    if (!L) return 0xDEADBEEF;
    // Rows are stepped by pitch, in bytes, because a row may be padded. At 4 bytes per pixel, (60,
    // 20) lies at 20 * pitch + 240.
    const auto* LRow = static_cast<const std::uint8_t*>(L->pixels) + Y * L->pitch;
    std::uint32_t LPixel = 0;
    std::memcpy(&LPixel, LRow + X * L->format->BytesPerPixel, L->format->BytesPerPixel);
    Uint8 R, G, B;
    SDL_GetRGB(LPixel, L->format, &R, &G, &B);
    return (R << 16) | (G << 8) | B;
  }

  static TPoint CentreOf(const TControl* AControl) {
    const TPoint O = AControl->FormOrigin();
    return {O.X + AControl->Width() / 2, O.Y + AControl->Height() / 2};
  }

  // Through SDL's own queue, as a window system would deliver it.
  static void Tap(const TForm* AForm, TPoint P) {
    for (Uint32 LType : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event E{};
      E.type = LType;
      // Filled by position: type, timestamp, window ID, mouse, button, state, clicks, padding, x,
      // y.
      E.button = {LType, 0, AForm->Window(), 0, SDL_BUTTON_LEFT,
                  static_cast<Uint8>(LType == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED), 1, 0, P.X, P.Y};
      // A failed ASSERT leaves only this helper, before messages are processed; the calling test
      // carries on.
      ASSERT_EQ(SDL_PushEvent(&E), 1);
    }
    Application->ProcessMessages();
  }
  static void Escape(const TForm* AForm) {
    for (Uint32 LType : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event E{};
      E.type = LType;
      E.key.windowID = AForm->Window();
      E.key.state = LType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      E.key.keysym = {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0};
      ASSERT_EQ(SDL_PushEvent(&E), 1);
    }
    Application->ProcessMessages();
  }
};

TEST_F(SdlSmokeTest, StartUpPresentsTheHubInAShownBorderlessWindow) {
  ASSERT_NE(GridForm, nullptr);
  ASSERT_NE(DetailForm, nullptr);
  EXPECT_EQ(Application->MainForm(), GridForm);
  SDL_Window* LWindow = WindowOf(GridForm);
  ASSERT_NE(LWindow, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(LWindow), "GridForm");
  EXPECT_TRUE(SDL_GetWindowFlags(LWindow) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(SDL_GetWindowFlags(LWindow) & SDL_WINDOW_BORDERLESS);
  int W = 0, H = 0;
  SDL_GetWindowSize(LWindow, &W, &H);
  EXPECT_EQ(TRect::Bounds(0, 0, W, H), Application->Backend().WorkArea());
  EXPECT_EQ(GridForm->ClientRect(), TRect::Bounds(0, 0, W, H));
  EXPECT_GT(GridForm->PaintCount(), 0);
  EXPECT_FALSE(Shown(DetailForm));

  // The frame reached the window: dark header, system-grey first tile.
  EXPECT_EQ(Presented(GridForm, 60, 20), 0x1A1A1Au);
  EXPECT_EQ(Presented(GridForm, CentreOf(GridForm->Image1).X, GridForm->Image1->FormOrigin().Y + 80), 0xA0A0A0u);
  EXPECT_EQ(Presented(GridForm, CentreOf(GridForm->Image2).X, GridForm->Image2->FormOrigin().Y + 80), 0xBFCDDBu);

  // Idle: nothing more is painted.
  const int LPaints = GridForm->PaintCount();
  // With no input pending, a further turn must leave the paint count unchanged, which catches a
  // form that keeps invalidating itself.
  Application->ProcessMessages();
  EXPECT_EQ(GridForm->PaintCount(), LPaints);
}

TEST_F(SdlSmokeTest, SdlInputWalksOpenBackAndClose) {
  Tap(GridForm, CentreOf(GridForm->Image4));
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
  ASSERT_TRUE(Shown(DetailForm));
  EXPECT_EQ(Application->ActiveForm(), DetailForm);
  EXPECT_GT(DetailForm->PaintCount(), 0);
  EXPECT_EQ(Presented(DetailForm, CentreOf(DetailForm->Image2).X, CentreOf(DetailForm->Image2).Y), 0xA0A0A0u);

  // Escape has to bring up the app bar before the close button is tapped. That tap hides only the
  // detail screen; the program keeps running.
  Escape(DetailForm);
  ASSERT_TRUE(DetailForm->AppBar->Visible());
  Tap(DetailForm, CentreOf(DetailForm->CloseButton));
  EXPECT_FALSE(Shown(DetailForm));
  EXPECT_EQ(Application->ActiveForm(), GridForm);
  EXPECT_FALSE(Application->Terminated());

  Escape(GridForm);
  ASSERT_TRUE(GridForm->AppBar->Visible());
  Tap(GridForm, CentreOf(GridForm->Image11));
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
