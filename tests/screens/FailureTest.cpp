// Failures on the way in and while running: a broken screen at start-up, a
// handler that throws while a screen is created, a display that changed
// while a screen was hidden.
#include <sstream>

#include "ScreenFixture.h"
#include "platform/resources/Resources.h"

namespace {

std::unique_ptr<TBackend> SmallDisplay() { return std::make_unique<THeadlessBackend>(800, 600); }

TEST(StartupFailure, ABrokenLayoutEndsTheProgramWithOneLineAndCodeOne) {
  // The layout is copied into a string because the loop replaces the resource, and the copy is
  // needed to put it back.
  const std::string LShipped(Resources::Find("RCDATA", "TDETAILFORM"));
  struct TCase {
    const char* Label;
    std::string Layout;
    const char* Says;
  };
  const TCase Cases[] = {
      {"unknown property", "object DetailForm: TDetailForm\n  Bogus = 1\nend\n",
       "quenlo: TDETAILFORM(2:3): Unknown property 'Bogus'\n"},
      {"nested too deep", [] {
         std::string S = "object DetailForm: TDetailForm\n";
         for (int I = 0; I < 40; ++I) S += "object P" + std::to_string(I) + ": TPanel\n";
         return S;
       }(),
       "quenlo: TDETAILFORM(33:1): Nesting deeper than 32 levels 'object'\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Resources::Add("RCDATA", "TDETAILFORM", C.Layout);
    std::ostringstream LErrors;
    EXPECT_EQ(QuenloMain(SmallDisplay, LErrors), 1);
    EXPECT_EQ(LErrors.str(), C.Says);
    // A failed start must leave neither global set, so the next case can start from nothing.
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(GridForm, nullptr);
  }
  // Resources and style outlive a test, so both are put back for the tests that run after this
  // one.
  Resources::Add("RCDATA", "TDETAILFORM", LShipped);
  TStyleManager::ResetToSystemStyle();
}

TEST(StartupFailure, NoDisplayIsOneLineToo) {
  std::ostringstream LErrors;
  EXPECT_EQ(QuenloMain([]() -> std::unique_ptr<TBackend> { throw EBackendError("No display: \nnothing\tanswered"); },
                       LErrors),
            1);
  // The line break and the tab each turn into a space, which keeps the message on one line; with
  // the space already there, two follow the colon.
  EXPECT_EQ(LErrors.str(), "quenlo: No display:  nothing answered\n");
}

// A form whose resize handlers fail, the way a screen's could while it is
// being created and maximised.
class TFailingForm : public TForm {
public:
  // Set up as a layout sets a screen up: sizes settle after loading.
  explicit TFailingForm(TComponent* AOwner) : TForm(AOwner) {
    SetLoadingState(true);
    SetWindowState(TWindowState::wsMaximized);
    Box = new TScrollBox(this);
    Box->SetParent(this);
    Box->SetAlign(TAlign::alClient);
    OnResize = [this](TObject*) {
      ++FormResizes;
      throw Exception("Form resize failed");
    };
    // The box throws another exception type than the form, so the report is checked for both.
    Box->OnResize = [this](TObject*) {
      ++BoxResizes;
      throw EConvertError("Box resize failed");
    };
    // The box finishes loading before its form does.
    Box->Loaded();
    Loaded();
  }
  TScrollBox* Box;
  int FormResizes = 0, BoxResizes = 0;
};

TEST(HandlerFailure, ResizeHandlersThatThrowDuringCreationAreReportedAndCreationGoesOn) {
  auto LOwned = std::make_unique<THeadlessBackend>(800, 600);
  // The application takes over the display, so a plain pointer is kept for the checks. It must not
  // be used after DestroyApplication.
  THeadlessBackend* LDisplay = LOwned.get();
  CreateApplication(std::move(LOwned));
  Application->SetTitle("Quenlo Application");
  TFailingForm* LForm = nullptr;
  ASSERT_NO_THROW(Application->CreateForm(LForm));
  ASSERT_NE(LForm, nullptr);
  EXPECT_EQ(Application->MainForm(), LForm);
  EXPECT_EQ(LForm->Width(), 800);
  EXPECT_EQ(LForm->Box->Width(), 800);
  // How many resizes creation causes is left open, so the counts are only lower bounds and the
  // messages below are searched in any order.
  EXPECT_GE(LForm->FormResizes, 1);
  EXPECT_GE(LForm->BoxResizes, 1);
  ASSERT_GE(LDisplay->MessageBoxes().size(), 2u);
  EXPECT_EQ(LDisplay->MessageBoxes()[0].Caption, "Quenlo Application");
  EXPECT_EQ(LDisplay->MessageBoxes()[0].Type, TMsgDlgType::mtError);
  bool LFormSeen = false, LBoxSeen = false;
  for (const auto& B : LDisplay->MessageBoxes()) {
    // The report adds a full stop to the thrown text.
    LFormSeen |= B.Text == "Form resize failed.";
    LBoxSeen |= B.Text == "Box resize failed.";
  }
  EXPECT_TRUE(LFormSeen);
  EXPECT_TRUE(LBoxSeen);
  // The program carries on: the form shows and a later resize is handled.
  LForm->Show();
  Application->ProcessMessages();
  EXPECT_EQ(Application->ActiveForm(), LForm);
  std::size_t LBoxes = LDisplay->MessageBoxes().size();
  LDisplay->SetDisplaySize(640, 480);
  Application->ProcessMessages();
  // The box still follows the new width, although the handlers threw again on this resize.
  EXPECT_EQ(LForm->Box->Width(), 640);
  EXPECT_GT(LDisplay->MessageBoxes().size(), LBoxes);
  DestroyApplication();
}

class DetailAfterHiddenResize : public TScreenTest {};

TEST_F(DetailAfterHiddenResize, TheDetailScreenFillsTheDisplayWhenShownAgain) {
  Start(1600, 900);
  Tap(GridForm->Image4);
  Tap(DetailForm->Image1);
  ASSERT_FALSE(DetailForm->FormVisible());
  struct TCase {
    int Width, Height;
  };
  // The middle size has no area at all; the last one checks that the screen recovers from it.
  const TCase Sizes[] = {{1024, 700}, {0, 0}, {3000, 1500}};
  for (const TCase& S : Sizes) {
    SCOPED_TRACE(std::to_string(S.Width) + " x " + std::to_string(S.Height));
    Display->SetDisplaySize(S.Width, S.Height);
    Application->ProcessMessages();
    Tap(GridForm->Image4);
    // With a display of 0 by 0 the tap may not reach a tile, so it need not open the screen; the
    // Show below does that for every size.
    if (S.Width > 0) {
      ASSERT_TRUE(DetailForm->FormVisible());
    }
    DetailForm->Show();
    EXPECT_EQ(DetailForm->BoundsRect(), TRect::Bounds(0, 0, S.Width, S.Height));
    // The bar stays 75 above the bottom edge at any height, so at height 0 its top is -75.
    EXPECT_EQ(DetailForm->AppBar->Top(), S.Height - 75);
    EXPECT_EQ(DetailForm->AppBar->Width(), S.Width);
    // The screen is hidden again so that the next size change also happens while it is out of
    // sight.
    DetailForm->Hide();
    Application->ProcessMessages();
  }
}

}  // namespace
