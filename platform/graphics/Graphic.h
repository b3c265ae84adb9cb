#pragma once
#include <cairo.h>

#include <optional>

#include "platform/core/Color.h"
#include "platform/core/Object.h"

class TBitmap;

// A picture that can draw itself; the surface is premultiplied ARGB32.
class TGraphic : public TObject {
  QUENLO_CLASS(TGraphic)
public:
  ~TGraphic() override;
  virtual int Width() const;
  virtual int Height() const;
  virtual bool Empty() const { return FSurface == nullptr; }
  virtual cairo_surface_t* Surface() const { return FSurface; }
  // The picture drawn afresh at that many device pixels a pixel, for
  // pictures kept as a drawing too; null for the others and at 1.
  virtual cairo_surface_t* SurfaceAt(double) const { return nullptr; }
  // The colour of the whole picture while it is only that colour and has no
  // pixels of its own (bitmaps); none for the others.
  virtual std::optional<TColor> Solid() const { return std::nullopt; }
  bool HasPixels() const { return FSurface != nullptr; }
  virtual TBitmap* AsBitmap() { return nullptr; }
  virtual const TBitmap* AsBitmap() const { return nullptr; }

protected:
  // A canvas of the picture's own filled the whole of it, still without
  // pixels, with that colour.
  friend class TCanvas;
  virtual void SetSolid(TColor APlain) { (void)APlain; }

  void SetSurface(cairo_surface_t* ASurface);  // takes ownership
  cairo_surface_t* FSurface = nullptr;
};
