#include <gtest/gtest.h>

#include <cmath>

#include "hub/Catalogue.h"
#include "platform/core/Color.h"
#include "platform/styles/StyleManager.h"
#include "tests/screens/ScreenFixture.h"

namespace {
// A display pixel as a plain colour (red in the lowest byte).
TColor Plain(std::uint32_t AArgb) { return RGB((AArgb >> 16) & 0xFF, (AArgb >> 8) & 0xFF, AArgb & 0xFF); }

}  // namespace

class HubScreenTest : public TScreenTest {
protected:
  // Probes are in layout units; at a scale they read the middle of the layout pixel.
  double FScale = 1;
  TPoint Device(TPoint P) const { return {int((P.X + 0.5) * FScale), int((P.Y + 0.5) * FScale)}; }
  TColor PixelAt(TPoint P) {
    const TPoint D = Device(P);
    return Plain(Display->ScreenPixel(D.X, D.Y));
  }
  TColor PixelIn(const TControl* C, int DX, int DY) {
    TPoint O = C->FormOrigin();
    return PixelAt({O.X + DX, O.Y + DY});
  }
  // Frames go next to the test binary's temporary files, for people to look at.
  void SaveFrame(const std::string& AName) { EXPECT_TRUE(Display->SaveScreenPng(::testing::TempDir() + AName)); }
  // Where a tile panel stands inside its flow panel.
  TPoint TileAt(const char* APanel) {
    auto* P = Find<TControl>(GridForm, APanel);
    return {P->Left(), P->Top()};
  }
};

TEST_F(HubScreenTest, HoldsEveryControlOfItsLayout) {
  Start();
  EXPECT_EQ(GridForm->ComponentCount(), 69);  // the controls and Action1, and the close shortcut's action
  for (const TCatalogueGroup& G : CatalogueGroups) {
    auto* LFlow = Find<TFlowPanel>(GridForm, G.FlowPanel);
    EXPECT_EQ(LFlow->FlowStyle(), G.Flow);
    EXPECT_EQ(LFlow->BorderWidth(), 5);
    EXPECT_EQ(Find<TLabel>(GridForm, G.TitleLabel)->Caption(), G.TitleCaption);
  }
  // Tiles stand in their flow panels in flow order, each with image, strip and labels.
  std::map<int, int> LIndex;
  for (const TCatalogueTile& T : CatalogueTiles) {
    SCOPED_TRACE(T.Panel);
    auto* LTile = Find<TPanel>(GridForm, T.Panel);
    auto* LFlow = Find<TFlowPanel>(GridForm, CatalogueGroups[T.Group - 1].FlowPanel);
    EXPECT_EQ(LTile->Parent(), LFlow);
    EXPECT_EQ(LFlow->Controls(LIndex[T.Group]++), LTile);
    EXPECT_EQ(LTile->BorderWidth(), 5);
    EXPECT_EQ(LTile->OnClick != nullptr, std::string(T.Panel) == "GroupPanel1_1");
    auto* LImage = Find<TImage>(GridForm, T.Image);
    EXPECT_EQ(LImage->Parent(), LTile);
    EXPECT_EQ(LImage->BoundsRect(), TRect::Bounds(5, 5, 240, 240));
    EXPECT_TRUE(LImage->OnClick != nullptr);
    auto* LStrip = Find<TPanel>(GridForm, T.Strip);
    EXPECT_EQ(LStrip->BoundsRect(), TRect::Bounds(5, 165, 240, 80));
    EXPECT_EQ(LStrip->Color(), T.StripColor);
    EXPECT_TRUE(LStrip->OnClick == nullptr);
    auto* LTitle = Find<TLabel>(GridForm, T.Title.Name);
    auto* LSub = Find<TLabel>(GridForm, T.Subtitle.Name);
    EXPECT_EQ(LTitle->Parent(), LStrip);
    EXPECT_EQ(LTitle->Caption(), TileTitleCaption(T.Item));
    EXPECT_EQ((TPoint{LTitle->Left(), LTitle->Top()}), (TPoint{T.Title.X, T.Title.Y}));
    EXPECT_EQ(LTitle->Font().Name(), "Segoe UI");
    EXPECT_EQ(LTitle->Font().Height(), -15);
    EXPECT_EQ(LSub->Caption(), TileSubtitleCaption(T.Item));
    EXPECT_EQ((TPoint{LSub->Left(), LSub->Top()}), (TPoint{T.Subtitle.X, T.Subtitle.Y}));
    EXPECT_EQ(LSub->Font().Height(), -12);
  }
  EXPECT_EQ(GridForm->Label1->Caption(), "Title");
  EXPECT_EQ(GridForm->Label1->Font().Name(), "Segoe UI Light");
  EXPECT_EQ(GridForm->Label1->Font().Height(), -56);
  EXPECT_EQ(GridForm->Image11->Picture().Width(), 40);
  EXPECT_TRUE(GridForm->Image11->Center());
  EXPECT_EQ(GridForm->Action1->Caption(), "Action1");
  EXPECT_EQ(GridForm->GestureManager1->FindAction(GridForm, sgiUp), GridForm->Action1);
}

TEST_F(HubScreenTest, FitsTheGroupsToTheWindowHeight) {
  struct TCase {
    int Width, Height;
    bool Bar;
    TPoint Tile1_3;
  } Cases[] = {
      {2000, 1000, false, {5, 507}},  // design size: client height 860
      {2000, 985, false, {5, 507}},   // client height 845: one column
      {2000, 984, false, {255, 5}},   // client height 844: tile 1_3 moves over
      {1366, 768, true, {255, 5}},    // the scroll bar takes 17 px
      {1920, 1080, false, {5, 507}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + "x" + std::to_string(C.Height));
    Start(C.Width, C.Height);
    TScrollBox* S = GridForm->ScrollBox2;
    EXPECT_EQ(GridForm->ClientRect(), TRect::Bounds(0, 0, C.Width, C.Height));
    EXPECT_EQ(S->BoundsRect(), TRect::Bounds(0, 140, C.Width, C.Height - 140));
    EXPECT_EQ(S->HorzScrollBar().Shown, C.Bar);
    EXPECT_FALSE(S->VertScrollBar().Shown);
    int LClient = C.Height - 140 - (C.Bar ? TScrollBox::BarSize : 0);
    EXPECT_EQ(S->ClientHeight(), LClient);
    EXPECT_EQ(S->HorzScrollBar().Range, 1860);
    TPanel* LGroups[] = {GridForm->GroupPanel1, GridForm->GroupPanel2, GridForm->GroupPanel3};
    int LLefts[] = {120, 710, 1060}, LWidths[] = {510, 270, 800};
    for (int I = 0; I < 3; ++I)
      EXPECT_EQ(LGroups[I]->BoundsRect(), TRect::Bounds(LLefts[I], 3, LWidths[I], LClient - 10)) << I;
    EXPECT_EQ(GridForm->FlowPanel1->BoundsRect(), TRect::Bounds(0, 72, 510, LClient - 10 - 72));
    EXPECT_EQ(GridForm->Panel7->BoundsRect(), TRect::Bounds(0, 0, 510, 72));
    EXPECT_EQ(GridForm->FlowPanel2->BoundsRect(), TRect::Bounds(0, 72, 350, 800));
    EXPECT_EQ(GridForm->FlowPanel3->BoundsRect(), TRect::Bounds(0, 72, 800, 600));
    EXPECT_EQ(TileAt("GroupPanel1_1"), (TPoint{5, 5}));
    EXPECT_EQ(TileAt("GroupPanel1_2"), (TPoint{5, 256}));
    EXPECT_EQ(TileAt("GroupPanel1_3"), C.Tile1_3);
    EXPECT_EQ(TileAt("GroupPanel2_1"), (TPoint{5, 5}));
    EXPECT_EQ(TileAt("GroupPanel2_2"), (TPoint{5, 255}));
    EXPECT_EQ(TileAt("GroupPanel3_1"), (TPoint{5, 5}));
    EXPECT_EQ(TileAt("GroupPanel3_3"), (TPoint{255, 5}));
    EXPECT_EQ(TileAt("GroupPanel3_5"), (TPoint{505, 5}));
    EXPECT_EQ(TileAt("GroupPanel3_2"), (TPoint{5, 255}));
    EXPECT_EQ(TileAt("GroupPanel3_4"), (TPoint{255, 255}));
    TearDown();
  }
}

TEST_F(HubScreenTest, ResizingRefitsAndRepaintsEveryTile) {
  Start(2000, 1000);
  Display->SetDisplaySize(1366, 768);
  Application->ProcessMessages();
  EXPECT_EQ(GridForm->GroupPanel1->Height(), 768 - 140 - 17 - 10);
  EXPECT_EQ(TileAt("GroupPanel1_3"), (TPoint{255, 5}));
  EXPECT_EQ(GridForm->AppBar->BoundsRect(), TRect::Bounds(0, 768 - 75, 1366, 75));
  Display->SetDisplaySize(2000, 1000);
  Application->ProcessMessages();
  EXPECT_EQ(GridForm->GroupPanel3->Height(), 850);
  EXPECT_EQ(TileAt("GroupPanel1_3"), (TPoint{5, 507}));
  for (const TCatalogueTile& T : CatalogueTiles)
    EXPECT_EQ(PixelIn(Find<TImage>(GridForm, T.Image), 120, 80), ColorToRGB(T.Fill)) << T.Image;
}

TEST_F(HubScreenTest, PaintsTilesInSystemShadesAndChromeInTheStyle) {
  // The layout's size and the screen's scale; the display is that many times as large.
  struct TCase {
    TSize Size;
    double Scale;
  } Cases[] = {{{2000, 1000}, 1}, {{1366, 768}, 1}, {{1920, 1080}, 1}, {{1920, 1080}, 2}, {{1920, 1080}, 1.5}, {{1920, 1080}, 1.25}};
  for (const TCase& C : Cases) {
    const TSize LSize = C.Size;
    FScale = C.Scale;
    const std::string LName = std::to_string(int(LSize.cx * FScale)) + "x" + std::to_string(int(LSize.cy * FScale));
    SCOPED_TRACE(LName);
    Start(int(LSize.cx * FScale), int(LSize.cy * FScale), FScale);
    ASSERT_EQ(GridForm->ClientRect(), TRect::Bounds(0, 0, LSize.cx, LSize.cy));
    const TCustomStyle& LStyle = *TStyleManager::ActiveStyle();
    ASSERT_EQ(LStyle.Name(), "Quenlo Dark");
    TColor LBack = RGB(26, 26, 26);
    EXPECT_EQ(PixelAt({10, 10}), LBack);                                 // header
    EXPECT_EQ(PixelAt({60, 400}), LBack);                                // scroll box
    EXPECT_EQ(PixelIn(GridForm->GroupPanel2, 260, 400), LBack);          // group panel
    for (const TCatalogueTile& T : CatalogueTiles) {
      SCOPED_TRACE(T.Panel);
      auto* LImage = Find<TImage>(GridForm, T.Image);
      TPoint O = LImage->FormOrigin();
      if (O.X + 240 > LSize.cx) continue;  // off screen until scrolled
      // The image's upper part, which the strip leaves free: system shades.
      EXPECT_EQ(PixelIn(LImage, 120, 80), ColorToRGB(T.Fill));
      EXPECT_EQ(PixelIn(LImage, 1, 1), ColorToRGB(T.Fill));
      // The strip: its colour through the style's table.
      auto* LStrip = Find<TPanel>(GridForm, T.Strip);
      TColor LStripColor = LStyle.GetSystemColor(T.StripColor);
      EXPECT_EQ(PixelIn(LStrip, 238, 78), LStripColor);
      // Its title stays readable on it.
      auto* LTitle = Find<TLabel>(GridForm, T.Title.Name);
      double LBest = 1;
      for (int Y = 0; Y < LTitle->Height(); ++Y)
        for (int X = 0; X < LTitle->Width(); ++X) LBest = std::max(LBest, ContrastRatio(PixelIn(LTitle, X, Y), LStripColor));
      EXPECT_GE(LBest, 3.0);
    }
    // Strips the dark style has no entry for show the system's own colours.
    EXPECT_EQ(PixelIn(GridForm->Panel5, 200, 70), RGB(185, 209, 234));
    EXPECT_EQ(PixelIn(GridForm->Panel2, 200, 70), RGB(215, 228, 242));
    EXPECT_EQ(PixelIn(GridForm->Panel6, 200, 70), RGB(0, 0, 0));
    SaveFrame("hub-" + LName + ".png");
    TearDown();
  }
}

TEST_F(HubScreenTest, ScrollsSidewaysByWheelAndBar) {
  Start(1366, 768);
  TScrollBox* S = GridForm->ScrollBox2;
  TImage* LImage = GridForm->Image8;  // group 3's second tile, at the right edge
  int LMax = 1860 - 1366;
  ASSERT_EQ(S->HorzScrollBar().MaxPosition(), LMax);
  int LLeft = LImage->FormOrigin().X;

  Display->Wheel(700, 400, 0, -1);  // one notch down
  Application->ProcessMessages();
  int P1 = S->HorzScrollBar().Position;
  EXPECT_GT(P1, 0);
  EXPECT_EQ(LImage->FormOrigin().X, LLeft - P1);
  EXPECT_EQ(S->VertScrollBar().Position, 0);
  EXPECT_EQ(PixelIn(LImage, 20, 80), ColorToRGB(clInactiveCaption));
  EXPECT_EQ(PixelAt({LLeft - P1 - 5, LImage->FormOrigin().Y + 80}), RGB(26, 26, 26));  // the frame beside it moved too

  Display->Wheel(700, 400, 0, 1);   // and back up
  Display->Wheel(700, 400, 2, 0);   // a touchpad's sideways scroll
  Application->ProcessMessages();
  EXPECT_EQ(S->HorzScrollBar().Position, std::min(LMax, 200));
  Display->Wheel(700, 400, 0, -20, ssShift);
  Application->ProcessMessages();
  EXPECT_EQ(S->HorzScrollBar().Position, LMax);  // clamped at the end
  EXPECT_EQ(LImage->FormOrigin().X, LLeft - LMax);

  // Drag the thumb back to the start, then click the track to page right.
  TRect LThumb = S->HorzThumbRect().Offset(S->FormOrigin().X, S->FormOrigin().Y);
  TPoint LGrip{(LThumb.Left + LThumb.Right) / 2, (LThumb.Top + LThumb.Bottom) / 2};
  Display->Drag(LGrip, {LGrip.X - 2000, LGrip.Y});
  Application->ProcessMessages();
  EXPECT_EQ(S->HorzScrollBar().Position, 0);
  EXPECT_EQ(GridForm->SelectedGroup, "");  // dragging the bar opened nothing
  TRect LBar = S->HorzBarRect().Offset(S->FormOrigin().X, S->FormOrigin().Y);
  Display->Tap(LBar.Right - 5, LBar.Top + 8);
  Application->ProcessMessages();
  EXPECT_EQ(S->HorzScrollBar().Position, LMax);
  EXPECT_EQ(TopForm(), GridForm);
}

TEST_F(HubScreenTest, RepaintsOnlyWhatChanges) {
  Start();
  const auto* W = Display->Window(GridForm->Window());
  ASSERT_NE(W, nullptr);
  int LPresents = W->PresentCount;
  Application->ProcessMessages();
  EXPECT_EQ(W->PresentCount, LPresents);  // idle: nothing painted
  GridForm->Label7->SetCaption("Group Title: 2");  // unchanged: no damage
  EXPECT_TRUE(GridForm->Damage().empty());
  GridForm->PickImageColor(GridForm->Image5, clInactiveCaption);
  TRect LImage = TRect::Bounds(GridForm->Image5->FormOrigin().X, GridForm->Image5->FormOrigin().Y, 240, 240);
  ASSERT_EQ(GridForm->Damage().size(), 1u);
  EXPECT_EQ(GridForm->Damage()[0], LImage);
  Application->ProcessMessages();
  EXPECT_EQ(W->PresentCount, LPresents + 1);
  EXPECT_EQ(W->LastPresent, std::vector<TRect>{LImage});
}

TEST_F(HubScreenTest, AFingerPansTheGroupsSidewaysAndTheyGlide) {
  Start(1366, 768);
  TScrollBox* S = GridForm->ScrollBox2;
  // A slow pan: the groups follow the finger and stop with it.
  Display->Swipe({900, 400}, {800, 400}, 10, 150);
  Application->ProcessMessages();
  EXPECT_EQ(S->HorzScrollBar().Position, 100);
  EXPECT_FALSE(Application->Animating());
  EXPECT_EQ(TopForm(), GridForm);  // a pan is no tap
  // A flick: the groups go on after the finger lifts, then come to rest.
  Display->Swipe({900, 400}, {800, 400}, 5, 10);
  Application->ProcessMessages();
  int LAtRelease = S->HorzScrollBar().Position;
  EXPECT_EQ(LAtRelease, 200);
  ASSERT_TRUE(Application->Animating());
  for (int I = 0; I < 500 && Application->Animating(); ++I) Application->HandleMessage();
  EXPECT_FALSE(Application->Animating());
  EXPECT_GT(S->HorzScrollBar().Position, LAtRelease);
  EXPECT_LE(S->HorzScrollBar().Position, S->HorzScrollBar().MaxPosition());
  EXPECT_EQ(S->VertScrollBar().Position, 0);
  EXPECT_EQ(GridForm->SelectedGroup, "");
  // A finger tap still opens a tile.
  TPoint P = CentreOf(GridForm->Image4);
  Display->Swipe(P, P, 1, 10);
  Application->ProcessMessages();
  EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
}

TEST_F(HubScreenTest, AnUpwardStrokeTogglesTheAppBar) {
  Start();
  ASSERT_FALSE(GridForm->AppBar->Visible());
  Display->Drag({700, 800}, {700, 500});  // by mouse, in touch-first mode
  Application->ProcessMessages();
  EXPECT_TRUE(GridForm->AppBar->Visible());
  EXPECT_EQ(GridForm->SelectedGroup, "");
  Display->Swipe({700, 800}, {705, 500}, 10, 10);  // by finger: mostly vertical, so no pan
  Application->ProcessMessages();
  EXPECT_FALSE(GridForm->AppBar->Visible());
  Key(vk::Escape);
  EXPECT_TRUE(GridForm->AppBar->Visible());
  Display->Drag({1500, 500}, {1200, 500});  // any other gesture hides it
  Application->ProcessMessages();
  EXPECT_FALSE(GridForm->AppBar->Visible());
}

// At a fractional scale the 845-unit boundary holds in layout units: 1477 device pixels make 985.
TEST_F(HubScreenTest, FitsTheGroupsInLayoutUnitsAtAFractionalScale) {
  struct TCase {
    int DeviceHeight, LayoutHeight;
    TPoint Tile1_3;
  } Cases[] = {{1477, 985, {5, 507}}, {1476, 984, {255, 5}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.DeviceHeight);
    Start(2880, C.DeviceHeight, 1.5);
    EXPECT_EQ(GridForm->ClientRect(), TRect::Bounds(0, 0, 1920, C.LayoutHeight));
    EXPECT_EQ(GridForm->ScrollBox2->ClientHeight(), C.LayoutHeight - 140);
    EXPECT_EQ(TileAt("GroupPanel1_3"), C.Tile1_3);
    const auto* W = Display->Window(GridForm->Window());
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->Bounds, TRect::Bounds(0, 0, 2880, C.DeviceHeight));
    TearDown();
  }
}

TEST_F(HubScreenTest, InputAtAScaleMeetsTheSameControls) {
  for (double LScale : {2.0, 1.5}) {
    SCOPED_TRACE(LScale);
    FScale = LScale;
    Start(int(1920 * LScale), int(1080 * LScale), LScale);
    // A tap at the scaled centre opens the same tile.
    const TPoint P = Device(CentreOf(GridForm->Image4));
    Tap(P);
    EXPECT_EQ(GridForm->SelectedGroup, "GroupPanel2_1");
    TearDown();
    // A stroke of 300 layout units shows the app bar, as at 1x.
    Start(int(1920 * LScale), int(1080 * LScale), LScale);
    ASSERT_FALSE(GridForm->AppBar->Visible());
    Display->Drag(Device({700, 800}), Device({700, 500}));
    Application->ProcessMessages();
    EXPECT_TRUE(GridForm->AppBar->Visible());
    EXPECT_EQ(GridForm->SelectedGroup, "");
    TearDown();
  }
}

// The close picture is drawn for the device's pixels, over the app bar, on
// the whole device pixel nearest its place.
TEST_F(HubScreenTest, DrawsTheClosePictureAfreshAtEveryScale) {
  for (double LScale : {1.25, 1.5, 2.0}) {
    SCOPED_TRACE(LScale);
    FScale = LScale;
    Start(int(1366 * LScale), int(768 * LScale), LScale);
    Key(vk::Escape);
    ASSERT_TRUE(GridForm->AppBar->Visible());
    TImage* LClose = GridForm->Image11;
    const TGraphic* G = LClose->Picture().Graphic();
    ASSERT_NE(G, nullptr);
    cairo_surface_t* S = G->SurfaceAt(LScale);
    ASSERT_NE(S, nullptr);
    const TPoint O = LClose->FormOrigin();
    const int X0 = int(std::round((O.X + (LClose->Width() - G->Width()) / 2) * LScale));
    const int Y0 = int(std::round((O.Y + (LClose->Height() - G->Height()) / 2) * LScale));
    const std::uint32_t LBar = Display->ScreenPixel(X0 - 2, Y0 - 2) & 0xFFFFFF;
    cairo_surface_flush(S);
    int LWorst = 0, LSoft = 0;
    for (int Y = 0; Y < cairo_image_surface_get_height(S); ++Y)
      for (int X = 0; X < cairo_image_surface_get_width(S); ++X) {
        const int A = cairo_image_surface_get_data(S)[Y * cairo_image_surface_get_stride(S) + X * 4 + 3];
        const std::uint32_t LSeen = Display->ScreenPixel(X0 + X, Y0 + Y);
        for (int LShift : {0, 8, 16}) {
          const int LBack = int((LBar >> LShift) & 0xFF);
          const int LExpect = A + LBack * (255 - A) / 255;
          LWorst = std::max(LWorst, std::abs(int((LSeen >> LShift) & 0xFF) - LExpect));
        }
        LSoft += A > 0 && A < 255;
      }
    EXPECT_LE(LWorst, 1);
    EXPECT_GT(LSoft, 0);
    TearDown();
  }
}

// Scrolling moves device pixels where the step is whole and repaints where it is not;
// either way the frame is what a full repaint gives.
TEST_F(HubScreenTest, ScrolledFramesMatchAFullRepaintAtEveryScale) {
  for (double LScale : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(LScale);
    FScale = LScale;
    Start(int(1366 * LScale), int(768 * LScale), LScale);
    TScrollBox* S = GridForm->ScrollBox2;
    for (int LNotch = 0; LNotch < 3; ++LNotch) {
      const TPoint D = Device({700, 400});
      Display->Wheel(D.X, D.Y, 0, -1);
      Application->ProcessMessages();
      ASSERT_GT(S->HorzScrollBar().Position, 0);
      const auto* W = Display->Window(GridForm->Window());
      ASSERT_NE(W, nullptr);
      const std::vector<std::uint32_t> LScrolled = W->Pixels;
      GridForm->PaintAll();
      ASSERT_EQ(LScrolled.size(), W->Pixels.size());
      int LDiffer = 0;
      for (std::size_t I = 0; I < LScrolled.size(); ++I) LDiffer += LScrolled[I] != W->Pixels[I];
      EXPECT_EQ(LDiffer, 0) << "notch " << LNotch;
    }
    TearDown();
  }
}
