/*
 * Scrolls a container's children by shifting them as a whole, leaving their bounds alone: the two
 * positions are handed out negated as the child offset. After each arrangement UpdateScrollBars
 * works out from the children's extent which bars show, and clamps the positions. Track clicks,
 * thumb drags, the wheel and ScrollInView all go through the two position setters, which clamp
 * again and have the form move the content. The bars are painted over the children, their thumbs
 * computed afresh from range, page and position.
 */
#include "platform/controls/ScrollBox.h"

#include <algorithm>
#include <cmath>

#include "platform/controls/Form.h"
#include "platform/graphics/Canvas.h"

namespace {
// Blends each channel on its own: T of 0 gives A and 1 gives B, so 100 towards 200 at 0.4 gives
// 140.
TColor Mix(TColor A, TColor B, double T) {
  auto L = [&](int X, int Y) { return static_cast<std::uint8_t>(std::lround(X + (Y - X) * T)); };
  return RGB(L(GetRValue(A), GetRValue(B)), L(GetGValue(A), GetGValue(B)), L(GetBValue(A), GetBValue(B)));
}
constexpr int MinThumb = 24;
constexpr int WheelStep = 100;  // pixels per notch
}  // namespace

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 185;
  FHeight = 41;
}

TRect TScrollBox::ClientRect() const {
  // Depends on the Shown flags, so UpdateScrollBars must set them before it reads the new area.
  // The lower limit of 0 covers a box smaller than a bar.
  return {0, 0, std::max(0, FWidth - (FVert.Shown ? BarSize : 0)), std::max(0, FHeight - (FHorz.Shown ? BarSize : 0))};
}

void TScrollBox::ChildBoundsChanged(TControl*) { RequestArrange(); }

void TScrollBox::ArrangeChildren() {
  // Anchored children are placed first, so their new bounds count in the range.
  TWinControl::ArrangeChildren();
  UpdateScrollBars();
}

void TScrollBox::UpdateScrollBars() {
  // Measured during loading, the children could be incomplete and the position clamped too low.
  if (Loading()) return;
  TRect LOld = ClientRect();
  int LRight = 0, LBottom = 0;
  for (TControl* C : FControls) {
    // Aligned children take their size from the client area; counting them would make the range
    // depend on the page.
    if (!C->Visible() || C->Align() != TAlign::alNone) continue;
    LRight = std::max(LRight, C->Left() + C->Width());
    LBottom = std::max(LBottom, C->Top() + C->Height());
  }
  FHorz.Range = LRight;
  FVert.Range = LBottom;
  // Showing one bar takes room from the other direction.
  bool LH = FHorz.Visible && LRight > FWidth;
  bool LV = FVert.Visible && LBottom > FHeight - (LH ? BarSize : 0);
  // A box of 200 by 100 with children reaching 190 by 150 needs no horizontal bar at first, but
  // the vertical one leaves 183 pixels, and 190 no longer fits. No further check is needed, as the
  // vertical bar already shows.
  if (!LH && LV) LH = FHorz.Visible && LRight > FWidth - BarSize;
  FHorz.Shown = LH;
  FVert.Shown = LV;
  TRect LClient = ClientRect();
  FHorz.Page = LClient.Width();
  FVert.Page = LClient.Height();
  // A hidden bar forces its position to 0, so content that fits again returns to the origin.
  int LHPos = std::clamp(FHorz.Position, 0, FHorz.Shown ? FHorz.MaxPosition() : 0);
  int LVPos = std::clamp(FVert.Position, 0, FVert.Shown ? FVert.MaxPosition() : 0);
  if (LHPos != FHorz.Position || LVPos != FVert.Position) {
    FHorz.Position = LHPos;
    FVert.Position = LVPos;
    Invalidate();
  }
  Invalidate();
  // Aligned and anchored children depend on the client area, so they are placed a second time. The
  // inherited version is called because the override would come straight back here.
  if (!(LClient == LOld)) {
    // The client area changed without the box itself changing size.
    TWinControl::ArrangeChildren();
    // Only marks the resize; UpdateLayout calls the handler once arranging has settled.
    if (FResizedOnce) {
      FResizePending = true;
      RequestLayout();
    }
  }
}

void TScrollBox::SetHorzPosition(int APosition) {
  int P = std::clamp(APosition, 0, FHorz.Shown ? FHorz.MaxPosition() : 0);
  if (P == FHorz.Position) return;
  const int LOld = FHorz.Position;
  FHorz.Position = P;
  // Content moves against the position: scrolling from 10 to 40 passes -30.
  Scrolled(LOld - P, 0);
}

void TScrollBox::SetVertPosition(int APosition) {
  int P = std::clamp(APosition, 0, FVert.Shown ? FVert.MaxPosition() : 0);
  if (P == FVert.Position) return;
  const int LOld = FVert.Position;
  FVert.Position = P;
  Scrolled(0, LOld - P);
}

void TScrollBox::ScrollInView(TControl* AControl) {
  // Where the control stands among the children, unscrolled.
  TRect R = AControl->BoundsRect();
  const TControl* C = AControl;
  // Adds each parent's place and child offset, so a control inside a nested scroll box is taken
  // where it now stands. The walk stops at a direct child of this box; a control that is not
  // inside it is ignored.
  for (; C->Parent() && C->Parent() != this; C = C->Parent()) {
    const TWinControl* P = C->Parent();
    const TPoint LOff = P->ChildOffset();
    R = R.Offset(P->Left() + LOff.X, P->Top() + LOff.Y);
  }
  if (C->Parent() != this) return;
  // The least move that shows it whole; one too big for the page keeps a
  // place where its start is seen.
  auto LPlace = [](int APosition, int APage, int ALow, int AHigh) {
    // With position 50 and page 100, a control at 140 to 170 gives 70, one at 20 to 40 gives 20,
    // and one at 60 to 90 leaves 50.
    if (AHigh - ALow > APage) return ALow >= APosition && ALow < APosition + APage ? APosition : ALow;
    if (ALow < APosition) return ALow;
    return AHigh > APosition + APage ? AHigh - APage : APosition;
  };
  const TRect LClient = ClientRect();
  SetHorzPosition(LPlace(FHorz.Position, LClient.Width(), R.Left, R.Right));
  SetVertPosition(LPlace(FVert.Position, LClient.Height(), R.Top, R.Bottom));
}

// The content keeps its pixels and moves; the bars are repainted.
void TScrollBox::Scrolled(int DX, int DY) {
  TForm* LForm = Showing() ? GetParentForm() : nullptr;
  // The position is already stored, so a box that is not showing needs no more work.
  if (!LForm) return;
  LForm->ScrollControl(this, DX, DY);
  InvalidateRect(HorzBarRect());
  InvalidateRect(VertBarRect());
}

void TScrollBox::ScrollBy(int ADeltaX, int ADeltaY) {
  SetHorzPosition(FHorz.Position + ADeltaX);
  SetVertPosition(FVert.Position + ADeltaY);
}

TRect TScrollBox::HorzBarRect() const {
  if (!FHorz.Shown) return {};
  return {0, FHeight - BarSize, FWidth - (FVert.Shown ? BarSize : 0), FHeight};
}

TRect TScrollBox::VertBarRect() const {
  if (!FVert.Shown) return {};
  return {FWidth - BarSize, 0, FWidth, FHeight - (FHorz.Shown ? BarSize : 0)};
}

namespace {
// Thumb place along a track of ALen pixels.
std::pair<int, int> Thumb(const TControlScrollBar& B, int ALen) {
  // Content that fits gets a thumb as long as the track.
  if (B.Range <= 0 || B.Page >= B.Range) return {0, ALen};
  // The product is taken in 64 bits, since track length times page could overflow an int.
  int LSize = std::max(MinThumb, static_cast<int>(static_cast<long long>(ALen) * B.Page / B.Range));
  LSize = std::min(LSize, ALen);
  int LMax = B.MaxPosition();
  // Scales over the free travel, so the thumb touches the end exactly at the last position, even
  // when MinThumb enlarged it. Track 200, page 200 and range 1000 give a thumb of 40; position 400
  // of 800 puts it at 80.
  int LPos = LMax > 0 ? static_cast<int>(static_cast<long long>(ALen - LSize) * B.Position / LMax) : 0;
  return {LPos, LSize};
}
}  // namespace

TRect TScrollBox::HorzThumbRect() const {
  TRect R = HorzBarRect();
  if (R.IsEmpty()) return {};
  auto [P, S] = Thumb(FHorz, R.Width());
  return {R.Left + P, R.Top + 3, R.Left + P + S, R.Bottom - 3};
}

TRect TScrollBox::VertThumbRect() const {
  TRect R = VertBarRect();
  if (R.IsEmpty()) return {};
  auto [P, S] = Thumb(FVert, R.Height());
  return {R.Left + 3, R.Top + P, R.Right - 3, R.Top + P + S};
}

void TScrollBox::Paint(TCanvas& ACanvas) { ACanvas.FillBackgroundRGB({0, 0, FWidth, FHeight}, PaintColor()); }

// Reports the same rectangle and colour that Paint fills; change both together.
bool TScrollBox::BackgroundFill(TRect& ARect, TColor& AColor) const {
  ARect = {0, 0, FWidth, FHeight};
  AColor = PaintColor();
  return true;
}

void TScrollBox::PaintOverlay(TCanvas& ACanvas) {
  TColor LBack = PaintColor();
  // A channel average below 128 counts as dark; the bars then blend towards white, otherwise
  // towards black, to stand out.
  bool LDark = GetRValue(LBack) + GetGValue(LBack) + GetBValue(LBack) < 3 * 128;
  TColor LTrack = Mix(LBack, LDark ? clWhite : clBlack, 0.08);
  TColor LThumb = Mix(LBack, LDark ? clWhite : clBlack, FDragging ? 0.55 : 0.4);
  if (FHorz.Shown) {
    ACanvas.FillRectRGB(HorzBarRect(), LTrack);
    ACanvas.FillRectRGB(HorzThumbRect(), LThumb);
  }
  if (FVert.Shown) {
    ACanvas.FillRectRGB(VertBarRect(), LTrack);
    ACanvas.FillRectRGB(VertThumbRect(), LThumb);
  }
  if (FHorz.Shown && FVert.Shown) ACanvas.FillRectRGB({FWidth - BarSize, FHeight - BarSize, FWidth, FHeight}, LTrack);
}

bool TScrollBox::OnBar(TPoint ALocal) const {
  return HorzBarRect().Contains(ALocal) || VertBarRect().Contains(ALocal);
}

void TScrollBox::MouseDown(TMouseButton AButton, TShiftState, int X, int Y) {
  if (AButton != TMouseButton::mbLeft) return;
  TPoint P{X, Y};
  if (HorzBarRect().Contains(P)) {
    TRect T = HorzThumbRect();
    if (T.Contains(P)) {
      FDragging = 1;
      // MouseMove works from this starting point, not from the last move, so rounding does not add
      // up over a drag.
      FDragStart = X;
      FDragStartPos = FHorz.Position;
      Invalidate();
    } else {
      SetHorzPosition(FHorz.Position + (X < T.Left ? -FHorz.Page : FHorz.Page));
    }
  } else if (VertBarRect().Contains(P)) {
    TRect T = VertThumbRect();
    if (T.Contains(P)) {
      FDragging = 2;
      FDragStart = Y;
      FDragStartPos = FVert.Position;
      Invalidate();
    } else {
      SetVertPosition(FVert.Position + (Y < T.Top ? -FVert.Page : FVert.Page));
    }
  }
}

void TScrollBox::MouseMove(TShiftState, int X, int Y) {
  if (FDragging == 1) {
    // Reverses the thumb calculation: with 160 pixels of free travel and a last position of 800,
    // dragging 10 pixels scrolls by 50. A thumb that fills the track leaves nothing to divide by.
    int LTrack = HorzBarRect().Width() - HorzThumbRect().Width();
    if (LTrack > 0)
      SetHorzPosition(FDragStartPos +
                      static_cast<int>(static_cast<long long>(X - FDragStart) * FHorz.MaxPosition() / LTrack));
  } else if (FDragging == 2) {
    int LTrack = VertBarRect().Height() - VertThumbRect().Height();
    if (LTrack > 0)
      SetVertPosition(FDragStartPos +
                      static_cast<int>(static_cast<long long>(Y - FDragStart) * FVert.MaxPosition() / LTrack));
  }
}

void TScrollBox::MouseUp(TMouseButton, TShiftState, int, int) {
  if (FDragging) {
    FDragging = 0;
    Invalidate();
  }
}

bool TScrollBox::MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint) {
  // With no vertical bar, every wheel turn scrolls sideways.
  bool LSideways = (AShift & ssShift) || !FVert.Shown;
  int DX = static_cast<int>(std::lround(ADeltaX * WheelStep));
  // Negated so that a positive delta scrolls towards the top: one notch gives -100.
  int DY = static_cast<int>(std::lround(-ADeltaY * WheelStep));
  if (LSideways) {
    DX += DY;
    DY = 0;
  }
  if (!FHorz.Shown) DX = 0;
  if (!FVert.Shown) DY = 0;
  // False means no shown bar could use the turn. At the end of the range the result is still true,
  // although the position stays put.
  if (DX == 0 && DY == 0) return false;
  ScrollBy(DX, DY);
  return true;
}
