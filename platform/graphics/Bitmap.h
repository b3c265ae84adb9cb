#pragma once
#include <memory>
#include <optional>

#include "platform/graphics/Graphic.h"

class TCanvas;

// The largest bitmap made: a side of MaxBitmapSide pixels, MaxBitmapPixels
// in all (256 MB of pixels).
constexpr int MaxBitmapSide = 16384;
constexpr long long MaxBitmapPixels = 64LL * 1024 * 1024;
// A bitmap with its own canvas; transparent black when created. While
// nothing but whole fills has been drawn it is only a colour, and gets its
// pixels when something asks for them.
// Throws EGraphicError beyond the limits above.
class TBitmap : public TGraphic {
  QUENLO_CLASS(TBitmap)
public:
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;
  TCanvas& Canvas();
  // Marks the pixels changed after drawing straight into the surface.
  void Changed();

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  bool Empty() const override { return false; }
  cairo_surface_t* Surface() const override;
  // The colour of the whole bitmap while it has no pixels of its own.
  std::optional<TColor> Solid() const override { return FSurface ? std::nullopt : FSolid; }
  void SetSolid(TColor APlain) override;
  TBitmap* AsBitmap() override { return this; }
  const TBitmap* AsBitmap() const override { return this; }

private:
  int FWidth, FHeight;
  std::optional<TColor> FSolid;
  std::unique_ptr<TCanvas> FCanvas;
};
