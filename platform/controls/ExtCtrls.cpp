/*
 * Paints panels and images and lays out the children of flow panels. A panel paints in layers:
 * fill, bevel, caption, then focus ring. BackgroundFill and PlainBackground describe that painting
 * to callers without running it, so they must change together with Paint. A flow panel's setters
 * just request an arrangement, and ArrangeChildren places the visible children later. An image
 * draws its picture, or a plain rectangle when the picture is a single colour.
 */
#include "platform/controls/ExtCtrls.h"

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextEngine.h"
#include "platform/styles/StyleManager.h"

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 185;
  FHeight = 41;
}

void TPanel::Paint(TCanvas& ACanvas) {
  TColor LBack = PaintColor();
  ACanvas.FillBackgroundRGB(ClientRect(), LBack);
  if (FBevelOuter == TBevelCut::bvRaised || FBevelOuter == TBevelCut::bvLowered) {
    const TCustomStyle& LStyle = *TStyleManager::ActiveStyle();
    TColor LLight = LStyle.GetSystemColor(clBtnHighlight), LDark = LStyle.GetSystemColor(clBtnShadow);
    // A raised panel is light at the top and left and dark at the bottom and right; swapping the
    // two makes it look sunken.
    if (FBevelOuter == TBevelCut::bvLowered) std::swap(LLight, LDark);
    ACanvas.FillRectRGB({0, 0, FWidth, 1}, LLight);
    ACanvas.FillRectRGB({0, 0, 1, FHeight}, LLight);
    ACanvas.FillRectRGB({0, FHeight - 1, FWidth, FHeight}, LDark);
    ACanvas.FillRectRGB({FWidth - 1, 0, FWidth, FHeight}, LDark);
  }
  if (FShowCaption && !FCaption.empty()) {
    TSize LSize = TextEngine::MeasureText(FFont, FCaption);
    ACanvas.TextOutRGB((FWidth - LSize.cx) / 2, (FHeight - LSize.cy) / 2, FCaption, FFont, PaintFontColor(LBack));
  }
  if (ShowsFocus()) PaintFocusRing(ACanvas);
}

// Within the border, where the children never paint, clear of both its edges.
void TPanel::PaintFocusRing(TCanvas& ACanvas) {
  // A border of 5 gives a ring 3 wide set in by 1, leaving a free pixel on both sides. A border of
  // 1 has no room to spare, so the ring is 1 wide with no inset.
  const int LWidth = std::clamp(FBorderWidth - 2, 1, 3);
  const int LInset = FBorderWidth > LWidth ? 1 : 0;
  const TRect R{LInset, LInset, FWidth - LInset, FHeight - LInset};
  ACanvas.FrameRectRGB(R, TStyleManager::ActiveStyle()->GetSystemColor(clHighlight), LWidth);
}

bool TPanel::BackgroundFill(TRect& ARect, TColor& AColor) const {
  ARect = ClientRect();
  AColor = PaintColor();
  return true;
}

bool TPanel::PlainBackground() const {
  // Whatever Paint draws over the fill has to be tested here, or a caller would take the fill for
  // the whole background.
  return !ShowsFocus() && FBevelOuter != TBevelCut::bvRaised && FBevelOuter != TBevelCut::bvLowered &&
         !(FShowCaption && !FCaption.empty());
}

TFlowPanel::TFlowPanel(TComponent* AOwner) : TPanel(AOwner) {}

void TFlowPanel::SetFlowStyle(TFlowStyle A) {
  if (A == FFlowStyle) return;
  FFlowStyle = A;
  RequestArrange();
}

void TFlowPanel::SetAutoWrap(bool A) {
  if (A == FAutoWrap) return;
  FAutoWrap = A;
  RequestArrange();
}

// Tiles go one after another in creation order from the inner top-left
// corner; a tile that is not the first of its line and would reach or pass
// the inner edge starts the next line. Columns step one height plus 1 px.
void TFlowPanel::ArrangeChildren() {
  TRect R = AlignRect();
  bool LColumns = FFlowStyle == TFlowStyle::fsTopBottomLeftRight || FFlowStyle == TFlowStyle::fsBottomTopLeftRight ||
                  FFlowStyle == TFlowStyle::fsTopBottomRightLeft || FFlowStyle == TFlowStyle::fsBottomTopRightLeft;
  bool LMirrorX = FFlowStyle == TFlowStyle::fsRightLeftTopBottom || FFlowStyle == TFlowStyle::fsRightLeftBottomTop ||
                  FFlowStyle == TFlowStyle::fsTopBottomRightLeft || FFlowStyle == TFlowStyle::fsBottomTopRightLeft;
  bool LMirrorY = FFlowStyle == TFlowStyle::fsLeftRightBottomTop || FFlowStyle == TFlowStyle::fsRightLeftBottomTop ||
                  FFlowStyle == TFlowStyle::fsBottomTopLeftRight || FFlowStyle == TFlowStyle::fsBottomTopRightLeft;
  // Flow in a normalised frame (main axis, cross axis), then map back.
  int LMainSize = LColumns ? R.Height() : R.Width();
  int LMain = 0, LCross = 0, LLine = 0;
  // Matters for the first visible tile alone, and is not set again on a wrap: a tile that wraps is
  // placed in the same round, so even one longer than the panel cannot leave an empty line behind.
  bool LFirst = true;
  for (TControl* C : FControls) {
    if (!C->Visible()) continue;
    int LLen = LColumns ? C->Height() : C->Width();
    int LThick = LColumns ? C->Width() : C->Height();
    // Reaching the edge is enough to wrap: in a row 100 wide, a second tile of 50 goes to the next
    // line, while at 101 both fit.
    if (!LFirst && FAutoWrap && LMain + LLen >= LMainSize) {
      LMain = 0;
      LCross += LLine;
      LLine = 0;
    }
    int X = LColumns ? LCross : LMain, Y = LColumns ? LMain : LCross;
    int W = C->Width(), H = C->Height();
    // Mirroring measures from the far edge and takes off the tile's own size: with R from 0 to
    // 100, a tile 30 wide at X 0 lands at 70.
    int LX = LMirrorX ? R.Right - X - W : R.Left + X;
    int LY = LMirrorY ? R.Bottom - Y - H : R.Top + Y;
    PlaceChild(C, LX, LY, W, H);
    LMain += LLen + (LColumns ? 1 : 0);
    // The thickest tile of a line decides how far the next line is moved.
    LLine = std::max(LLine, LThick);
    LFirst = false;
  }
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
  FWidth = 105;
  FHeight = 105;
}

TCanvas& TImage::Canvas() {
  // An empty picture passes this test and asks for a bitmap of the image's size; a graphic of
  // another kind is refused.
  if (FPicture.Graphic() && !FPicture.Graphic()->AsBitmap())
    throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  TBitmap& LBitmap = FPicture.Bitmap(FWidth, FHeight);
  // The repaint is requested before the caller has drawn anything, once for a call. Code that
  // keeps the canvas and draws later gets no new request from here.
  Invalidate();
  return LBitmap.Canvas();
}

namespace {
TPoint PicturePlace(const TGraphic& G, bool ACenter, int AWidth, int AHeight) {
  // A picture larger than the image gets a negative origin, so the overhang is shared by both
  // sides: 120 in 100 starts at -10.
  return ACenter ? TPoint{(AWidth - G.Width()) / 2, (AHeight - G.Height()) / 2} : TPoint{0, 0};
}
}  // namespace

void TImage::Paint(TCanvas& ACanvas) {
  const TGraphic* G = FPicture.Graphic();
  if (!G || G->Empty()) return;
  TPoint P = PicturePlace(*G, FCenter, FWidth, FHeight);
  TRect LBack;
  TColor LColor;
  // Both ways of painting take their place from PicturePlace, so a one-colour picture covers the
  // same area as it would if drawn.
  if (BackgroundFill(LBack, LColor))
    ACanvas.FillBackgroundRGB(LBack, LColor);
  else
    ACanvas.Draw(P.X, P.Y, *G);
}

// A bitmap that is one colour is drawn as a rectangle of it, clipped to the image.
bool TImage::BackgroundFill(TRect& ARect, TColor& AColor) const {
  const TGraphic* G = FPicture.Graphic();
  const std::optional<TColor> LSolid = G ? G->Solid() : std::nullopt;
  if (!LSolid) return false;
  TPoint P = PicturePlace(*G, FCenter, FWidth, FHeight);
  ARect = TRect::Bounds(P.X, P.Y, G->Width(), G->Height()).Intersect({0, 0, FWidth, FHeight});
  AColor = *LSolid;
  // A picture that falls wholly outside the image, or has no size, leaves nothing to fill and so
  // reports no background.
  return !ARect.IsEmpty();
}
