#include <gtest/gtest.h>

#include "tests/screens/ScreenFixture.h"

using AppBarTest = TScreenTest;

TEST_F(AppBarTest, KeysToggleAndHideTheBarOnBothScreens) {
  Start();
  struct {
    std::uint16_t Key;
    TShiftState Shift;
    bool Visible;
  } Steps[] = {
      {vk::Escape, 0, true},  {vk::Escape, 0, false}, {vk::Escape, 0, true}, {vk::Shift, ssShift, false},
      {vk::Escape, 0, true},  {'A', 0, false},         {vk::Left, 0, false},  {vk::Escape, 0, true},
  };
  for (TForm* F : {static_cast<TForm*>(GridForm), static_cast<TForm*>(DetailForm)}) {
    SCOPED_TRACE(F->Name());
    if (F == DetailForm) Tap(GridForm->Image1);
    ASSERT_EQ(TopForm(), F);
    TPanel* LBar = F == GridForm ? GridForm->AppBar : DetailForm->AppBar;
    EXPECT_FALSE(LBar->Visible());  // hidden whenever its screen is shown
    int I = 0;
    for (const auto& S : Steps) {
      Key(S.Key, S.Shift);
      EXPECT_EQ(LBar->Visible(), S.Visible) << "step " << I++;
    }
    // Up on top of the screen, docked to its bottom edge.
    EXPECT_EQ(LBar->BoundsRect(), TRect::Bounds(0, F->Height() - 75, F->Width(), 75));
    EXPECT_EQ(F->Controls(F->ControlCount() - 1), LBar);
  }
}

TEST_F(AppBarTest, AResizeKeepsTheBarAndDocksItAgain) {
  Start();
  Key(vk::Escape);
  Display->SetDisplaySize(1366, 768);
  Application->ProcessMessages();
  EXPECT_TRUE(GridForm->AppBar->Visible());
  EXPECT_EQ(GridForm->AppBar->BoundsRect(), TRect::Bounds(0, 768 - 75, 1366, 75));
  EXPECT_EQ(GridForm->Image11->BoundsRect(), TRect::Bounds(1366 - 60, 0, 60, 75));
  // The close picture sits centred in its 60 x 75 cell, above the tiles.
  TPoint C = CentreOf(GridForm->Image11);
  EXPECT_EQ(Display->ScreenPixel(C.X + 18, C.Y) & 0xFFFFFFu, 0xFFFFFFu);  // on the ring
}

TEST_F(AppBarTest, GoingBackKeepsTheHubsBarAndOpeningHidesTheDetailsBar) {
  Start();
  Key(vk::Escape);
  ASSERT_TRUE(GridForm->AppBar->Visible());
  Tap(GridForm->Image2);  // above the bar, so the tile is still there to tap
  EXPECT_FALSE(DetailForm->AppBar->Visible());
  Key(vk::Escape);
  Tap(DetailForm->CloseButton);  // back to the hub
  EXPECT_EQ(TopForm(), GridForm);
  EXPECT_TRUE(GridForm->AppBar->Visible());
  Key(vk::Escape);
  Tap(GridForm->Image5);
  EXPECT_FALSE(DetailForm->AppBar->Visible());
}
