/*
 * Draws on a Cairo context made at once from a surface, or on first use from a picture. Cr() is
 * the dividing line: calling it gives the picture its pixels, so a method that can leave a bitmap
 * as a mere colour has to decide that first. The drawing methods put back the antialiasing, fill
 * rule or operator they change. SetBackdrop affects FillBackgroundRGB alone and holds until it is
 * replaced.
 */
#include "platform/graphics/Canvas.h"

#include <cmath>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/TextEngine.h"

TCanvas::TCanvas(cairo_surface_t* ATarget) : FCr(cairo_create(ATarget)) {}

// Only a pointer is kept and no context is made yet, so the picture must outlive its canvas.
TCanvas::TCanvas(TGraphic& ATarget) : FTarget(&ATarget) {}

TCanvas::~TCanvas() {
  if (FCr) cairo_destroy(FCr);
}

// For a picture's canvas the first call asks the target for its surface, which makes a bitmap
// create its pixels. From then on whole fills are painted like other drawing.
cairo_t* TCanvas::Cr() const {
  if (!FCr) FCr = cairo_create(FTarget->Surface());
  return FCr;
}

// R can be compared with the bitmap's own bounds because no shift or clip can be in force yet:
// Translate and ClipRect go through Cr(), which would have given the bitmap pixels.
bool TCanvas::FillsWholeBitmap(const TRect& R) const {
  return FTarget && !FTarget->HasPixels() && R.Contains(TRect{0, 0, FTarget->Width(), FTarget->Height()});
}

// Cairo's state and FOrigin are saved together, so that Origin() still agrees with the context's
// translation after Restore().
void TCanvas::Save() {
  cairo_save(Cr());
  FOriginStack.push_back(FOrigin);
}

void TCanvas::Restore() {
  // An unmatched cairo_restore would put the context into a permanent error state.
  if (FOriginStack.empty()) return;
  cairo_restore(Cr());
  FOrigin = FOriginStack.back();
  FOriginStack.pop_back();
}

void TCanvas::Translate(int DX, int DY) {
  // Leaving before Cr() lets a bitmap stay a plain colour after a shift by nothing.
  if (DX == 0 && DY == 0) return;
  cairo_translate(Cr(), DX, DY);
  FOrigin.X += DX;
  FOrigin.Y += DY;
}

void TCanvas::ClipRect(const TRect& R) {
  // Whole pixels at any scale, so that neighbouring controls meet without a blended seam.
  const cairo_antialias_t LOld = cairo_get_antialias(Cr());
  cairo_set_antialias(Cr(), CAIRO_ANTIALIAS_NONE);
  cairo_new_path(Cr());
  // An empty R has to clip everything away, which a rectangle of no size does.
  if (R.IsEmpty())
    cairo_rectangle(Cr(), 0, 0, 0, 0);
  else
    cairo_rectangle(Cr(), R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(Cr());
  cairo_set_antialias(Cr(), LOld);
}

// Rounds outwards so that partly covered pixels count: an extent from 0.4 to 10.2 becomes 0 to 11.
TRect TCanvas::ClipBounds() const {
  double X1, Y1, X2, Y2;
  cairo_clip_extents(Cr(), &X1, &Y1, &X2, &Y2);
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
  // This test must come before the first Cr(), which would create the pixels that it avoids.
  if (FillsWholeBitmap(R)) {
    FTarget->SetSolid(APlain);
    return;
  }
  cairo_antialias_t LOld = cairo_get_antialias(Cr());
  cairo_set_antialias(Cr(), CAIRO_ANTIALIAS_NONE);
  CairoSetColor(Cr(), APlain);
  cairo_new_path(Cr());
  cairo_rectangle(Cr(), R.Left, R.Top, R.Width(), R.Height());
  cairo_fill(Cr());
  cairo_set_antialias(Cr(), LOld);
}

void TCanvas::SetBackdrop(std::optional<TColor> ABeneath, std::vector<TRect> ACovered) {
  FBeneath = ABeneath;
  FCovered = std::move(ACovered);
}

// Subtracts the covered rectangles from R and fills what is left as one path. For R from (0,0) to
// (100,50) with (20,10) to (60,40) covered, four rectangles remain: a band above, one on each side
// and a band below. If the covers take up the whole of R, nothing is drawn.
void TCanvas::FillBackgroundRGB(const TRect& R, TColor APlain) {
  if (R.IsEmpty() || (FBeneath && *FBeneath == APlain)) return;
  if (FCovered.empty()) {
    FillRectRGB(R, APlain);
    return;
  }
  cairo_rectangle_int_t LWhole{R.Left, R.Top, R.Width(), R.Height()};
  cairo_region_t* LRegion = cairo_region_create_rectangle(&LWhole);
  for (const TRect& C : FCovered) {
    cairo_rectangle_int_t LCover{C.Left, C.Top, C.Width(), C.Height()};
    if (!C.IsEmpty()) cairo_region_subtract_rectangle(LRegion, &LCover);
  }
  const int N = cairo_region_num_rectangles(LRegion);
  if (N > 0) {
    cairo_t* C = Cr();
    cairo_antialias_t LOld = cairo_get_antialias(C);
    cairo_set_antialias(C, CAIRO_ANTIALIAS_NONE);
    CairoSetColor(C, APlain);
    cairo_new_path(C);
    for (int I = 0; I < N; ++I) {
      cairo_rectangle_int_t B;
      cairo_region_get_rectangle(LRegion, I, &B);
      cairo_rectangle(C, B.x, B.y, B.width, B.height);
    }
    cairo_fill(C);
    cairo_set_antialias(C, LOld);
  }
  cairo_region_destroy(LRegion);
}

void TCanvas::FrameRectRGB(const TRect& R, TColor APlain, int AWidth) {
  if (R.IsEmpty() || AWidth <= 0) return;
  cairo_antialias_t LOld = cairo_get_antialias(Cr());
  cairo_fill_rule_t LOldRule = cairo_get_fill_rule(Cr());
  cairo_set_antialias(Cr(), CAIRO_ANTIALIAS_NONE);
  // With the even-odd rule the area inside both rectangles stays unpainted, which leaves a frame.
  // A 10 x 10 rectangle with width 4 keeps a 2 x 2 hole; with width 5 the inner rectangle is empty
  // and the whole is filled.
  cairo_set_fill_rule(Cr(), CAIRO_FILL_RULE_EVEN_ODD);
  CairoSetColor(Cr(), APlain);
  cairo_new_path(Cr());
  cairo_rectangle(Cr(), R.Left, R.Top, R.Width(), R.Height());
  TRect LInner{R.Left + AWidth, R.Top + AWidth, R.Right - AWidth, R.Bottom - AWidth};
  if (!LInner.IsEmpty()) cairo_rectangle(Cr(), LInner.Left, LInner.Top, LInner.Width(), LInner.Height());
  cairo_fill(Cr());
  cairo_set_fill_rule(Cr(), LOldRule);
  cairo_set_antialias(Cr(), LOld);
}

void TCanvas::Draw(int X, int Y, const TGraphic& AGraphic) {
  if (AGraphic.Empty() || AGraphic.Width() <= 0 || AGraphic.Height() <= 0) return;
  if (const std::optional<TColor> LSolid = AGraphic.Solid()) {
    FillRectRGB(TRect::Bounds(X, Y, AGraphic.Width(), AGraphic.Height()), *LSolid);
    return;
  }
  // A horizontal step of one unit gives the device scale in LSX. A non-zero LSY means the axes are
  // turned, and then no scaled surface is asked for.
  double LSX = 1, LSY = 0;
  cairo_user_to_device_distance(Cr(), &LSX, &LSY);
  // A picture kept as a drawing is drawn for the device's pixels, placed on
  // the nearest whole device pixel.
  if (cairo_surface_t* LScaled = LSY == 0 ? AGraphic.SurfaceAt(LSX) : nullptr) {
    double DX = X, DY = Y;
    cairo_user_to_device(Cr(), &DX, &DY);
    DX = std::round(DX);
    DY = std::round(DY);
    cairo_save(Cr());
    // LScaled already has the device's size, so under the old matrix it would be scaled a second
    // time. The position was converted above, while that matrix still applied.
    cairo_identity_matrix(Cr());
    cairo_set_operator(Cr(), CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(Cr(), LScaled, DX, DY);
    cairo_new_path(Cr());
    cairo_rectangle(Cr(), DX, DY, cairo_image_surface_get_width(LScaled), cairo_image_surface_get_height(LScaled));
    cairo_fill(Cr());
    cairo_restore(Cr());
    return;
  }
  cairo_operator_t LOld = cairo_get_operator(Cr());
  cairo_set_operator(Cr(), CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(Cr(), AGraphic.Surface(), X, Y);
  // At a whole scale each picture pixel becomes a block of device pixels, never a blur.
  if (LSX > 1 && LSY == 0 && LSX == std::round(LSX)) cairo_pattern_set_filter(cairo_get_source(Cr()), CAIRO_FILTER_NEAREST);
  cairo_new_path(Cr());
  cairo_rectangle(Cr(), X, Y, AGraphic.Width(), AGraphic.Height());
  cairo_fill(Cr());
  // Drop the source so the canvas keeps no reference to the picture.
  cairo_set_source_rgb(Cr(), 0, 0, 0);
  cairo_set_operator(Cr(), LOld);
}

void TCanvas::TextOutRGB(int X, int Y, const std::string& AText, const TFont& AFont, TColor APlain) {
  if (AText.empty()) return;
  TextEngine::DrawText(Cr(), X, Y, AFont, APlain, AText);
}

// Replacing the source lets go of whatever was set last, and the flush completes pending drawing
// before others read the surface.
void TCanvas::Refresh() {
  if (!FCr) return;  // nothing drawn but a colour
  cairo_new_path(Cr());
  cairo_set_source_rgb(Cr(), 0, 0, 0);
  cairo_surface_flush(cairo_get_target(Cr()));
}
