#pragma once
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Color.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"

class TCanvas;
class TDrawing;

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

protected:
  void SetSurface(cairo_surface_t* ASurface);  // takes ownership
  cairo_surface_t* FSurface = nullptr;
};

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
  std::optional<TColor> Solid() const { return FSurface ? std::nullopt : FSolid; }
  bool HasPixels() const { return FSurface != nullptr; }
  void SetSolid(TColor APlain);

private:
  int FWidth, FHeight;
  std::optional<TColor> FSolid;
  std::unique_ptr<TCanvas> FCanvas;
};

// The largest picture decoded, checked against the size the PNG declares
// before any of it is decoded.
constexpr int MaxPictureSide = 4096;

// A PNG picture. Throws EGraphicError, with the cause, for data that is not
// a sound PNG or declares a picture beyond MaxPictureSide. A PNG with a
// drawing chunk is drawn from it at scales other than 1.
class TPngImage : public TGraphic {
  QUENLO_CLASS(TPngImage)
public:
  explicit TPngImage(std::string_view AData);
  ~TPngImage() override;
  const std::string& Data() const { return FData; }
  bool HasDrawing() const { return FDrawing != nullptr; }
  cairo_surface_t* SurfaceAt(double AScale) const override;

private:
  std::string FData;
  std::unique_ptr<TDrawing> FDrawing;
  // The last scale drawn; pictures are drawn at one scale at a time.
  mutable cairo_surface_t* FScaled = nullptr;
  mutable double FScaledAt = 0;
};

// An image's content: empty, a PNG or a bitmap.
class TPicture {
public:
  TGraphic* Graphic() const { return FGraphic.get(); }
  bool Empty() const { return !FGraphic; }
  void LoadFromPngData(std::string_view AData);
  // Gives the picture a fresh bitmap of that size when it has none.
  TBitmap& Bitmap(int AWidth, int AHeight);
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

private:
  std::unique_ptr<TGraphic> FGraphic;
};
