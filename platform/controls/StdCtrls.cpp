/*
 * Draws a caption and, while automatic sizing is on, keeps the control's bounds equal to the
 * measured text. Font, caption and sizing changes all lead to AdjustSize.
 */
#include "platform/controls/StdCtrls.h"

#include "platform/controls/WinControl.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextEngine.h"

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
  FParentColor = true;
  FWidth = 65;
  FHeight = 17;
}

void TLabel::SetAutoSize(bool A) {
  if (A == FAutoSize) return;
  FAutoSize = A;
  AdjustSize();
}

void TLabel::Loaded() {
  TControl::Loaded();
  // Catches up on the measuring that AdjustSize skipped during loading.
  AdjustSize();
}

void TLabel::FontChanged() {
  AdjustSize();
  Invalidate();
}

void TLabel::AdjustSize() {
  // A layout sets font and caption one property at a time: measure once it has loaded.
  if (!FAutoSize || Loading()) return;
  TSize L = TextEngine::MeasureText(FFont, FCaption);
  SetBounds(FLeft, FTop, L.cx, L.cy);
}

void TLabel::Paint(TCanvas& ACanvas) {
  if (FCaption.empty()) return;
  // The label fills no background, so its text colour is chosen against the parent's.
  TColor LBack = FParent ? FParent->PaintColor() : PaintColor();
  ACanvas.TextOutRGB(0, 0, FCaption, FFont, PaintFontColor(LBack));
}
