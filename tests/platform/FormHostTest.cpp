// Forms and controls without the application: a host of the test's own
// hears what they ask of the program around them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/controls/Form.h"
#include "platform/controls/FormHost.h"
#include "platform/controls/Memo.h"
#include "platform/controls/MessageForm.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Graphics.h"

namespace {

// Stands in for the program while it lives: the constructor installs it as the form host and the
// destructor takes it away again. Queries get fixed answers, and the notices from forms go into
// one log in the order they arrive, so a test can compare the whole sequence. Declare it before
// the forms of a test, so that they are destroyed while it is still installed.
class TRecordingHost : public TFormHost {
public:
  TRecordingHost() { SetFormHost(this); }
  ~TRecordingHost() override { SetFormHost(nullptr); }

  // Catches Exception alone; anything else thrown by the call passes through. The false result
  // tells the caller that the handler failed, and the log keeps the message.
  bool RunGuarded(const std::function<void()>& ACall) override {
    try {
      ACall();
      return true;
    } catch (const Exception& E) {
      Log.push_back("error " + E.Message());
      return false;
    }
  }
  TBackend& Backend() override { return Display; }
  double Scale() override { return 1; }
  TRect WorkArea() override { return {0, 0, 800, 600}; }
  std::uint64_t InputTimeMs() const override { return 0; }
  bool TouchFirst() const override { return false; }
  TForm* MainForm() const override { return nullptr; }
  bool MainFormOnTaskBar() const override { return false; }
  const std::string& AppId() const override { return FAppId; }
  const std::vector<std::unique_ptr<TGraphic>>& IconImages() override { return FIcons; }
  TForm* ActiveForm() const override { return nullptr; }
  void FormWindowCreated(TForm*) override { Log.push_back("window"); }
  void FormShown(TForm*) override { Log.push_back("shown"); }
  void FormHidden(TForm*) override { Log.push_back("hidden"); }
  void FormToFront(TForm*) override { Log.push_back("front"); }
  void FormDestroyed(TForm*) override { Log.push_back("destroyed"); }
  void StartAnimation(TForm*) override { Log.push_back("animate"); }
  // Runs no message loop. The answer is asked for before and after the hook, so the log shows
  // whether the form was answered already at the start and whether the hook answered it.
  void RunModal(TForm* AForm, const std::function<bool()>& AAnswered) override {
    Log.push_back(AAnswered() ? "modal answered" : "modal");
    if (OnModal) OnModal(AForm);
    Log.push_back(AAnswered() ? "answered" : "unanswered");
  }

  // Plays the user during RunModal. While it is empty, RunModal returns at once with the form
  // unanswered.
  std::function<void(TForm*)> OnModal;

  THeadlessBackend Display;
  std::vector<std::string> Log;

private:
  std::string FAppId = "org.quenlo.Test";
  std::vector<std::unique_ptr<TGraphic>> FIcons;
};

TEST(FormHostTest, AFormTellsTheHostOfItsLifeAndMakesItsWindowThere) {
  TRecordingHost LHost;
  auto* LForm = new TForm(nullptr);
  LForm->SetWindowState(TWindowState::wsMaximized);
  LForm->AfterConstruction();
  EXPECT_EQ(LForm->BoundsRect(), (TRect{0, 0, 800, 600})) << "maximised to the host's work area";
  LForm->Show();
  LForm->BringToFront();
  // The id is kept because it has to be looked up once more after the form is gone.
  const TWindowId LWindow = LForm->Window();
  ASSERT_NE(LHost.Display.Window(LWindow), nullptr);
  EXPECT_TRUE(LHost.Display.Window(LWindow)->Visible);
  EXPECT_EQ(LHost.Display.Window(LWindow)->AppId, "org.quenlo.Test");
  LForm->Hide();
  EXPECT_FALSE(LHost.Display.Window(LWindow)->Visible);
  // Deleted by hand while the host is still installed, so that the last notice and the removal of
  // the window can be checked.
  delete LForm;
  EXPECT_EQ(LHost.Display.Window(LWindow), nullptr);
  EXPECT_EQ(LHost.Log, (std::vector<std::string>{"window", "shown", "front", "hidden", "destroyed"}));
}

TEST(FormHostTest, HandlersRunThroughTheHostAndWithoutOneAsTheyAre) {
  for (const bool LWithHost : {true, false}) {
    SCOPED_TRACE(LWithHost ? "with a host" : "without one");
    // Declared ahead of the form and therefore destroyed after it. In the second round the pointer
    // stays null and no host is installed.
    std::unique_ptr<TRecordingHost> LHost(LWithHost ? new TRecordingHost : nullptr);
    TForm LForm(nullptr);
    LForm.OnShow = [](TObject*) { throw Exception("Show failed"); };
    if (LWithHost) {
      LForm.Show();
      EXPECT_TRUE(LForm.FormVisible());
      // The host hears "shown" before OnShow runs, and the failing handler does not hide the form
      // again.
      EXPECT_EQ(LHost->Log, (std::vector<std::string>{"window", "shown", "error Show failed"}));
    } else {
      EXPECT_THROW(LForm.Show(), Exception);
    }
  }
}

TEST(FormHostTest, AMemoSelectionGoesToTheHostsClipboards) {
  TRecordingHost LHost;
  TForm LForm(nullptr);
  auto* LMemo = new TMemo(&LForm);
  LMemo->SetParent(&LForm);
  LMemo->SetText("first line");
  LMemo->SelectAll();
  // Selecting is enough to fill the primary selection; the clipboard is checked after an explicit
  // copy.
  EXPECT_EQ(LHost.Display.PrimarySelectionText(), "first line");
  LMemo->CopyToClipboard();
  EXPECT_EQ(LHost.Display.ClipboardText(), "first line");
}

TEST(FormHostTest, AMessageFormHasTheHostRunUntilAButtonAnswers) {
  TRecordingHost LHost;
  TMessageForm LForm(nullptr, "Caption", "Text", mbYes | mbNo);
  LForm.AfterConstruction();
  // Half of the 800 wide work area: a form 300 wide would stand at Left 250, and 250 + 150 gives
  // 400.
  EXPECT_EQ(LForm.BoundsRect().Left + LForm.Width() / 2, 400) << "centred in the host's work area";
  // Runs inside ShowModal, by way of RunModal, when the form is already visible. The click on the
  // first button makes the answer that turns "unanswered" into "answered".
  LHost.OnModal = [&](TForm* AForm) {
    EXPECT_EQ(AForm, &LForm);
    EXPECT_TRUE(LForm.FormVisible());
    LForm.Buttons().at(0)->Click();
  };
  EXPECT_EQ(LForm.ShowModal(), mrYes);
  EXPECT_FALSE(LForm.FormVisible());
  EXPECT_EQ(LHost.Log, (std::vector<std::string>{"window", "shown", "front", "modal", "answered", "hidden"}));
  // Unanswered (the window closed): the escape answer.
  LHost.OnModal = nullptr;
  // The mrYes of the first run must not survive into the second.
  EXPECT_EQ(LForm.ShowModal(), mrNo);
}

}  // namespace
