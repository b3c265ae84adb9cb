#include "platform/controls/Memo.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextEngine.h"
#include "platform/styles/StyleManager.h"

namespace {
// Layouts kept beyond the painted range before the spare ones are freed.
constexpr std::size_t MinLiveLayouts = 64;
constexpr int WheelLines = 3;
}  // namespace

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 185;
  FHeight = 89;
  FColor = clWindow;
  FTabStop = true;
}

TMemo::~TMemo() {
  for (TParagraph& P : FParagraphs) ReleaseLayout(P);
}

void TMemo::AddLine(const std::string& AText) {
  std::size_t LOld = FParagraphs.size();
  bool LKnown = FMeasured == LOld && FMeasuredWidth == WrapWidth() && FMeasuredFont == FontKey();
  std::string L;
  for (std::size_t I = 0; I < AText.size(); ++I) {
    char Ch = AText[I];
    if (Ch == '\r' || Ch == '\n') {
      if (Ch == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') ++I;
      Append(std::move(L));
      L.clear();
    } else {
      L += Ch;
    }
  }
  Append(std::move(L));
  TRect R = TextRect();
  if (!LKnown) {
    Invalidate();
    return;
  }
  // Text added below the visible part leaves the screen as it is.
  int LFrom = R.Top + FContentHeight - FTopOffset;
  if (LFrom < R.Bottom) InvalidateRect({R.Left, std::max(LFrom, R.Top), R.Right, R.Bottom});
}

void TMemo::Append(std::string AText) {
  FParagraphs.emplace_back();
  FParagraphs.back().Text = std::move(AText);
}

std::string TMemo::Text() const {
  std::string L;
  for (std::size_t I = 0; I < FParagraphs.size(); ++I) {
    if (I) L += "\r\n";
    L += FParagraphs[I].Text;
  }
  return L;
}

void TMemo::SetText(const std::string& AText) {
  Clear();
  if (!AText.empty()) AddLine(AText);
}

void TMemo::Clear() {
  ResetLayouts();
  FParagraphs.clear();
  FTopOffset = 0;
  Invalidate();
}

void TMemo::SetWordWrap(bool A) {
  if (A == FWordWrap) return;
  FWordWrap = A;
  Invalidate();
}

void TMemo::SetBorderStyle(TBorderStyle A) {
  if (A == FBorderStyle) return;
  FBorderStyle = A;
  Invalidate();
}

TRect TMemo::TextRect() const {
  TRect R = ClientRect();
  if (FBorderStyle != TBorderStyle::bsNone) R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  if (R.IsEmpty()) return {};
  return R;
}

int TMemo::WrapWidth() const {
  if (!FWordWrap) return -1;
  return std::max(1, TextRect().Width() - 2 * HorzMargin);
}

std::string TMemo::FontKey() const {
  return FFont.Name() + '\x1f' + std::to_string(FFont.PixelSize()) + '\x1f' + std::to_string(FFont.Style());
}

int TMemo::LineHeight() const { return std::max(1, TextEngine::MeasureText(FFont, "Wg").cy); }

void TMemo::ReleaseLayout(TParagraph& AParagraph) {
  if (!AParagraph.Layout) return;
  g_object_unref(AParagraph.Layout);
  AParagraph.Layout = nullptr;
}

void TMemo::ResetLayouts() {
  for (std::size_t I : FLive)
    if (I < FParagraphs.size()) ReleaseLayout(FParagraphs[I]);
  FLive.clear();
  FMeasured = 0;
  FContentHeight = 0;
}

PangoLayout* TMemo::LayoutOf(std::size_t AIndex) {
  TParagraph& P = FParagraphs[AIndex];
  if (P.Layout) return P.Layout;
  PangoLayout* L = pango_layout_new(TextEngine::Context());
  pango_layout_set_font_description(L, TextEngine::FontDescription(FFont));
  if (FFont.Style() & (fsUnderline | fsStrikeOut)) {
    PangoAttrList* LAttrs = pango_attr_list_new();
    if (FFont.Style() & fsUnderline) pango_attr_list_insert(LAttrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (FFont.Style() & fsStrikeOut) pango_attr_list_insert(LAttrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(L, LAttrs);
    pango_attr_list_unref(LAttrs);
  }
  int W = WrapWidth();
  if (W > 0) {
    pango_layout_set_width(L, W * PANGO_SCALE);
    pango_layout_set_wrap(L, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(L, P.Text.data(), static_cast<int>(P.Text.size()));
  P.Layout = L;
  FLive.push_back(AIndex);
  ++FLayoutCount;
  return L;
}

std::pair<std::size_t, std::size_t> TMemo::RangeOf(int AFrom, int ATo) const {
  auto LEnd = FParagraphs.begin() + static_cast<std::ptrdiff_t>(FMeasured);
  auto LFirst = std::partition_point(FParagraphs.begin(), LEnd,
                                     [&](const TParagraph& P) { return P.Top + P.Height <= AFrom; });
  auto LLast = std::partition_point(LFirst, LEnd, [&](const TParagraph& P) { return P.Top < ATo; });
  return {static_cast<std::size_t>(LFirst - FParagraphs.begin()), static_cast<std::size_t>(LLast - FParagraphs.begin())};
}

void TMemo::TrimLayouts() {
  if (FLive.size() <= MinLiveLayouts) return;
  // Not a structured binding: clang 14 cannot capture one in a lambda.
  const auto LKeep = RangeOf(FTopOffset, FTopOffset + TextRect().Height());
  const std::size_t LKeepFirst = LKeep.first, LKeepLast = LKeep.second;
  if (FLive.size() <= 2 * (LKeepLast - LKeepFirst)) return;
  std::erase_if(FLive, [&](std::size_t I) {
    if (I >= LKeepFirst && I < LKeepLast) return false;
    ReleaseLayout(FParagraphs[I]);
    return true;
  });
}

void TMemo::Measure() {
  int W = WrapWidth();
  std::string F = FontKey();
  if (W != FMeasuredWidth || F != FMeasuredFont) {
    ResetLayouts();
    FMeasuredWidth = W;
    FMeasuredFont = std::move(F);
  }
  if (FMeasured == FParagraphs.size()) return;
  for (std::size_t I = FMeasured; I < FParagraphs.size(); ++I) {
    PangoRectangle LLogical;
    pango_layout_get_extents(LayoutOf(I), nullptr, &LLogical);
    FParagraphs[I].Top = FContentHeight;
    FParagraphs[I].Height = PANGO_PIXELS_CEIL(LLogical.y + LLogical.height);
    FContentHeight += FParagraphs[I].Height;
  }
  FMeasured = FParagraphs.size();
  TrimLayouts();
}

int TMemo::ContentHeight() {
  Measure();
  return FContentHeight;
}

int TMemo::MaxTopOffset() { return std::max(0, ContentHeight() - TextRect().Height()); }

void TMemo::SetTopOffset(int A) {
  A = std::clamp(A, 0, MaxTopOffset());
  if (A == FTopOffset) return;
  FTopOffset = A;
  Invalidate();
}

bool TMemo::ScrollBy(int ADeltaY) {
  int LOld = FTopOffset;
  SetTopOffset(FTopOffset + ADeltaY);
  return FTopOffset != LOld;
}

void TMemo::BoundsChanged(bool ASizeChanged) {
  TWinControl::BoundsChanged(ASizeChanged);
  // A taller or wider memo may now show the end of the text with room to spare.
  if (ASizeChanged && FTopOffset > 0) FTopOffset = std::min(FTopOffset, MaxTopOffset());
}

void TMemo::Paint(TCanvas& ACanvas) {
  TColor LBack = PaintColor();
  ACanvas.FillRectRGB(ClientRect(), LBack);
  if (FBorderStyle != TBorderStyle::bsNone) {
    TColor LFrame = (FStyleElements & seBorder) ? TStyleManager::ActiveStyle()->GetSystemColor(clBtnShadow)
                                                : ColorToRGB(clBtnShadow);
    ACanvas.FrameRectRGB(ClientRect(), LFrame);
  }
  TRect LText = TextRect();
  TRect LClip = ACanvas.ClipBounds().Intersect(LText);
  if (LClip.IsEmpty() || FParagraphs.empty()) return;
  Measure();
  // Content may have shrunk since the offset was set; nothing invalidates while painting.
  FTopOffset = std::clamp(FTopOffset, 0, std::max(0, FContentHeight - LText.Height()));
  int LFrom = LClip.Top - LText.Top + FTopOffset, LTo = LClip.Bottom - LText.Top + FTopOffset;
  auto [LFirst, LLast] = RangeOf(LFrom, LTo);
  ACanvas.Save();
  ACanvas.ClipRect(LText);
  cairo_t* Cr = ACanvas.Handle();
  CairoSetColor(Cr, PaintFontColor(LBack));
  for (std::size_t I = LFirst; I < LLast; ++I) {
    PangoLayout* L = LayoutOf(I);
    cairo_move_to(Cr, LText.Left + HorzMargin, LText.Top + FParagraphs[I].Top - FTopOffset);
    pango_cairo_show_layout(Cr, L);
    ++FDrawCount;
  }
  ACanvas.Restore();
  TrimLayouts();
}

void TMemo::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  (void)AShift;
  switch (AKey) {
    case vk::Up: ScrollBy(-LineHeight()); break;
    case vk::Down: ScrollBy(LineHeight()); break;
    case vk::Prior: ScrollBy(-TextRect().Height()); break;
    case vk::Next: ScrollBy(TextRect().Height()); break;
    case vk::Home: SetTopOffset(0); break;
    case vk::End: SetTopOffset(MaxTopOffset()); break;
    default: break;
  }
}

bool TMemo::MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint ALocal) {
  (void)ADeltaX;
  (void)ALocal;
  // Sideways turns belong to the scroll box around the memo.
  if (AShift & ssShift) return false;
  int D = static_cast<int>(std::lround(-ADeltaY * WheelLines * LineHeight()));
  return D != 0 && ScrollBy(D);
}
