/*
 * Checks message dialogs at two levels. DialogButtons is tested alone for the order and defaults
 * of a set of buttons, and the fixture then runs real dialogs as TMessageForm on a headless
 * display. A dialog blocks its caller in a modal loop, so a test must queue its input beforehand
 * or use LookThen, whose idle hook records the form from inside the loop and then supplies the
 * input that ends it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/MessageForm.h"
#include "platform/styles/StyleManager.h"

namespace {

// One set of buttons with the results expected in display order, which doesn't follow the order in
// which the flags are written.
struct TDialogCase {
  TMsgDlgButtons Buttons;
  std::vector<int> Results;  // in the order shown
  int Escape;                // mrNone: Esc picks nothing
};

TEST(DialogButtonsTest, OrderAndDefaults) {
  // An empty set still gives an OK button. Esc goes to Cancel if there is one, then to Close, then
  // to No, and a lone OK answers it too; Abort, Retry and Ignore together leave it without an
  // answer.
  const TDialogCase KCases[] = {
      {mbOK, {mrOk}, mrOk},
      {0, {mrOk}, mrOk},
      {mbCancel | mbOK, {mrOk, mrCancel}, mrCancel},
      {mbNo | mbYes, {mrYes, mrNo}, mrNo},
      {mbYes | mbNo | mbCancel, {mrYes, mrNo, mrCancel}, mrCancel},
      {mbClose | mbNo | mbYes, {mrYes, mrNo, mrClose}, mrClose},
      {mbAbort | mbRetry | mbIgnore, {mrRetry, mrAbort, mrIgnore}, mrNone},
      {mbClose, {mrClose}, mrClose},
      {0xFF, {mrOk, mrYes, mrNo, mrRetry, mrAbort, mrIgnore, mrCancel, mrClose}, mrCancel},
  };
  for (const TDialogCase& C : KCases) {
    const auto LButtons = DialogButtons(C.Buttons);
    std::vector<int> LResults;
    // LEscapes and LReturns count the marked buttons, so a second default would be noticed and not
    // just overwrite the first.
    int LEscape = mrNone, LEscapes = 0, LReturns = 0;
    for (const auto& B : LButtons) {
      LResults.push_back(B.Result);
      if (B.EscapeDefault) LEscape = B.Result, ++LEscapes;
      LReturns += B.ReturnDefault;
    }
    EXPECT_EQ(LResults, C.Results) << "buttons " << C.Buttons;
    EXPECT_EQ(LEscape, C.Escape) << "buttons " << C.Buttons;
    EXPECT_LE(LEscapes, 1);
    ASSERT_FALSE(LButtons.empty());
    EXPECT_TRUE(LButtons.front().ReturnDefault);
    EXPECT_EQ(LReturns, 1);
  }
}

// The real application on the headless display, its message boxes shown as
// the platform's message form.
class MessageFormTest : public ::testing::Test {
protected:
  THeadlessBackend* Display = nullptr;
  TForm* Form = nullptr;
  void SetUp() override {
    TStyleManager::ResetToSystemStyle();
    auto L = std::make_unique<THeadlessBackend>(1000, 700);
    Display = L.get();
    // Set while the backend is still within reach by its own pointer and before the application
    // starts, so that every box in these tests is a real form.
    Display->ShowMessageForms = true;
    CreateApplication(std::move(L));
    Application->SetTitle("Quenlo Application");
    Application->CreateForm(Form);
    Form->SetBounds(0, 0, 1000, 700);
    Form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    DestroyApplication();
    TStyleManager::ResetToSystemStyle();
  }
  // What the message form shows, seen from inside its modal loop.
  struct TSeen {
    bool Shown = false;
    std::string Caption, Text, WindowCaption;
    std::vector<std::string> Buttons;
    std::string Focused;
    TRect Bounds;
    // Windows on the display while the box is up: 2 for the main form and the box.
    int Windows = 0;
  };
  // Looks at the form the first time the loop waits, then lets AThen queue input.
  void LookThen(TSeen& ASeen, std::function<void(TMessageForm&)> AThen) {
    // Runs when the loop has no input left. ASeen is held by reference and must outlive the hook,
    // which stays set after the box closes; AThen is copied. The Shown flag makes it act once, and
    // it returns true only after AThen has had its chance to queue input.
    Display->OnIdle = [this, &ASeen, AThen]() {
      auto* F = dynamic_cast<TMessageForm*>(Application->ActiveForm());
      if (!F || ASeen.Shown) return false;
      ASeen.Shown = true;
      ASeen.Caption = F->Caption();
      ASeen.Text = F->Text();
      if (const auto* W = Display->Window(F->Window())) ASeen.WindowCaption = W->Caption;
      for (TMessageButton* B : F->Buttons()) {
        ASeen.Buttons.push_back(B->Caption());
        if (B->Focused()) ASeen.Focused = B->Caption();
      }
      ASeen.Bounds = F->BoundsRect();
      ASeen.Windows = static_cast<int>(Display->Stack().size());
      AThen(*F);
      return true;
    };
  }
  // Adds the form's place on the display to the control's place on the form, as taps are given in
  // display coordinates. A button of 80 by 24 at (100, 80) on a form at (300, 200) gives (440,
  // 292).
  TPoint CentreOf(TControl* AControl) {
    const TPoint O = AControl->FormOrigin();
    const TRect B = AControl->GetParentForm()->BoundsRect();
    return {B.Left + O.X + AControl->Width() / 2, B.Top + O.Y + AControl->Height() / 2};
  }
};

TEST_F(MessageFormTest, StyleNotFoundShowsItsTextAndACloseButton) {
  TSeen LSeen;
  LookThen(LSeen, [this](TMessageForm&) { Display->Key(vk::Return); });
  // Comes back only once the box is answered, by the Return that the hook queues.
  EXPECT_FALSE(TStyleManager::TrySetStyle("Quenlo Nowhere", true));
  ASSERT_TRUE(LSeen.Shown);
  EXPECT_EQ(LSeen.Caption, "Quenlo Application");
  EXPECT_EQ(LSeen.WindowCaption, "Quenlo Application");
  EXPECT_EQ(LSeen.Text, "Style 'Quenlo Nowhere' not found");
  EXPECT_EQ(LSeen.Buttons, std::vector<std::string>{"Close"});
  EXPECT_EQ(LSeen.Focused, "Close");
  EXPECT_EQ(LSeen.Windows, 2);
  // Centred on the display, smaller than it.
  EXPECT_NEAR(LSeen.Bounds.Left + LSeen.Bounds.Width() / 2, 500, 1);
  // The display is 700 high, so its middle is 350; the 1 to spare covers halves lost in integer
  // division.
  EXPECT_NEAR(LSeen.Bounds.Top + LSeen.Bounds.Height() / 2, 350, 1);
  EXPECT_LT(LSeen.Bounds.Width(), 1000);
  ASSERT_EQ(Display->MessageBoxes().size(), 1u);
  EXPECT_EQ(Display->MessageBoxes()[0].Buttons, static_cast<TMsgDlgButtons>(mbClose));
  // Answered and gone: the main form is the one shown again.
  EXPECT_EQ(Display->Stack().size(), 1u);
  EXPECT_EQ(Application->ActiveForm(), Form);
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(MessageFormTest, ErrorReportIsTappedAwayAndTheLoopGoesOn) {
  auto* LPanel = new TPanel(Form);
  LPanel->SetBounds(0, 0, 1000, 700);
  LPanel->SetParent(Form);
  int LClicks = 0;
  // Throws on the first click only, so the second tap below can show that the application still
  // handles clicks.
  LPanel->OnClick = [&](TObject*) {
    if (++LClicks == 1) throw EConvertError("'abc' is not a valid integer value");
  };
  TSeen LSeen;
  int LAnsweredBy = mrNone;
  LookThen(LSeen, [&](TMessageForm& F) {
    // A tap beside the box reaches nothing beneath it.
    Display->Tap(5, 5);
    Display->Tap(CentreOf(F.Buttons()[0]).X, CentreOf(F.Buttons()[0]).Y);
    LAnsweredBy = F.Buttons()[0]->Result();
  });
  Display->Tap(500, 600);
  Application->ProcessMessages();
  ASSERT_TRUE(LSeen.Shown);
  // The full stop at the end is not in the exception's message; the report adds it.
  EXPECT_EQ(LSeen.Text, "'abc' is not a valid integer value.");
  EXPECT_EQ(LSeen.Caption, "Quenlo Application");
  EXPECT_EQ(LSeen.Buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(LAnsweredBy, mrOk);
  // The panel fills the form, so the tap at (5, 5) would have made this 2 if the box had let it
  // through.
  EXPECT_EQ(LClicks, 1);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(Display->Stack().size(), 1u);
  // The hook refers to LSeen and the other locals, and its work is done.
  Display->OnIdle = nullptr;
  Display->Tap(500, 600);
  Application->ProcessMessages();
  EXPECT_EQ(LClicks, 2);
}

TEST_F(MessageFormTest, KeysPickTheAnswer) {
  struct TCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    std::vector<std::pair<std::uint16_t, TShiftState>> Keys;
    int Expected;
  } KCases[] = {
      {"Enter takes the first", mbYes | mbNo | mbCancel, {{vk::Return, 0}}, mrYes},
      {"Esc takes Cancel", mbYes | mbNo | mbCancel, {{vk::Escape, 0}}, mrCancel},
      {"Tab moves on", mbYes | mbNo | mbCancel, {{vk::Tab, 0}, {vk::Return, 0}}, mrNo},
      {"Tab goes round", mbYes | mbNo, {{vk::Tab, 0}, {vk::Tab, 0}, {vk::Return, 0}}, mrYes},
      {"Shift+Tab goes back", mbYes | mbNo | mbCancel, {{vk::Tab, ssShift}, {vk::Return, 0}}, mrCancel},
      {"Space presses the focused one", mbOK | mbCancel, {{vk::Tab, 0}, {vk::Space, 0}}, mrCancel},
      {"Esc without Cancel takes No", mbYes | mbNo, {{vk::Escape, 0}}, mrNo},
      {"Esc on a lone button", mbOK, {{vk::Escape, 0}}, mrOk},
      {"other keys do nothing", mbOK | mbCancel, {{'A', 0}, {vk::Left, 0}, {vk::Return, 0}}, mrOk},
  };
  for (const TCase& C : KCases) {
    SCOPED_TRACE(C.Name);
    // The keys are queued before the box exists and are read by its modal loop. With Yes and No,
    // two Tabs go from Yes to No and back to Yes, so Return gives mrYes.
    for (auto [K, S] : C.Keys) Display->Key(K, S);
    EXPECT_EQ(MessageDlg("Question", TMsgDlgType::mtConfirmation, C.Buttons), C.Expected);
    EXPECT_FALSE(Application->Terminated());
    // A key left over here would answer the next case's box.
    EXPECT_FALSE(Display->Pending());
  }
}

TEST_F(MessageFormTest, ClosingTheWindowOrQuittingGivesTheEscapeAnswer) {
  TSeen LSeen;
  LookThen(LSeen, [this](TMessageForm& F) { Display->CloseWindow(F.Window()); });
  EXPECT_EQ(MessageDlg("Close me", TMsgDlgType::mtWarning, mbOK | mbCancel), mrCancel);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(Application->ActiveForm(), Form);

  // The request to quit is waiting before the box opens. The box must still return an answer, the
  // one Esc would give, and the application must end up terminated.
  Display->Quit();
  EXPECT_EQ(MessageDlg("Going", TMsgDlgType::mtError, mbClose), mrClose);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(MessageFormTest, PaintsInTheActiveStyle) {
  ASSERT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark"));
  Application->ProcessMessages();
  std::uint32_t LBackground = 0, LCaptionBar = 0;
  int LTextPixels = 0, LButtonPixels = 0;
  TSeen LSeen;
  LookThen(LSeen, [&](TMessageForm& F) {
    // Paints what is outstanding, so the pixels read below show the finished form.
    Application->FlushPaint();
    const TRect B = F.BoundsRect();
    // The mask drops the alpha byte and leaves the colour alone.
    LBackground = Display->ScreenPixel(B.Left + 4, B.Bottom - 4) & 0xFFFFFF;
    LCaptionBar = Display->ScreenPixel(B.Right - 4, B.Top + 4) & 0xFFFFFF;
    // Light text on the dark ground, in the text area and on the button.
    for (int Y = B.Top + TMessageForm::CaptionHeight; Y < B.Top + TMessageForm::CaptionHeight + 60; ++Y)
      for (int X = B.Left + 20; X < B.Left + 200; ++X) LTextPixels += (Display->ScreenPixel(X, Y) & 0xFF) > 120;
    // Looks at 40 by 16 px around the button's centre, where its caption is drawn. A pixel counts
    // as light when its blue channel is above 120, far from the ground's 26.
    const TPoint C = CentreOf(F.Buttons()[0]);
    for (int Y = C.Y - 8; Y < C.Y + 8; ++Y)
      for (int X = C.X - 20; X < C.X + 20; ++X) LButtonPixels += (Display->ScreenPixel(X, Y) & 0xFF) > 120;
    Display->Key(vk::Return);
  });
  EXPECT_EQ(MessageDlg("Something went wrong here.", TMsgDlgType::mtError, mbOK), mrOk);
  EXPECT_EQ(LBackground, 0x1A1A1Au);
  EXPECT_EQ(LCaptionBar, 0x202020u);
  EXPECT_GT(LTextPixels, 50);
  EXPECT_GT(LButtonPixels, 10);
}

TEST_F(MessageFormTest, LongTextWrapsInsideTheBox) {
  // One word of 400 letters with no space to break at, so it has to be split inside the word to
  // stay within the box's 640 px.
  const std::string LText(400, 'w');
  TSeen LSeen;
  LookThen(LSeen, [this](TMessageForm&) { Display->Key(vk::Return); });
  MessageDlg(LText + " and the end", TMsgDlgType::mtError, mbOK);
  ASSERT_TRUE(LSeen.Shown);
  EXPECT_LE(LSeen.Bounds.Width(), 640);
  EXPECT_GT(LSeen.Bounds.Height(), 200);
}

}  // namespace
