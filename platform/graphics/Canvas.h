#pragma once
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Types.h"
#include "platform/graphics/CairoColor.h"
#include "platform/graphics/Font.h"

class TGraphic;

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

// Drawing over a Cairo surface. Coordinates are local: Translate and
// ClipRect stack, and Save/Restore bracket them.
class TCanvas {
public:
  explicit TCanvas(cairo_surface_t* ATarget);
  // A picture's own canvas (a bitmap's): a fill of the whole picture only
  // sets its colour; any other drawing gives it pixels first.
  explicit TCanvas(TGraphic& ATarget);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  void Save();
  void Restore();
  void Translate(int DX, int DY);
  void ClipRect(const TRect& R);  // intersects with the current clip
  TRect ClipBounds() const;        // current clip in local coordinates
  TPoint Origin() const { return FOrigin; }

  TBrush& Brush() { return FBrush; }
  TFont& Font() { return FFont; }

  // Brush colours go through the platform's system-colour table.
  void FillRect(const TRect& R);
  // A plain colour already resolved by the caller (style or system table).
  void FillRectRGB(const TRect& R, TColor APlain);
  void FrameRectRGB(const TRect& R, TColor APlain, int AWidth = 1);
  // A control's background: left out where what lies beneath already has
  // this colour, and under the rectangles that will be painted over opaquely.
  void FillBackgroundRGB(const TRect& R, TColor APlain);
  // What the next control painted lies on: the colour beneath it (none when
  // not known) and the rectangles opaque controls above will cover, in
  // local coordinates.
  void SetBackdrop(std::optional<TColor> ABeneath, std::vector<TRect> ACovered);
  void ClearBackdrop() { SetBackdrop(std::nullopt, {}); }
  void Draw(int X, int Y, const TGraphic& AGraphic);
  // Text at its top-left corner in the given font and resolved colour.
  void TextOutRGB(int X, int Y, const std::string& AText, const TFont& AFont, TColor APlain);
  // Releases cached drawing state; content stays.
  void Refresh();

  cairo_t* Handle() const { return Cr(); }

private:
  cairo_t* Cr() const;
  bool FillsWholeBitmap(const TRect& R) const;

  mutable cairo_t* FCr = nullptr;
  TGraphic* FTarget = nullptr;
  std::optional<TColor> FBeneath;
  std::vector<TRect> FCovered;
  TBrush FBrush;
  TFont FFont;
  TPoint FOrigin;
  std::vector<TPoint> FOriginStack;
};
