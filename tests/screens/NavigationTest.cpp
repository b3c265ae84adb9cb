/*
 * Checks how a tile's key turns into captions and how the two screens open, cover each other and
 * close, mostly by taps on the headless display. The catalogue tests call plain functions and need
 * no application; the others start the program through the fixture. A tap on a tile's image stores
 * the tile's key in SelectedGroup and brings up the detail form with titles that match it, and the
 * header's arrow leads back. Closing from the app bar is tested in a separate process, because
 * there the program runs to its exit.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "hub/Catalogue.h"
#include "platform/resources/Resources.h"
#include "tests/screens/ScreenFixture.h"

// The key is cut at its underscores: the part before the first goes into the header, the part up
// to the next into the item title, and the rest is dropped. So GroupPanel3_5 gives GroupPanel3 and
// 5, and A_B_C gives A and B. An empty key leaves just the two prefixes.
TEST(CatalogueTest, KeysTurnIntoCaptions) {
  struct {
    std::string Key, Header, Item;
  } Cases[] = {
      {"GroupPanel2_1", "Title: GroupPanel2", "Item Title: 1"},
      {"GroupPanel3_5", "Title: GroupPanel3", "Item Title: 5"},
      {"GroupPanel3_4", "Title: GroupPanel3", "Item Title: 4"},
      {"GroupPanel1_1", "Title: GroupPanel1", "Item Title: 1"},
      // A tile frame yields its flow panel's name: no item part to read.
      {"FlowPanel1", "Title: FlowPanel1", "Item Title: "},
      {"", "Title: ", "Item Title: "},
      {"A_B_C", "Title: A", "Item Title: B"},
  };
  for (const auto& C : Cases) {
    TItemCaptions L = CaptionsForKey(C.Key);
    EXPECT_EQ(L.Header, C.Header) << C.Key;
    EXPECT_EQ(L.ItemTitle, C.Item) << C.Key;
  }
}

TEST(CatalogueTest, ImageFillsFollowTheCycleOverImageNumbers) {
  for (const TCatalogueTile& T : CatalogueTiles) {
    // Skips the five letters of "Image", so Image11 would give 11. A name without digits there
    // would make stoi throw.
    int K = std::stoi(std::string(T.Image).substr(5));
    EXPECT_EQ(T.Fill, ImageFillColor(K)) << T.Image;
  }
  // These two name their colours outright, so the test does not rest only on the table and the
  // function agreeing with each other.
  EXPECT_EQ(ImageFillColor(6), cl3DLight);
  EXPECT_EQ(ImageFillColor(10), clBtnShadow);
}

using NavigationTest = TScreenTest;

TEST_F(NavigationTest, StartUpCreatesTheHubFirstAndShowsIt) {
  Start();
  ASSERT_NE(GridForm, nullptr);
  ASSERT_NE(DetailForm, nullptr);
  EXPECT_EQ(Application->MainForm(), GridForm);
  EXPECT_EQ(Application->Title(), "Quenlo Application");
  EXPECT_TRUE(Application->MainFormOnTaskBar());
  EXPECT_TRUE(Application->TouchFirst());
  EXPECT_EQ(TStyleManager::ActiveStyle()->Name(), "Quenlo Dark");
  EXPECT_EQ(DetailForm->Owner(), Application);
  EXPECT_EQ(GridForm->Owner(), Application);
  EXPECT_TRUE(GridForm->FormVisible());
  // The detail form is created at start-up but stays hidden until a tile is opened.
  EXPECT_FALSE(DetailForm->FormVisible());
  EXPECT_EQ(TopForm(), GridForm);
  EXPECT_EQ(GridForm->SelectedGroup, "");
  EXPECT_TRUE(Display->MessageBoxes().empty());
  const auto* W = Display->Window(GridForm->Window());
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Caption, "GridForm");
  EXPECT_TRUE(W->OnTaskbar);
  EXPECT_TRUE(W->Maximized);
  EXPECT_EQ(W->Owner, 0u);
  EXPECT_EQ(W->AppId, "org.quenlo.Hub");
  ASSERT_NE(Application->Icon(), nullptr);  // the windows carry the program's icon
  EXPECT_EQ(Application->Icon()->Width(), 256);
  // The icon comes after the first frame, never before it.
  EXPECT_EQ(W->IconWidth, 256);
  EXPECT_EQ(W->IconAtPresent, 1);
}

TEST_F(NavigationTest, TheDetailWindowIsOwnedByTheHubAndOffTheTaskbar) {
  Start();
  Tap(Find<TImage>(GridForm, "Image4"));
  const auto* W = Display->Window(DetailForm->Window());
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Owner, GridForm->Window());
  EXPECT_FALSE(W->OnTaskbar);
  EXPECT_TRUE(W->Maximized);
  EXPECT_EQ(W->AppId, "org.quenlo.Hub");
  EXPECT_EQ(W->IconAtPresent, 1);
}

TEST_F(NavigationTest, EveryTileImageOpensItsItem) {
  Start();
  for (const TCatalogueTile& T : CatalogueTiles) {
    SCOPED_TRACE(T.Panel);
    Tap(Find<TImage>(GridForm, T.Image));
    EXPECT_EQ(GridForm->SelectedGroup, T.Panel);
    ASSERT_EQ(TopForm(), DetailForm);
    EXPECT_EQ(DetailForm->TitleLabel->Caption(), "Title: GroupPanel" + std::to_string(T.Group));
    EXPECT_EQ(DetailForm->ItemTitle->Caption(), TileTitleCaption(T.Item));
    // The title is held against both the item number and the label on the hub's tile, so the two
    // screens cannot drift apart unnoticed.
    EXPECT_EQ(DetailForm->ItemTitle->Caption(), Find<TLabel>(GridForm, T.Title.Name)->Caption());
    EXPECT_EQ(DetailForm->ItemSubtitle->Caption(), "Item subtitle");
    // Back by the header's arrow.
    Tap(DetailForm->Image1);
    EXPECT_FALSE(DetailForm->FormVisible());
    EXPECT_EQ(TopForm(), GridForm);
  }
  EXPECT_TRUE(Display->MessageBoxes().empty());
}

TEST_F(NavigationTest, OpenBackOpenReusesTheOneDetailScreen) {
  Start();
  TDetailForm* LFirst = DetailForm;
  int LShows = 0;
  TNotifyEvent LOriginal = DetailForm->OnShow;
  // Counts the shows and still runs the form's own handler, so the form behaves as before. The
  // handler refers to locals of this test, so the form must not be shown again once the test body
  // has ended.
  DetailForm->OnShow = [&](TObject* S) {
    ++LShows;
    LOriginal(S);
  };
  // A screen that left components behind on the hub at each opening would change this count.
  int LForms = GridForm->ComponentCount();
  Tap(GridForm->Image4);
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
  // Back through the app bar's close picture this time.
  Key(vk::Escape);
  ASSERT_TRUE(DetailForm->AppBar->Visible());
  Tap(DetailForm->CloseButton);
  EXPECT_FALSE(DetailForm->FormVisible());
  EXPECT_EQ(DetailForm, LFirst);
  Tap(GridForm->Image4);
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
  EXPECT_EQ(DetailForm, LFirst);
  EXPECT_EQ(GridForm->ComponentCount(), LForms);
  EXPECT_EQ(LShows, 2);
  EXPECT_EQ(DetailForm->TitleLabel->Caption(), "Title: GroupPanel2");
  EXPECT_EQ(DetailForm->ItemTitle->Caption(), "Item Title: 1");
}

TEST_F(NavigationTest, OnlyTheFirstTileFrameReactsAndGivesItsFlowPanel) {
  Start();
  for (const TCatalogueTile& T : CatalogueTiles) {
    auto* LPanel = Find<TPanel>(GridForm, T.Panel);
    TPoint O = LPanel->FormOrigin();
    Tap({O.X + 2, O.Y + 2});  // on the 5 px frame around the image
    // The first panel has a click handler of its own, and the key it gives is the flow panel's
    // name. That has no underscore, so the item title stays without a number.
    if (std::string(T.Panel) == "GroupPanel1_1") {
      EXPECT_EQ(GridForm->SelectedGroup, "FlowPanel1");
      ASSERT_EQ(TopForm(), DetailForm);
      EXPECT_EQ(DetailForm->TitleLabel->Caption(), "Title: FlowPanel1");
      EXPECT_EQ(DetailForm->ItemTitle->Caption(), "Item Title: ");
      Tap(DetailForm->Image1);
      // Left in place, FlowPanel1 would fail the check for an empty key on the following tiles.
      GridForm->SelectedGroup.clear();
    } else {
      EXPECT_EQ(TopForm(), GridForm) << T.Panel;
      EXPECT_EQ(GridForm->SelectedGroup, "") << T.Panel;
    }
  }
  EXPECT_TRUE(Display->MessageBoxes().empty());
}

TEST_F(NavigationTest, CaptionStripsAndLabelsDoNothing) {
  Start();
  for (const TCatalogueTile& T : CatalogueTiles) {
    auto* LStrip = Find<TPanel>(GridForm, T.Strip);
    TPoint O = LStrip->FormOrigin();
    // Near the strip's lower right corner; the labels are tapped separately below.
    Tap({O.X + LStrip->Width() - 3, O.Y + LStrip->Height() - 3});
    Tap(Find<TLabel>(GridForm, T.Title.Name));
    Tap(Find<TLabel>(GridForm, T.Subtitle.Name));
    EXPECT_EQ(TopForm(), GridForm) << T.Strip;
  }
  EXPECT_EQ(GridForm->SelectedGroup, "");
}

TEST_F(NavigationTest, CloseOnTheAppBarEndsTheProcessWithCodeZero) {
  // The program exits for real, so it runs in a child process. OnIdle takes one step per call:
  // scroll, raise the bar, tap the close picture. D stays usable after L is moved, since it points
  // to the same backend.
  EXPECT_EXIT(
      {
        auto L = std::make_unique<THeadlessBackend>(1366, 768);
        THeadlessBackend* D = L.get();
        int LStep = 0;
        D->OnIdle = [&] {
          // Scroll away first: closing works from any scroll position.
          if (LStep == 0) D->Wheel(600, 500, 0, -3);
          if (LStep == 1) {
            // Exit code 4 says that the wheel did not move the band, so closing from a scrolled
            // position would not have been tested.
            if (GridForm->ScrollBox2->HorzScrollBar().Position == 0) std::_Exit(4);
            D->Key(vk::Escape);
          }
          if (LStep == 2) {
            TPoint P = TScreenTest::CentreOf(GridForm->Image11);
            D->Tap(P.X, P.Y);
          }
          // Still running after the close picture: the program never ended itself.
          if (LStep == 3) std::_Exit(3);
          ++LStep;
          return true;
        };
        // What main returns, as main returns it.
        std::exit(QuenloMain([&]() -> std::unique_ptr<TBackend> { return std::move(L); }, std::cerr));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(NavigationTest, AMissingStyleIsReportedAndTheHubStillShows) {
  // A copy is kept so that the style can be put back after the start without it.
  std::string LSaved(Resources::Find("VCLSTYLE", "QUENLODARK"));
  Resources::Remove("VCLSTYLE", "QUENLODARK");
  Start();
  // Comes before the first ASSERT, which could leave the test early and let later tests in this
  // process run without the style.
  Resources::Add("VCLSTYLE", "QUENLODARK", LSaved);
  ASSERT_EQ(Display->MessageBoxes().size(), 1u);
  const auto& B = Display->MessageBoxes()[0];
  EXPECT_EQ(B.Text, "Style 'Quenlo Dark' not found");
  EXPECT_EQ(B.Buttons, TMsgDlgButtons(mbClose));
  // With its style missing the program falls back to the system style and start-up goes on.
  EXPECT_TRUE(TStyleManager::ActiveStyle()->IsSystemStyle());
  EXPECT_TRUE(GridForm->FormVisible());
  EXPECT_EQ(TopForm(), GridForm);
  Tap(GridForm->Image6);
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel3_1");
}

TEST_F(NavigationTest, TheDetailScreenCoversTheHub) {
  Start(1366, 768);
  auto LPixel = [&](int X, int Y) { return Display->ScreenPixel(X, Y) & 0xFFFFFFu; };
  std::uint32_t LHubTile = LPixel(840, 300);  // Image4
  // The same spot is read again with the detail screen open, so it must first be known to show the
  // tile.
  ASSERT_EQ(LHubTile, 0xA0A0A0u);
  Tap(GridForm->Image4);
  ASSERT_EQ(TopForm(), DetailForm);
  const auto* W = Display->Window(DetailForm->Window());
  ASSERT_NE(W, nullptr);
  EXPECT_FALSE(W->OnTaskbar);
  EXPECT_EQ(W->Caption, "DetailForm");
  EXPECT_EQ(LPixel(300, 300), 0xA0A0A0u);   // the picture area, in the system's button shadow
  EXPECT_EQ(LPixel(840, 300), 0x1A1A1Au);   // the style's background where the hub had a tile
  EXPECT_EQ(LPixel(1300, 700), 0x1A1A1Au);
  // Saved for looking at; nothing is compared with it.
  Display->SaveScreenPng(::testing::TempDir() + "detail-1366x768.png");
  Tap(DetailForm->Image1);
  EXPECT_EQ(LPixel(840, 300), LHubTile);  // the hub as it was
}

TEST_F(NavigationTest, ClosingTheDetailWindowReturnsToTheHubAndClosingTheHubEnds) {
  Start();
  Tap(GridForm->Image6);
  ASSERT_EQ(TopForm(), DetailForm);
  Display->CloseWindow(DetailForm->Window());  // the window system's close
  Application->ProcessMessages();
  EXPECT_FALSE(DetailForm->FormVisible());
  EXPECT_EQ(TopForm(), GridForm);
  // The back of the stack is the window on top.
  EXPECT_EQ(Display->Stack().back()->Id, GridForm->Window());
  EXPECT_FALSE(Application->Terminated());
  // Closing the detail window only hid it; closing the main form's window ends the application.
  Display->CloseWindow(GridForm->Window());
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Terminated());
}
