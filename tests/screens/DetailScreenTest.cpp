/*
 * Follows the detail screen from its generated text to the pixels shown. Tapping a hub tile shows
 * the screen, which sets its captions from the tile and adds the text to the four memos; the
 * screen lives on while hidden, so text and focus carry over to the next showing. The remaining
 * tests cover colours, memo heights at several display sizes, and the Tab order.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/styles/StyleManager.h"
#include "tests/screens/ScreenFixture.h"

namespace {
int Copies(const std::string& AText, const std::string& APart) {
  int N = 0;
  // Each search goes on after the match just found, so copies that overlap count once. APart must
  // not be empty, or the search would never move forward.
  for (std::size_t P = AText.find(APart); P != std::string::npos; P = AText.find(APart, P + APart.size())) ++N;
  return N;
}
}  // namespace

using DetailScreenTest = TScreenTest;

TEST(DetailTextTest, IsTheFillerAndABlankLineSixTimes) {
  EXPECT_EQ(DetailFiller().size(), 865u);
  // The filler's 865 characters and two CR LF pairs make 869, and six times that is 5214. The last
  // four characters therefore start at 5210.
  EXPECT_EQ(DetailText().size(), 5214u);
  EXPECT_EQ(Copies(DetailText(), DetailFiller() + "\r\n\r\n"), 6);
  EXPECT_EQ(DetailText().substr(5210), "\r\n\r\n");
}

TEST_F(DetailScreenTest, EachShowingAppendsTheTextAndFollowsTheKey) {
  Start();
  TMemo* LMemos[] = {DetailForm->Memo1, DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4};
  for (TMemo* M : LMemos) EXPECT_EQ(M->Text(), "");
  Tap(GridForm->Image4);
  EXPECT_EQ(DetailForm->TitleLabel->Caption(), "Title: GroupPanel2");
  EXPECT_EQ(DetailForm->ItemTitle->Caption(), "Item Title: 1");
  EXPECT_EQ(DetailForm->ItemSubtitle->Caption(), "Item subtitle");
  for (TMemo* M : LMemos) {
    EXPECT_EQ(M->Text(), DetailText());
    EXPECT_TRUE(M->ReadOnly());
  }
  Tap(DetailForm->Image1);
  Tap(GridForm->Image9);
  EXPECT_EQ(DetailForm->TitleLabel->Caption(), "Title: GroupPanel3");
  EXPECT_EQ(DetailForm->ItemTitle->Caption(), "Item Title: 4");
  // The second showing adds six more copies to the six already there; the memos are not emptied in
  // between.
  for (TMemo* M : LMemos) EXPECT_EQ(Copies(M->Text(), DetailFiller()), 12);
}

TEST_F(DetailScreenTest, MemosTakeTheStyleColoursAndThePictureTheSystems) {
  Start();
  for (TMemo* M : {DetailForm->Memo1, DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4}) {
    EXPECT_EQ(M->Color(), RGB(26, 26, 26));
    EXPECT_EQ(M->Font().Color(), RGB(192, 192, 192));
    EXPECT_EQ(M->StyleElements(), TStyleElements(seBorder));
  }
  // A mark in the picture area: whatever filled it again would wipe it out.
  TCanvas& LCanvas = DetailForm->Image2->Canvas();
  LCanvas.Brush().Color = RGB(255, 0, 0);
  LCanvas.FillRect({0, 0, 10, 10});
  LCanvas.Refresh();
  // The hub's resizes refill its own tiles only.
  for (TSize S : {TSize{1366, 768}, TSize{2000, 1000}}) {
    Display->SetDisplaySize(S.cx, S.cy);
    Application->ProcessMessages();
  }
  Tap(GridForm->Image4);
  TPoint M = DetailForm->Memo3->FormOrigin();
  // The point is far below the top lines, near the memo's right edge, and must show the plain
  // background: 26 is 0x1A. The mask drops the alpha byte.
  EXPECT_EQ(Display->ScreenPixel(M.X + 379, M.Y + 700) & 0xFFFFFFu, 0x1A1A1Au);
  bool LText = false;
  // Where glyphs fall depends on the font, so the top strip is searched for one pixel in the full
  // text colour, 192 or 0xC0 per channel.
  for (int X = 0; X < 380 && !LText; ++X)
    for (int Y = 0; Y < 30 && !LText; ++Y) LText = (Display->ScreenPixel(M.X + X, M.Y + Y) & 0xFFFFFFu) == 0xC0C0C0u;
  EXPECT_TRUE(LText) << "the memo's text in the button text colour";
  TPoint P = DetailForm->Image2->FormOrigin();
  // This point lies outside the 10 by 10 mark, so it still has the picture's own grey.
  EXPECT_EQ(Display->ScreenPixel(P.X + 190, P.Y + 120) & 0xFFFFFFu, 0xA0A0A0u);
  EXPECT_EQ(Display->ScreenPixel(P.X + 5, P.Y + 5) & 0xFFFFFFu, 0xFF0000u) << "the mark survived the resizes";
  EXPECT_EQ(DetailForm->Image2->Picture().Width(), 380);
}

TEST_F(DetailScreenTest, MemosFollowTheWindowHeight) {
  struct {
    int Width, Height, Memo1Height, Memo2Height;
  } Cases[] = {
      {2000, 1000, 345, 732},
      {1366, 768, 768 - 140 - 17 - 83 - 432, 768 - 140 - 17 - 83 - 45},  // the sideways bar takes 17 px
      {2000, 1200, 1200 - 140 - 83 - 432, 1200 - 140 - 83 - 45},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Height);
    // Each size gets an application of its own, started and torn down inside the loop. The fixture
    // calls TearDown once more after the test, so it has to bear a repeated call.
    Start(C.Width, C.Height);
    EXPECT_EQ(DetailForm->Memo1->Top(), 432);
    EXPECT_EQ(DetailForm->Memo1->Height(), C.Memo1Height);
    EXPECT_EQ(DetailForm->Memo4->Height(), C.Memo2Height);
    // The fourth memo's left edge does not move with the width. At 1366 it lies beyond the
    // display, hence the sideways bar in that case.
    EXPECT_EQ(DetailForm->Memo4->Left(), 1532);
    TearDown();
  }
}

TEST_F(DetailScreenTest, EachShowingFocusesMemo1UnlessAMemoHoldsTheFocus) {
  Start();
  Tap(GridForm->Image4);
  EXPECT_EQ(DetailForm->ActiveControl(), DetailForm->Memo1);
  TMemo* LOrder[] = {DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4, DetailForm->Memo1, DetailForm->Memo2};
  for (TMemo* M : LOrder) {
    Key(vk::Tab);
    EXPECT_EQ(DetailForm->ActiveControl(), M);
  }
  Key(vk::Tab, ssShift);
  EXPECT_EQ(DetailForm->ActiveControl(), DetailForm->Memo1);
  // Focus is moved to Memo2 before leaving, so the check after the next showing can tell kept
  // focus from focus set to Memo1 again.
  Key(vk::Tab);
  Tap(DetailForm->Image1);
  Tap(GridForm->Image5);
  EXPECT_EQ(DetailForm->ActiveControl(), DetailForm->Memo2);  // kept over the hiding
}
