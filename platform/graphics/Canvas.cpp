#include "platform/graphics/Canvas.h"

#include <cmath>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/TextEngine.h"

void CairoSetColor(cairo_t* ACr, TColor APlain) {
  cairo_set_source_rgb(ACr, GetRValue(APlain) / 255.0, GetGValue(APlain) / 255.0, GetBValue(APlain) / 255.0);
}

TCanvas::TCanvas(cairo_surface_t* ATarget) : FCr(cairo_create(ATarget)) {}

TCanvas::~TCanvas() { cairo_destroy(FCr); }

void TCanvas::Save() {
  cairo_save(FCr);
  FOriginStack.push_back(FOrigin);
}

void TCanvas::Restore() {
  // An unmatched cairo_restore would put the context into a permanent error state.
  if (FOriginStack.empty()) return;
  cairo_restore(FCr);
  FOrigin = FOriginStack.back();
  FOriginStack.pop_back();
}

void TCanvas::Translate(int DX, int DY) {
  if (DX == 0 && DY == 0) return;
  cairo_translate(FCr, DX, DY);
  FOrigin.X += DX;
  FOrigin.Y += DY;
}

void TCanvas::ClipRect(const TRect& R) {
  cairo_new_path(FCr);
  if (R.IsEmpty())
    cairo_rectangle(FCr, 0, 0, 0, 0);
  else
    cairo_rectangle(FCr, R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(FCr);
}

TRect TCanvas::ClipBounds() const {
  double X1, Y1, X2, Y2;
  cairo_clip_extents(FCr, &X1, &Y1, &X2, &Y2);
  TRect L{int(std::floor(X1)), int(std::floor(Y1)), int(std::ceil(X2)), int(std::ceil(Y2))};
  if (L.IsEmpty()) return {};
  return L;
}

void TCanvas::FillRect(const TRect& R) {
  if (FBrush.Style == TBrushStyle::bsClear) return;
  FillRectRGB(R, ColorToRGB(FBrush.Color));
}

void TCanvas::FillRectRGB(const TRect& R, TColor APlain) {
  if (R.IsEmpty()) return;
  cairo_antialias_t LOld = cairo_get_antialias(FCr);
  cairo_set_antialias(FCr, CAIRO_ANTIALIAS_NONE);
  CairoSetColor(FCr, APlain);
  cairo_new_path(FCr);
  cairo_rectangle(FCr, R.Left, R.Top, R.Width(), R.Height());
  cairo_fill(FCr);
  cairo_set_antialias(FCr, LOld);
}

void TCanvas::FrameRectRGB(const TRect& R, TColor APlain, int AWidth) {
  if (R.IsEmpty() || AWidth <= 0) return;
  cairo_antialias_t LOld = cairo_get_antialias(FCr);
  cairo_fill_rule_t LOldRule = cairo_get_fill_rule(FCr);
  cairo_set_antialias(FCr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_EVEN_ODD);
  CairoSetColor(FCr, APlain);
  cairo_new_path(FCr);
  cairo_rectangle(FCr, R.Left, R.Top, R.Width(), R.Height());
  TRect LInner{R.Left + AWidth, R.Top + AWidth, R.Right - AWidth, R.Bottom - AWidth};
  if (!LInner.IsEmpty()) cairo_rectangle(FCr, LInner.Left, LInner.Top, LInner.Width(), LInner.Height());
  cairo_fill(FCr);
  cairo_set_fill_rule(FCr, LOldRule);
  cairo_set_antialias(FCr, LOld);
}

void TCanvas::Draw(int X, int Y, const TGraphic& AGraphic) {
  if (AGraphic.Empty() || AGraphic.Width() <= 0 || AGraphic.Height() <= 0) return;
  cairo_operator_t LOld = cairo_get_operator(FCr);
  cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(FCr, AGraphic.Surface(), X, Y);
  cairo_new_path(FCr);
  cairo_rectangle(FCr, X, Y, AGraphic.Width(), AGraphic.Height());
  cairo_fill(FCr);
  // Drop the source so the canvas keeps no reference to the picture.
  cairo_set_source_rgb(FCr, 0, 0, 0);
  cairo_set_operator(FCr, LOld);
}

void TCanvas::TextOutRGB(int X, int Y, const std::string& AText, const TFont& AFont, TColor APlain) {
  if (AText.empty()) return;
  TextEngine::DrawText(FCr, X, Y, AFont, APlain, AText);
}

void TCanvas::Refresh() {
  cairo_new_path(FCr);
  cairo_set_source_rgb(FCr, 0, 0, 0);
  cairo_surface_flush(cairo_get_target(FCr));
}
