// What the screens tell assistive tools through the controls' own virtuals,
// and the changes they report through the one listener.
#include <algorithm>
#include <stdexcept>

#include "platform/access/TextBoundary.h"
#include "tests/screens/ScreenFixture.h"

namespace {

// Records what reaches the listener, one line per call.
class TRecorder : public TAccessListener {
public:
  std::vector<std::string> Lines;
  // Focus and activation can have no control on one side, which is written as "-".
  static std::string NameOf(const TControl* C) { return C ? C->Name() : "-"; }
  void CaptionChanged(TControl* C) override { Lines.push_back("caption " + NameOf(C)); }
  void VisibleChanged(TControl* C) override { Lines.push_back("visible " + NameOf(C)); }
  void FocusChanged(TControl* A, TControl* B) override { Lines.push_back("focus " + NameOf(A) + " " + NameOf(B)); }
  // The offset is asked of the control during the call, so the line shows what a tool would read
  // at that moment. The control must have an AccessText.
  void CaretMoved(TControl* C) override {
    Lines.push_back("caret " + NameOf(C) + " " + std::to_string(C->AccessText()->AccessCaretOffset()));
  }
  void TextAppended(TControl* C, int AOffset, const std::string& AText) override {
    // The last number is the length of the appended UTF-8 string in bytes, not in characters.
    Lines.push_back("appended " + NameOf(C) + " " + std::to_string(AOffset) + " " + std::to_string(AText.size()));
  }
  void FormShown(TControl* F) override { Lines.push_back("shown " + NameOf(F)); }
  void FormHidden(TControl* F) override { Lines.push_back("hidden " + NameOf(F)); }
  void FormActivated(TControl* A, TControl* B) override { Lines.push_back("activated " + NameOf(A) + " " + NameOf(B)); }
  void ControlFreed(TControl*) override {}
  // Returning true claims the key, and the screen then does not see it. With TakenKey at 0 the
  // ordinary keys of these tests pass through.
  bool KeyEvent(bool, std::uint16_t AKey, TShiftState, std::uint64_t) override { return AKey == TakenKey; }
  std::uint16_t TakenKey = 0;
  bool Has(const std::string& ALine) const { return std::find(Lines.begin(), Lines.end(), ALine) != Lines.end(); }
};

// Runs the application with a recorder as its listener, and flattens the control tree the way a
// tool would see it.
class AccessScreens : public TScreenTest {
protected:
  TRecorder Recorder;
  // The listener is set after Start, so the lines hold only what happens during the test and
  // nothing from start-up.
  void SetUp() override {
    Start();
    SetAccessListener(&Recorder);
  }
  // The listener is taken away before the application is torn down, so that closing the screens
  // makes no calls to the recorder.
  void TearDown() override {
    SetAccessListener(nullptr);
    TScreenTest::TearDown();
  }
  // The children tools see: those of role arNone give theirs in their place.
  static std::vector<TControl*> Exposed(const TControl* A) {
    // L holds the direct children as the control gives them, R the list after roleless ones are
    // replaced.
    std::vector<TControl*> L, R;
    A->AccessChildren(L);
    for (TControl* C : L) {
      if (C->AccessRole() != TAccessRole::arNone) {
        R.push_back(C);
        continue;
      }
      // The call repeats for nested roleless controls, and their children land where the parent
      // stood, so the reading order is kept.
      for (TControl* D : Exposed(C)) R.push_back(D);
    }
    return R;
  }
  static std::vector<std::pair<TAccessRole, std::string>> Roles(const TControl* A) {
    std::vector<std::pair<TAccessRole, std::string>> L;
    for (TControl* C : Exposed(A)) L.emplace_back(C->AccessRole(), C->AccessName());
    return L;
  }
};

TEST_F(AccessScreens, TheHubIsAFrameOfGroupsOfTilesNamedByTheirCaptions) {
  EXPECT_EQ(GridForm->AccessRole(), TAccessRole::arFrame);
  EXPECT_EQ(GridForm->AccessName(), "GridForm");
  EXPECT_TRUE(GridForm->AccessStates() & asActive);
  using R = std::vector<std::pair<TAccessRole, std::string>>;
  // The whole list is compared, so order counts too, and an extra or missing child fails. The
  // hidden app bar must not be in it.
  EXPECT_EQ(Roles(GridForm), (R{{TAccessRole::arPanel, "Group Title: 1"}, {TAccessRole::arPanel, "Group Title: 2"},
                                {TAccessRole::arPanel, "Group Title: 3"}, {TAccessRole::arLabel, "Title"}}));
  // A tile is its picture: a button named and described by the labels over it, the labels its children.
  EXPECT_EQ(GridForm->GroupPanel3_5->AccessRole(), TAccessRole::arPushButton);
  EXPECT_EQ(GridForm->GroupPanel3_5->AccessName(), "Item Title: 5");
  EXPECT_EQ(GridForm->GroupPanel3_5->AccessDescription(), "Item subtitle: 5");
  EXPECT_EQ(GridForm->GroupPanel3_5->AccessActions(), std::vector<std::string>{"click"});
  EXPECT_EQ(Roles(GridForm->GroupPanel3_5),
            (R{{TAccessRole::arLabel, "Item Title: 5"}, {TAccessRole::arLabel, "Item subtitle: 5"}}));
  // The app bar: a tool bar while it shows, holding the close picture named by its hint.
  EXPECT_EQ(GridForm->AppBar->AccessRole(), TAccessRole::arToolBar);
  EXPECT_EQ(Roles(GridForm->AppBar), (R{{TAccessRole::arPushButton, "Close"}}));
  // Escape brings up the app bar, which then joins the form's children as the last one, with an
  // empty name.
  Key(vk::Escape);
  EXPECT_TRUE(Recorder.Has("visible AppBar"));
  EXPECT_EQ(Roles(GridForm).back(), (std::pair<TAccessRole, std::string>{TAccessRole::arToolBar, ""}));
}

TEST_F(AccessScreens, ATilesClickDoesWhatATapOnItsImageDoes) {
  // Action 0 is the "click" that AccessActions lists first. The messages are run before looking,
  // so that work the click leaves in the queue is done too.
  ASSERT_TRUE(GridForm->GroupPanel2_2->AccessDoAction(0));
  Application->ProcessMessages();
  ASSERT_NE(DetailForm, nullptr);
  EXPECT_EQ(TopForm(), DetailForm);
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_2");
  EXPECT_EQ(DetailForm->TitleLabel->AccessName(), "Title: GroupPanel2");
  EXPECT_TRUE(Recorder.Has("shown DetailForm"));
  EXPECT_TRUE(Recorder.Has("activated GridForm DetailForm"));
  EXPECT_TRUE(Recorder.Has("caption TitleLabel"));
  // The memos' text went in as it was appended, each at offset 0.
  EXPECT_TRUE(Recorder.Has("appended Memo1 0 " + std::to_string(DetailForm->Memo1->AccessContent().size())));
  using R = std::vector<std::pair<TAccessRole, std::string>>;
  EXPECT_EQ(Roles(DetailForm), (R{{TAccessRole::arLabel, "Title: GroupPanel2"},
                                  {TAccessRole::arPushButton, "Back"},
                                  {TAccessRole::arLabel, "Item Title: 2"},
                                  {TAccessRole::arLabel, "Item subtitle"},
                                  {TAccessRole::arText, ""},
                                  {TAccessRole::arText, ""},
                                  {TAccessRole::arText, ""},
                                  {TAccessRole::arText, ""}}));
  // Back, as a tap on the back picture.
  ASSERT_TRUE(DetailForm->Image1->AccessDoAction(0));
  Application->ProcessMessages();
  EXPECT_EQ(TopForm(), GridForm);
  EXPECT_TRUE(Recorder.Has("hidden DetailForm"));
  EXPECT_TRUE(Recorder.Has("activated DetailForm GridForm"));
}

TEST_F(AccessScreens, AFailingTileClickIsReportedAsAFailingTapIs) {
  // The tile's own handler is replaced by one that throws. A real tap then gives the first message
  // box, which serves as the pattern for the second.
  GridForm->Image1->OnClick = [](TObject*) { throw std::runtime_error("No detail today"); };
  Tap(GridForm->Image1);
  ASSERT_EQ(Display->MessageBoxes().size(), 1u);
  // The action is queued so that it runs inside ProcessMessages, and its exception comes up there
  // and not in the test body.
  Application->Queue([] { GridForm->GroupPanel1_1->AccessDoAction(0); });
  Application->ProcessMessages();
  ASSERT_EQ(Display->MessageBoxes().size(), 2u);
  EXPECT_EQ(Display->MessageBoxes()[1].Caption, Display->MessageBoxes()[0].Caption);
  EXPECT_EQ(Display->MessageBoxes()[1].Text, Display->MessageBoxes()[0].Text);
  EXPECT_EQ(Display->MessageBoxes()[1].Type, TMsgDlgType::mtError);
}

// Tools read a long text piece by piece: each piece is the same stretch of
// the whole, across paragraphs and in characters, not bytes.
TEST_F(AccessScreens, AMemosTextInPiecesIsTheWholeTextCut) {
  Tap(GridForm->Image1);
  TMemo* M = DetailForm->Memo1;
  // These lines make characters and bytes differ: this one is 5 characters in 9 bytes. An offset
  // counted in bytes would cut the later pieces in the wrong place.
  M->AddLine("\xc3\xa9t\xc3\xa9 \xe2\x82\xac");  // "été €"
  M->AddLine("");
  M->AddLine("z");
  TAccessText* T = M->AccessText();
  const std::u32string LWhole = DecodeUtf8(T->AccessContent());
  const int N = static_cast<int>(LWhole.size());
  ASSERT_EQ(T->AccessLength(), N);
  // This is a byte count used as a character offset, which holds only while the filler is plain
  // ASCII.
  const int P = static_cast<int>(DetailFiller().size());
  // The pairs cover an empty piece, the whole text, pieces that cross or consist of a paragraph
  // break, pieces around the accented line, and a start beyond the end.
  for (auto [S, E] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, N}, {P - 1, P + 2}, {P, P + 1},
                                                      {N - 9, N - 3}, {N - 4, N - 2}, {N - 2, N}, {N - 1, N}, {3, 2}}) {
    // For {3, 2} the difference would wrap to a huge count and substr would return the rest of the
    // text, so a reversed pair is set to want nothing.
    const std::u32string LWant = S < E ? LWhole.substr(static_cast<std::size_t>(S), static_cast<std::size_t>(E - S))
                                       : std::u32string();
    EXPECT_EQ(DecodeUtf8(T->AccessRange(S, E)), LWant) << S << ".." << E;
  }
}

TEST_F(AccessScreens, AMemosTextCaretAndFocusAsToolsCountThem) {
  Tap(GridForm->Image1);
  TMemo* M = DetailForm->Memo1;
  TAccessText* T = M->AccessText();
  ASSERT_NE(T, nullptr);
  const std::string LText = T->AccessContent();
  // Lines joined with one LF: the filler, a blank line, six times, and the last empty line.
  EXPECT_EQ(LText.substr(0, DetailFiller().size()), DetailFiller());
  // After the filler come its own break and that of the blank line, then the filler starts again.
  EXPECT_EQ(LText.substr(DetailFiller().size(), 3), "\n\n" + DetailFiller().substr(0, 1));
  EXPECT_TRUE(M->AccessStates() & asMultiLine);
  EXPECT_TRUE(M->AccessStates() & asReadOnly);
  EXPECT_TRUE(M->AccessStates() & asFocused);
  // Offsets through the caret, both ways, across paragraphs.
  for (int O : {0, 5, int(DetailFiller().size()), int(DetailFiller().size()) + 2, int(LText.size())}) {
    // The offsets include both sides of a break and the place after the last character, which is a
    // valid caret position although no character is there.
    T->AccessSetCaretOffset(O);
    EXPECT_EQ(T->AccessCaretOffset(), O);
  }
  T->AccessSetCaretOffset(0);
  // Lines from opening the screen and moving the caret are dropped, so the checks below can only
  // find what the keys caused.
  Recorder.Lines.clear();
  Key(vk::Tab);
  EXPECT_TRUE(Recorder.Has("focus Memo1 Memo2")) << ::testing::PrintToString(Recorder.Lines);
  Key(vk::Down);
  EXPECT_GT(DetailForm->Memo2->AccessCaretOffset(), 0);
  EXPECT_TRUE(Recorder.Has("caret Memo2 " + std::to_string(DetailForm->Memo2->AccessCaretOffset())));
  // A character's box lies in the memo; the offset at its middle is that character's.
  TRect R = T->AccessCharRect(40);
  EXPECT_TRUE(M->ClientRect().Contains(R)) << R.Left << "," << R.Top;
  // The point is one pixel left of the middle, which keeps it in the character's left half. At the
  // middle or beyond, a caret position could round to the next offset.
  EXPECT_EQ(T->AccessOffsetAt({(R.Left + R.Right) / 2 - 1, (R.Top + R.Bottom) / 2}), 40);
  int S = 0, E = 0;
  // An unselected memo answers false. After 4 to 6 is set, the end is exclusive: two characters,
  // "ut".
  EXPECT_FALSE(T->AccessSelection(S, E));
  T->AccessSetSelection(4, 6);
  ASSERT_TRUE(T->AccessSelection(S, E));
  EXPECT_EQ(std::make_pair(S, E), std::make_pair(4, 6));
  EXPECT_EQ(M->SelText(), "ut");
}

TEST_F(AccessScreens, AKeyAToolTakesGoesNoFurther) {
  // The same key is sent twice, first claimed and then not. Only the second press may show the
  // bar, which proves that the claim alone held it back.
  Recorder.TakenKey = vk::Escape;
  Key(vk::Escape);
  EXPECT_FALSE(GridForm->AppBar->Visible());
  Recorder.TakenKey = 0;
  Key(vk::Escape);
  EXPECT_TRUE(GridForm->AppBar->Visible());
}

}  // namespace
