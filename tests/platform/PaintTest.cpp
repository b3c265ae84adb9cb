#include <gtest/gtest.h>

#include <memory>

#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Form.h"
#include "platform/controls/ScrollBox.h"
#include "platform/graphics/Canvas.h"
#include "platform/styles/StyleManager.h"

namespace {
constexpr std::uint32_t Opaque(TColor C) {
  return 0xFF000000u | std::uint32_t(GetRValue(C)) << 16 | std::uint32_t(GetGValue(C)) << 8 | GetBValue(C);
}

// A plain form on a headless display of its own, painting with no style.
class PaintTest : public ::testing::Test {
protected:
  THeadlessBackend* Display = nullptr;
  TForm* Form = nullptr;
  void SetUp() override {
    auto L = std::make_unique<THeadlessBackend>(400, 300);
    Display = L.get();
    CreateApplication(std::move(L));
    Application->CreateForm(Form);
    Form->SetBounds(0, 0, 400, 300);
    Form->SetStyleElements(0);
    Form->SetColor(clBlue);
  }
  void TearDown() override { DestroyApplication(); }

  template <class T>
  T* Add(TWinControl* AParent, TRect ABounds, TColor AColor) {
    T* L = new T(Form);
    L->SetParent(AParent);
    L->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
    L->SetStyleElements(0);
    L->SetColor(AColor);
    return L;
  }
  TPanel* Panel(TWinControl* AParent, TRect ABounds, TColor AColor) {
    TPanel* P = Add<TPanel>(AParent, ABounds, AColor);
    P->SetBevelOuter(TBevelCut::bvNone);
    return P;
  }
  TImage* SolidImage(TWinControl* AParent, TRect ABounds, TColor AColor) {
    TImage* I = Add<TImage>(AParent, ABounds, clNone);
    I->Canvas().Brush().Color = AColor;
    I->Canvas().FillRect({0, 0, I->Width(), I->Height()});
    return I;
  }
  std::uint32_t Pixel(int X, int Y) const { return Display->WindowPixel(Form->Window(), X, Y); }
  std::vector<std::uint32_t> Frame() const { return Display->Window(Form->Window())->Pixels; }
};
}  // namespace

// Each scene has pixels a fill left out wrongly would give away: the colour
// a control lies on is its parent's only where no earlier sibling is beneath.
TEST_F(PaintTest, FillsLeftOutChangeNoPixel) {
  struct TProbe {
    TPoint At;
    TColor Expect;
  };
  struct TCase {
    const char* Name;
    std::function<void()> Build;
    std::vector<TProbe> Probes;
  } Cases[] = {
      {"a panel of the parent's colour over an earlier image still paints over it",
       [&] {
         SolidImage(Form, TRect::Bounds(10, 10, 100, 100), clRed);
         Panel(Form, TRect::Bounds(60, 60, 100, 100), clBlue);
       },
       {{{20, 20}, clRed}, {{70, 70}, clBlue}, {{150, 150}, clBlue}}},
      {"a panel of the parent's colour holding a panel of another",
       [&] {
         TPanel* P = Panel(Form, TRect::Bounds(10, 10, 200, 200), clBlue);
         Panel(P, TRect::Bounds(20, 20, 50, 50), clLime);
       },
       {{{15, 15}, clBlue}, {{35, 35}, clLime}, {{100, 100}, clBlue}, {{250, 250}, clBlue}}},
      {"a panel covered by its child and a later sibling",
       [&] {
         TPanel* P = Panel(Form, TRect::Bounds(10, 10, 200, 200), RGB(255, 255, 0));
         Panel(P, TRect::Bounds(0, 0, 200, 100), clLime);
         Panel(Form, TRect::Bounds(10, 110, 200, 100), clRed);
       },
       {{{15, 15}, clLime}, {{15, 109}, clLime}, {{15, 110}, clRed}, {{209, 209}, clRed}, {{211, 211}, clBlue}}},
      {"a solid image under a strip keeps its upper part",
       [&] {
         TPanel* LTile = Panel(Form, TRect::Bounds(0, 0, 250, 250), clBlack);
         LTile->SetBorderWidth(5);
         TImage* I = SolidImage(LTile, TRect::Bounds(5, 5, 240, 240), clGray);
         I->SetAlign(TAlign::alClient);
         Panel(LTile, TRect::Bounds(5, 165, 240, 80), clBlack);
       },
       {{{2, 2}, clBlack}, {{100, 100}, clGray}, {{100, 164}, clGray}, {{100, 165}, clBlack}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    while (Form->ComponentCount() > 0) delete Form->Components(Form->ComponentCount() - 1);
    C.Build();
    Form->Show();
    Form->PaintAll();
    for (const TProbe& P : C.Probes) EXPECT_EQ(Pixel(P.At.X, P.At.Y), Opaque(P.Expect)) << P.At.X << "," << P.At.Y;
    // Damage in pieces paints what a whole repaint paints.
    std::vector<std::uint32_t> LWhole = Frame();
    Form->AddDamage(TRect::Bounds(0, 0, 400, 300));
    for (int X = 0; X < 400; X += 37) Form->AddDamage(TRect::Bounds(X, 0, 19, 300));
    Form->FlushPaint();
    EXPECT_EQ(Frame(), LWhole);
  }
}

TEST_F(PaintTest, AWholeFillMakesNoBitmapAndKeepsTheSizeOfFirstUse) {
  TImage* I = SolidImage(Form, TRect::Bounds(10, 10, 40, 30), clRed);
  auto* B = dynamic_cast<TBitmap*>(I->Picture().Graphic());
  ASSERT_NE(B, nullptr);
  EXPECT_FALSE(B->HasPixels());
  EXPECT_EQ(B->Solid(), std::optional<TColor>(clRed));
  // The image grows; the bitmap keeps its size and clips the next fill.
  I->SetBounds(10, 10, 80, 60);
  I->Canvas().Brush().Color = clLime;
  I->Canvas().FillRect({0, 0, 80, 60});
  EXPECT_FALSE(B->HasPixels());
  EXPECT_EQ(B->Width(), 40);
  Form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(Pixel(10, 10), Opaque(clLime));
  EXPECT_EQ(Pixel(49, 39), Opaque(clLime));
  EXPECT_EQ(Pixel(50, 39), Opaque(clBlue));
  EXPECT_EQ(Pixel(49, 40), Opaque(clBlue));
  // A partial fill gives it pixels: the old colour stays around the new one.
  I->Canvas().Brush().Color = clRed;
  I->Canvas().FillRect({0, 0, 10, 10});
  EXPECT_TRUE(B->HasPixels());
  Application->ProcessMessages();
  EXPECT_EQ(Pixel(15, 15), Opaque(clRed));
  EXPECT_EQ(Pixel(25, 25), Opaque(clLime));
}

TEST_F(PaintTest, AHiddenFormKeepsNoFrameAndIsPaintedWholeWhenShownAgain) {
  Panel(Form, TRect::Bounds(10, 10, 50, 50), clRed);
  Form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(Frame().size(), 400u * 300u);
  Form->Hide();
  EXPECT_TRUE(Frame().empty());
  Form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(Pixel(20, 20), Opaque(clRed));
  EXPECT_EQ(Pixel(300, 200), Opaque(clBlue));
  EXPECT_EQ(Display->Window(Form->Window())->LastPresent, std::vector<TRect>{Form->ClientRect()});
}

// A scroll moves the pixels it keeps and repaints only the strip that came
// into view, the bar, and what lies above the box; the frame is the one a
// whole repaint gives.
TEST_F(PaintTest, ScrollingMovesPixelsAndRepaintsOnlyWhatCameIntoView) {
  auto* S = Add<TScrollBox>(Form, TRect::Bounds(0, 0, 400, 250), RGB(0, 0, 128));
  S->VertScrollBar().Visible = false;
  for (int K = 0; K < 8; ++K)
    Panel(S, TRect::Bounds(10 + K * 120, 10, 100, 200), RGB(40 * K, 255 - 30 * K, 128));
  TPanel* LAbove = Panel(Form, TRect::Bounds(50, 200, 150, 30), RGB(128, 0, 0));  // painted over the box
  Panel(LAbove, TRect::Bounds(10, 5, 20, 20), clLime);
  Form->Show();
  Application->ProcessMessages();
  ASSERT_GT(S->HorzScrollBar().MaxPosition(), 300);
  struct TStep {
    int Position, Exposed;  // the strip that comes into view, in pixels wide
  } Steps[] = {{100, 100}, {130, 30}, {30, 100}, {400, 370}};
  for (const TStep& T : Steps) {
    SCOPED_TRACE(T.Position);
    S->SetHorzPosition(T.Position);
    long long LArea = 0;
    for (const TRect& R : Form->Damage()) LArea += (long long)R.Width() * R.Height();
    const TRect LBar = S->HorzBarRect();
    // The strip, the bar and the panel above the box, where it was and where it went.
    EXPECT_LE(LArea, (long long)T.Exposed * S->ClientHeight() + (long long)LBar.Width() * LBar.Height() +
                         2LL * LAbove->Width() * LAbove->Height());
    Application->ProcessMessages();
    std::vector<std::uint32_t> LScrolled = Frame();
    Form->PaintAll();
    EXPECT_EQ(LScrolled, Frame());
  }
  EXPECT_EQ(Pixel(55, 215), Opaque(RGB(128, 0, 0)));
  EXPECT_EQ(Pixel(65, 215), Opaque(clLime));
}
