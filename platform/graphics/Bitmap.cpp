/*
 * Keeps a bitmap as a bare size, and perhaps one colour, until its pixels are needed. Surface()
 * makes the image on its first call, paints the remembered colour into it and stores it, after
 * which Solid() reports nothing. The canvas refers back to the bitmap: a fill of the whole arrives
 * through SetSolid(), while other drawing asks for Surface().
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <string>

#include "platform/core/Exception.h"
#include "platform/graphics/CairoColor.h"
#include "platform/graphics/Canvas.h"

// Negative sizes become 0. The product is taken in long long because the sides alone do not bound
// it: 8192 x 8192 is exactly the 67108864 pixels allowed, while 16384 x 16384 passes the side test
// and fails here.
TBitmap::TBitmap(int AWidth, int AHeight) : FWidth(std::max(AWidth, 0)), FHeight(std::max(AHeight, 0)) {
  // Checked where it is made, so that a bitmap that cannot or should not exist fails here.
  if (FWidth > MaxBitmapSide || FHeight > MaxBitmapSide || (long long)FWidth * FHeight > MaxBitmapPixels)
    throw EGraphicError("Cannot create a bitmap of " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                        ": larger than " + std::to_string(MaxBitmapSide) + " pixels a side or " +
                        std::to_string(MaxBitmapPixels) + " pixels in all");
}

TBitmap::~TBitmap() = default;

cairo_surface_t* TBitmap::Surface() const {
  if (FSurface) return FSurface;
  // Cairo documents new image surfaces as zero-filled: transparent black.
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FWidth, FHeight);
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    std::string LWhy = cairo_status_to_string(cairo_surface_status(S));
    cairo_surface_destroy(S);
    throw EGraphicError("Cannot create a bitmap of " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                        ": " + LWhy);
  }
  if (FSolid) {
    cairo_t* Cr = cairo_create(S);
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    CairoSetColor(Cr, *FSolid);
    cairo_paint(Cr);
    cairo_destroy(Cr);
    cairo_surface_flush(S);
  }
  // The first call fills the cache although the method is const. SetSurface takes ownership, so S
  // is not destroyed here.
  const_cast<TBitmap*>(this)->SetSurface(S);
  return FSurface;
}

void TBitmap::SetSolid(TColor APlain) { FSolid = APlain; }

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
  return *FCanvas;
}

void TBitmap::Changed() { cairo_surface_mark_dirty(Surface()); }
