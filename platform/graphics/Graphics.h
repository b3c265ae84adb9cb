#pragma once
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

class TDrawing;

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
