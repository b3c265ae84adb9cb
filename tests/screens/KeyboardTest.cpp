/*
 * Drives the hub and the detail screen with key presses on the headless display and checks where
 * the focus goes, what opens, what scrolls and what is painted. Each test calls Start before it
 * sends a key, because the forms are there only after that. Key handles the pending messages
 * before it returns, so the checks that follow see the finished effect. The focus is compared by
 * tile name, the ring by single pixels or by the whole screen. Expected positions and colours
 * belong to the loaded layout and style, so a change to either needs new numbers here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hub/Catalogue.h"
#include "tests/screens/ScreenFixture.h"

namespace {

class KeyboardTest : public TScreenTest {
protected:
  TWinControl* Focused() const { return GridForm->ActiveControl(); }
  std::string FocusedName() const { return Focused() ? Focused()->Name() : std::string("(none)"); }
  // Moves the focus without a key press, so a case can begin at any tile. A name that is not on
  // the hub fails the test inside Find.
  void Focus(const char* ATile) { GridForm->SetActiveControl(Find<TWinControl>(GridForm, ATile)); }
  // The pixels go in row by row, so two results compare as whole pictures. The bounds are fixed,
  // so a test that uses this must start the display at 1366 by 768. The mask leaves the 24 colour
  // bits.
  std::vector<std::uint32_t> Screen() const {
    std::vector<std::uint32_t> L;
    for (int Y = 0; Y < 768; ++Y)
      for (int X = 0; X < 1366; ++X) L.push_back(Display->ScreenPixel(X, Y) & 0xFFFFFFu);
    return L;
  }
  // The middle of a tile's frame, on its top edge.
  std::uint32_t FramePixel(const char* ATile) const {
    // With the ring on, rows 0 and 4 of the frame still have the frame's colour, so a row between
    // them has to be read to tell the two states apart. Form coordinates serve as screen pixels
    // here, which fits the scale of 1 these tests start with.
    auto* T = dynamic_cast<TControl*>(GridForm->FindComponent(ATile));
    const TPoint O = T->FormOrigin();
    return Display->ScreenPixel(O.X + T->Width() / 2, O.Y + 2) & 0xFFFFFFu;
  }
  static constexpr std::uint32_t KFrame = 0x1A1A1A;  // the dark style's clBtnFace
  static constexpr std::uint32_t KRing = 0x0078D7;   // and its clHighlight
};

TEST_F(KeyboardTest, TabVisitsTheTilesGroupByGroupInFlowOrderAndShiftTabGoesBack) {
  Start();
  EXPECT_EQ(FocusedName(), "GroupPanel1_1");  // the first tile has the focus once shown
  std::vector<std::string> LOrder;
  for (const TCatalogueTile& T : CatalogueTiles) LOrder.push_back(T.Panel);
  for (std::size_t I = 1; I <= LOrder.size(); ++I) {
    Key(vk::Tab);
    EXPECT_EQ(FocusedName(), LOrder[I % LOrder.size()]) << "Tab " << I;
  }
  // The test comes before the decrement, so the body sees the last index down to 0 and the
  // unsigned counter never goes below zero inside it. The focus is on the first tile at this
  // point, so the first Shift+Tab has to wrap to the last one.
  for (std::size_t I = LOrder.size(); I-- > 0;) {
    Key(vk::Tab, ssShift);
    EXPECT_EQ(FocusedName(), LOrder[I]) << "Shift+Tab to " << I;
  }
}

TEST_F(KeyboardTest, ArrowsMoveToTheNearestTileThatWay) {
  // A case with the same tile in From and To says that nothing lies that way and the focus stays.
  struct {
    const char* From;
    std::uint16_t Arrow;
    const char* To;
  } KCases[] = {
      {"GroupPanel1_1", vk::Down, "GroupPanel1_2"},  {"GroupPanel1_2", vk::Down, "GroupPanel1_3"},
      {"GroupPanel1_3", vk::Down, "GroupPanel1_3"},  {"GroupPanel1_3", vk::Up, "GroupPanel1_2"},
      {"GroupPanel1_1", vk::Left, "GroupPanel1_1"},  {"GroupPanel1_1", vk::Up, "GroupPanel1_1"},
      {"GroupPanel1_1", vk::Right, "GroupPanel2_1"}, {"GroupPanel1_2", vk::Right, "GroupPanel2_2"},
      // Nothing straight across: the nearest within 45 degrees.
      {"GroupPanel1_3", vk::Right, "GroupPanel2_2"}, {"GroupPanel2_2", vk::Down, "GroupPanel2_2"},
      {"GroupPanel2_1", vk::Right, "GroupPanel3_1"}, {"GroupPanel2_2", vk::Right, "GroupPanel3_2"},
      {"GroupPanel3_1", vk::Right, "GroupPanel3_3"}, {"GroupPanel3_3", vk::Right, "GroupPanel3_5"},
      {"GroupPanel3_5", vk::Right, "GroupPanel3_5"}, {"GroupPanel3_3", vk::Down, "GroupPanel3_4"},
      {"GroupPanel3_2", vk::Up, "GroupPanel3_1"},    {"GroupPanel3_2", vk::Left, "GroupPanel2_2"},
      {"GroupPanel3_1", vk::Left, "GroupPanel2_1"},  {"GroupPanel2_1", vk::Left, "GroupPanel1_1"},
      {"GroupPanel3_4", vk::Left, "GroupPanel3_2"},  {"GroupPanel3_4", vk::Up, "GroupPanel3_3"},
  };
  Start();
  for (const auto& C : KCases) {
    // Every case sets its own starting tile, so a failure in one does not carry over to the next.
    Focus(C.From);
    Key(C.Arrow);
    EXPECT_EQ(FocusedName(), C.To) << C.From << " key " << C.Arrow;
  }
  // With Ctrl or Alt an arrow is no move of the focus.
  Focus("GroupPanel1_1");
  // A plain Down would go to GroupPanel1_2 from here, so an unchanged name shows that the modifier
  // was taken into account.
  Key(vk::Down, ssCtrl);
  Key(vk::Down, ssAlt);
  EXPECT_EQ(FocusedName(), "GroupPanel1_1");
}

TEST_F(KeyboardTest, TheBandScrollsToShowTheFocusedTileWhole) {
  Start(1366, 768);
  TScrollBox* LBand = GridForm->ScrollBox2;
  // Without room to scroll the checks below would prove nothing, so the test stops here.
  ASSERT_GT(LBand->HorzScrollBar().MaxPosition(), 0);
  int LFurthest = 0;
  // Tile and band are both measured in form coordinates, and the tile's origin there already
  // includes the scrolling. Whole means that no edge of the tile lies outside the band's client
  // area.
  auto LWhole = [&] {
    const TPoint O = Focused()->FormOrigin(), B = LBand->FormOrigin();
    return O.X >= B.X && O.X + Focused()->Width() <= B.X + LBand->ClientWidth() && O.Y >= B.Y &&
           O.Y + Focused()->Height() <= B.Y + LBand->ClientHeight();
  };
  for (int I = 0; I < 10; ++I) {
    Key(vk::Tab);
    EXPECT_TRUE(LWhole()) << FocusedName() << " at " << LBand->HorzScrollBar().Position;
    // The tenth Tab wraps to the first tile and scrolls back, so the furthest position has to be
    // noted on the way.
    LFurthest = std::max(LFurthest, LBand->HorzScrollBar().Position);
  }
  EXPECT_EQ(FocusedName(), "GroupPanel1_1");
  // The band stops 1860 - 1815 = 45 short of its end, as it scrolls no further than the last tile
  // needs.
  EXPECT_EQ(LFurthest, LBand->HorzScrollBar().MaxPosition() - (1860 - 1815));
  EXPECT_EQ(LBand->HorzScrollBar().Position, 125);  // back by the least move
  // The arrows scroll the same way, and what is seen is what was painted.
  for (int I = 0; I < 6; ++I) Key(vk::Right);
  // By the arrow cases above, four presses get here through GroupPanel2_1, GroupPanel3_1 and
  // GroupPanel3_3. The last two find nothing further right and leave the focus alone.
  EXPECT_EQ(FocusedName(), "GroupPanel3_5");
  EXPECT_TRUE(LWhole());
  EXPECT_EQ(LBand->HorzScrollBar().Position, LBand->HorzScrollBar().MaxPosition() - (1860 - 1815));
  EXPECT_EQ(FramePixel("GroupPanel3_5"), KRing);
}

TEST_F(KeyboardTest, EnterAndSpaceOpenTheFocusedTileAsATapOnItsImage) {
  Start();
  bool LSpace = false;
  for (const TCatalogueTile& T : CatalogueTiles) {
    SCOPED_TRACE(T.Panel);
    Focus(T.Panel);
    // The two keys take turns, Return on the first tile and Space on the second, so one pass over
    // the tiles covers both.
    Key(LSpace ? vk::Space : vk::Return);
    LSpace = !LSpace;
    // The key is the tile panel's name, also on the one tile whose panel has a click handler of its own.
    EXPECT_EQ(GridForm->SelectedGroup, T.Panel);
    ASSERT_EQ(TopForm(), DetailForm);
    EXPECT_EQ(DetailForm->ItemTitle->Caption(), "Item Title: " + std::to_string(T.Item));
    Key(vk::Back);
    ASSERT_EQ(TopForm(), GridForm);
    EXPECT_EQ(FocusedName(), T.Panel);  // the hub keeps its focus
  }
  EXPECT_TRUE(Display->MessageBoxes().empty());
}

TEST_F(KeyboardTest, AFailingOpenByKeyIsReportedAsOneByTap) {
  Start();
  // The tile's image gets a handler that throws. The key press on GroupPanel2_1 has to end up in
  // this same handler, with the image as Sender, for both messages to be alike.
  GridForm->Image4->OnClick = [](TObject* Sender) {
    throw Exception("Cannot open " + dynamic_cast<TControl*>(Sender)->Name());
  };
  Tap(GridForm->Image4);
  Focus("GroupPanel2_1");
  Key(vk::Return);
  ASSERT_EQ(Display->MessageBoxes().size(), 2u);
  for (const auto& B : Display->MessageBoxes()) {
    EXPECT_EQ(B.Caption, "Quenlo Application");
    // The exception's text has no full stop; the message box shows it with one.
    EXPECT_EQ(B.Text, "Cannot open Image4.");
  }
  EXPECT_EQ(TopForm(), GridForm);
  Key(vk::Tab);  // the program carries on
  EXPECT_EQ(FocusedName(), "GroupPanel2_2");
}

TEST_F(KeyboardTest, TheRingShowsOnlyAfterTheKeyboardIsUsedAndATapHidesIt) {
  Start(1366, 768);
  const std::vector<std::uint32_t> LAsShown = Screen();
  EXPECT_EQ(FramePixel("GroupPanel1_1"), KFrame);  // focused, but no ring
  // Escape brings the app bar up, so the bar has to be down again by the end of this list for the
  // two pictures to match.
  for (std::uint16_t LKey : {std::uint16_t('A'), vk::Escape, vk::Escape, vk::Shift}) Key(LKey);
  EXPECT_EQ(Screen(), LAsShown) << "keys that do not use the focus show no ring";
  Key(vk::Tab);
  EXPECT_EQ(FramePixel("GroupPanel1_1"), KFrame);
  EXPECT_EQ(FramePixel("GroupPanel1_2"), KRing);
  // Inside the 5 px frame: the image and the panel's outer pixel keep their colours.
  const TPoint O = GridForm->GroupPanel1_2->FormOrigin();
  // The frame covers rows 0 to 4, so these are its outermost and innermost rows, and row 5 is the
  // first one of the image.
  EXPECT_EQ(Display->ScreenPixel(O.X + 125, O.Y) & 0xFFFFFFu, KFrame);
  EXPECT_EQ(Display->ScreenPixel(O.X + 125, O.Y + 4) & 0xFFFFFFu, KFrame);
  EXPECT_EQ(Display->ScreenPixel(O.X + 125, O.Y + 5) & 0xFFFFFFu, 0xBFCDDBu);  // Image2 in clInactiveCaption
  // Column 1, halfway down: the ring runs along the side of the tile too, not just its top.
  EXPECT_EQ(Display->ScreenPixel(O.X + 1, O.Y + 125) & 0xFFFFFFu, KRing);
  Key(vk::Up);
  EXPECT_EQ(FramePixel("GroupPanel1_2"), KFrame);
  EXPECT_EQ(FramePixel("GroupPanel1_1"), KRing);
  // A tap anywhere hides it; the screen is as it was shown.
  Tap(GridForm->Label1);
  EXPECT_EQ(Screen(), LAsShown);
  // A tap that opens a tile, and going back by the pointer, show no ring either.
  Key(vk::Tab);
  // The Tab before this brings the ring back, so the last comparison shows that the tap took it
  // away.
  Tap(GridForm->Image1);
  Tap(DetailForm->Image1);
  ASSERT_EQ(TopForm(), GridForm);
  EXPECT_EQ(Screen(), LAsShown);
}

TEST_F(KeyboardTest, ShortcutsComeAfterTheScreensKeyHandler) {
  Start();
  // Ctrl+Q on the hub: the key handler still hides the bar, then the program ends.
  for (TShiftState S : {TShiftState(0), TShiftState(ssShift | ssCtrl), TShiftState(ssAlt)}) Key('Q', S);
  Key(vk::Back);
  Key(vk::Left, ssAlt);
  // Q alone, with Shift+Ctrl or with Alt is not the shortcut, and on the hub there is no screen to
  // go back to.
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(TopForm(), GridForm);
  // The bar has to be up before Ctrl+Q. If the shortcut swallowed the key first, the bar would
  // still be showing at the end.
  Key(vk::Escape);
  Key('Q', ssCtrl);
  EXPECT_FALSE(GridForm->AppBar->Visible());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(KeyboardTest, OnTheDetailScreenAltLeftAndBackSpaceGoBackAndCtrlQEnds) {
  Start();
  Key(vk::Return);
  ASSERT_EQ(TopForm(), DetailForm);
  // The memos keep the focus, in their tab order.
  const std::vector<TWinControl*> LMemos = {DetailForm->Memo1, DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4};
  // The fifth round expects index 4 % 4 = 0, so it checks that Tab wraps from Memo4 to Memo1.
  for (std::size_t I = 0; I <= LMemos.size(); ++I) {
    EXPECT_EQ(DetailForm->ActiveControl(), LMemos[I % LMemos.size()]);
    Key(vk::Tab);
  }
  Key(vk::Back);
  for (std::pair<std::uint16_t, TShiftState> LBack : {std::pair{vk::Left, TShiftState(ssAlt)}, std::pair{vk::Back, TShiftState(0)}}) {
    Key(vk::Tab);
    Key(vk::Return);
    ASSERT_EQ(TopForm(), DetailForm);
    const std::size_t LLength = DetailForm->Memo2->Text().size();
    // The bar is raised so that finding it hidden later shows that the form's own key handler ran
    // as well.
    Key(vk::Escape);
    ASSERT_TRUE(DetailForm->AppBar->Visible());
    Key(vk::Right, ssAlt);  // not a way back
    EXPECT_EQ(TopForm(), DetailForm);
    Key(vk::Escape);
    Key(LBack.first, LBack.second);
    EXPECT_FALSE(DetailForm->AppBar->Visible());
    EXPECT_EQ(TopForm(), GridForm);
    EXPECT_FALSE(DetailForm->Visible());
    EXPECT_EQ(DetailForm->Memo2->Text().size(), LLength);  // the read-only memo lost nothing
  }
  Key(vk::Return);
  ASSERT_EQ(TopForm(), DetailForm);
  Key('Q', ssCtrl);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(KeyboardTest, TabToAMemoOutOfViewScrollsTheDetailScreenToIt) {
  Start(1366, 768);
  Key(vk::Return);
  ASSERT_EQ(TopForm(), DetailForm);
  TScrollBox* LBox = DetailForm->ScrollBox1;
  // Memo1 has the focus when the screen opens, so the first Tab leads to Memo2.
  for (TMemo* M : {DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4}) {
    Key(vk::Tab);
    ASSERT_EQ(DetailForm->ActiveControl(), M);
    const TPoint O = M->FormOrigin(), B = LBox->FormOrigin();
    EXPECT_GE(O.X, B.X) << M->Name();
    EXPECT_LE(O.X + M->Width(), B.X + LBox->ClientWidth()) << M->Name();
  }
  // The box scrolls only until 1532 + 380 = 1912 meets its right edge; with a client width of 1366
  // that would be position 546.
  EXPECT_EQ(LBox->HorzScrollBar().Position, 1532 + 380 - LBox->ClientWidth());
  EXPECT_EQ(LBox->VertScrollBar().Position, 0);
}

TEST_F(KeyboardTest, EveryKeyOfTheKeyboardWalkHidesTheBar) {
  Start();
  struct {
    std::uint16_t Key;
    TShiftState Shift;
  } KKeys[] = {{vk::Tab, 0},  {vk::Tab, ssShift}, {vk::Right, 0}, {vk::Left, 0}, {vk::Down, 0},
               {vk::Up, 0},   {vk::Back, 0},      {vk::Left, ssAlt}, {'Q', 0}, {vk::BrowserBack, 0},
               {vk::Convert, 0}, {vk::OemNecEqual, 0}, {vk::UnassignedSdl + 285, 0}, {vk::Unassigned + 0x2FF, 0}, {vk::Space, 0}};
  for (const auto& K : KKeys) {
    Key(vk::Escape);
    ASSERT_TRUE(GridForm->AppBar->Visible());
    Key(K.Key, K.Shift);
    EXPECT_FALSE(GridForm->AppBar->Visible()) << "key " << K.Key;
    // Space opens the focused tile. Going back puts the hub on top again for the next Escape.
    if (TopForm() == DetailForm) Key(vk::Back);
  }
  Key(vk::Escape);
  // Return opens the detail screen, yet the bar checked is the hub's, which must be down although
  // the hub is now covered.
  Key(vk::Return);
  EXPECT_FALSE(GridForm->AppBar->Visible());
}

}  // namespace
