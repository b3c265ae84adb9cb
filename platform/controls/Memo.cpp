/*
 * Stores, measures, scrolls and paints text as a stack of paragraphs. Equal strings are shared
 * through a process-wide pool, so an address can stand for its text in the height caches.
 * Measuring runs from the top down and only as far as a caller needs, leaving the first FMeasured
 * paragraphs with valid positions and FContentHeight as the sum of their heights. MeasureTo
 * notices a changed width or font, so it has to run before stored positions or layouts are used.
 * Paint clamps the scroll offset, measures to the bottom of the clip, then draws the paragraphs
 * that meet it.
 */
#include "platform/controls/Memo.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextEngine.h"
#include "platform/styles/StyleManager.h"

namespace {
// Layouts kept beyond the painted range before the spare ones are freed.
constexpr std::size_t MinLiveLayouts = 64;
constexpr int WheelLines = 3;
// Heights remembered across memos before the cache starts afresh.
constexpr std::size_t MaxCachedHeights = 1024;

// Paragraph texts in use, each stored once; an entry leaves when its last
// holder lets go.
using TTextPool = std::unordered_map<std::string_view, std::weak_ptr<const std::string>>;
TTextPool& TextPool() {
  static auto* L = new TTextPool;  // outlives every memo, static ones included
  return *L;
}

// Returns the pooled string equal to AText, making it if there is none. While any holder lives,
// equal texts give the same pointer, which is what the height caches compare.
std::shared_ptr<const std::string> SharedText(std::string_view AText) {
  TTextPool& LPool = TextPool();
  if (auto It = LPool.find(AText); It != LPool.end()) {
    if (auto L = It->second.lock()) return L;
    // The key of an expired entry views the old string's bytes; left in place, it would also keep
    // the emplace below from storing the new text.
    LPool.erase(It);
  }
  // The deleter takes the entry out before freeing the string, because the lookup reads the string
  // and the entry's key points into it.
  std::shared_ptr<const std::string> L(new std::string(AText), [](const std::string* S) {
    TTextPool& LPool = TextPool();
    // A text made again while this one was dying owns the entry now.
    if (auto It = LPool.find(*S); It != LPool.end() && It->second.expired()) LPool.erase(It);
    delete S;
  });
  // The key views the new string's own bytes, not AText, which may be gone after the call.
  LPool.emplace(std::string_view(*L), L);
  return L;
}

// Comparing Text by address is enough because the pool keeps one live string per text.
struct THeightKey {
  const std::string* Text;
  int Width;
  std::string Font;
  bool operator==(const THeightKey&) const = default;
};
struct THeightKeyHash {
  std::size_t operator()(const THeightKey& K) const {
    std::size_t H = std::hash<const void*>()(K.Text);
    H ^= std::hash<int>()(K.Width) + 0x9e3779b9 + (H << 6) + (H >> 2);
    H ^= std::hash<std::string>()(K.Font) + 0x9e3779b9 + (H << 6) + (H >> 2);
    return H;
  }
};
// Without the shared pointer a freed text's address could be taken by another text, which would
// then find the wrong height.
struct THeight {
  std::shared_ptr<const std::string> Text;  // keeps the key's pointer valid
  int Height;
};
using THeightCache = std::unordered_map<THeightKey, THeight, THeightKeyHash>;
THeightCache& HeightCache() {
  static auto* L = new THeightCache;
  return *L;
}
}  // namespace

void TMemo::ClearHeightCache() { HeightCache().clear(); }

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 185;
  FHeight = 89;
  FColor = clWindow;
  FTabStop = true;
}

TMemo::~TMemo() {
  // Paragraphs hold layouts as bare pointers, so their references have to be dropped by hand.
  for (TParagraph& P : FParagraphs) ReleaseLayout(P);
}

// Earlier paragraphs keep their measures: new ones go in past FMeasured and wait until something
// needs their height. LValid tells whether those measures still fit the current width and font; if
// not, the position of the new text is unknown and the whole memo is repainted.
void TMemo::AddLine(const std::string& AText) {
  const std::size_t LFirstNew = FParagraphs.size();
  bool LValid = FMeasuredWidth == WrapWidth() && FMeasuredFont == FontKey();
  std::string_view LRest(AText);
  for (;;) {
    std::size_t LBreak = LRest.find_first_of("\r\n");
    if (LBreak == std::string_view::npos) break;
    Append(LRest.substr(0, LBreak));
    // CR LF is skipped as one break, a lone CR or LF as one byte. For "a\r\nb", LBreak is 1 and
    // LSkip 2, which leaves "b".
    std::size_t LSkip = LRest[LBreak] == '\r' && LBreak + 1 < LRest.size() && LRest[LBreak + 1] == '\n' ? 2 : 1;
    LRest.remove_prefix(LBreak + LSkip);
  }
  // Runs even when nothing is left, so an empty string adds one empty line.
  Append(LRest);
  if (AccessListener()) AccessAppended(LFirstNew);
  TRect R = TextRect();
  if (!LValid) {
    Invalidate();
    return;
  }
  // Text added below the visible part leaves the screen as it is; below
  // what is measured lies only text not yet seen.
  int LFrom = R.Top + FContentHeight - FTopOffset;
  if (LFrom < R.Bottom) InvalidateRect({R.Left, std::max(LFrom, R.Top), R.Right, R.Bottom});
}

void TMemo::Append(std::string_view AText) {
  FParagraphs.emplace_back();
  FParagraphs.back().Text = SharedText(AText);
}

std::string TMemo::Text() const {
  std::string L;
  for (std::size_t I = 0; I < FParagraphs.size(); ++I) {
    if (I) L += "\r\n";
    L += *FParagraphs[I].Text;
  }
  return L;
}

void TMemo::SetText(const std::string& AText) {
  Clear();
  if (!AText.empty()) AddLine(AText);
}

void TMemo::Clear() {
  // Comes before the paragraphs are cleared, since it finds the layouts to free through their
  // indices.
  ResetLayouts();
  FParagraphs.clear();
  FTopOffset = 0;
  FCaret = FAnchor = {};
  Invalidate();
}

// Needs no reset of the measures: WrapWidth changes with the flag, and the next MeasureTo sees the
// difference.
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

// -1 means no wrapping. With wrapping the result is at least 1, so a very narrow memo is not taken
// for an unwrapped one; a text area 183 wide gives 183 - 2 * 2 = 179.
int TMemo::WrapWidth() const {
  if (!FWordWrap) return -1;
  return std::max(1, TextRect().Width() - 2 * HorzMargin);
}

// The separator keeps the parts apart: without it, name "A1" with size 2 would give the same key
// as name "A" with size 12.
std::string TMemo::FontKey() const {
  return FFont.Name() + '\x1f' + std::to_string(FFont.PixelSize()) + '\x1f' + std::to_string(FFont.Style());
}

int TMemo::LineHeight() const { return std::max(1, TextEngine::MeasureText(FFont, "Wg").cy); }

void TMemo::ReleaseLayout(TParagraph& AParagraph) {
  if (!AParagraph.Layout) return;
  g_object_unref(AParagraph.Layout);
  AParagraph.Layout = nullptr;
}

// Forgets layouts, positions and recent heights, but not the texts. FRecent has to go too: it is
// keyed by bare address alone, so its heights hold for one width and font only, and Clear may free
// a text whose address is then reused.
void TMemo::ResetLayouts() {
  for (std::size_t I : FLive)
    if (I < FParagraphs.size()) ReleaseLayout(FParagraphs[I]);
  FLive.clear();
  FMeasured = 0;
  FContentHeight = 0;
  std::fill(std::begin(FRecent), std::end(FRecent), TRecentHeight{});
}

// The memo keeps the reference; callers borrow the pointer until TrimLayouts or ResetLayouts runs.
// A layout already there is returned as it is, so stale ones must have been dropped by MeasureTo
// first.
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
    // The layout holds its own reference to the list, so ours is released here.
    pango_attr_list_unref(LAttrs);
  }
  int W = WrapWidth();
  if (W > 0) {
    pango_layout_set_width(L, W * PANGO_SCALE);
    pango_layout_set_wrap(L, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(L, P.Text->data(), static_cast<int>(P.Text->size()));
  P.Layout = L;
  // Reached only when a layout was made, so each live layout has exactly one entry in FLive.
  FLive.push_back(AIndex);
  ++FLayoutCount;
  return L;
}

// Two binary searches over the measured paragraphs, which MeasureNext stacks with rising Top. With
// three paragraphs 20 high at 0, 20 and 40, rows [10, 40) give {0, 2}: the first ends at 20, past
// row 10, and the third starts at 40, outside. When nothing matches, both ends are equal.
std::pair<std::size_t, std::size_t> TMemo::RangeOf(int AFrom, int ATo) const {
  auto LEnd = FParagraphs.begin() + static_cast<std::ptrdiff_t>(FMeasured);
  auto LFirst = std::partition_point(FParagraphs.begin(), LEnd,
                                     [&](const TParagraph& P) { return P.Top + P.Height <= AFrom; });
  auto LLast = std::partition_point(LFirst, LEnd, [&](const TParagraph& P) { return P.Top < ATo; });
  return {static_cast<std::size_t>(LFirst - FParagraphs.begin()), static_cast<std::size_t>(LLast - FParagraphs.begin())};
}

// Waits until there are more than 64 layouts and more than twice the visible ones, so short
// scrolls back and forth do not lay the same text out again. With 70 live and 20 in view, those
// out of view are freed. Pointers got from LayoutOf earlier may be dead afterwards.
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

// Tries the memo's few recent heights, then the cache shared by all memos, and lays the text out
// only when both fail. The key uses FMeasuredWidth and FMeasuredFont, so MeasureTo must have
// brought them up to date.
int TMemo::HeightOf(std::size_t AIndex) {
  ++FMeasureCount;
  TParagraph& P = FParagraphs[AIndex];
  // Paragraphs hold their text while in this memo, so its address names it.
  TRecentHeight& LRecent = FRecent[(reinterpret_cast<std::uintptr_t>(P.Text.get()) >> 4) % std::size(FRecent)];
  if (LRecent.Text == P.Text.get()) return LRecent.Height;
  THeightCache& LCache = HeightCache();
  THeightKey LKey{P.Text.get(), FMeasuredWidth, FMeasuredFont};
  int H;
  if (auto It = LCache.find(LKey); It != LCache.end()) {
    H = It->second.Height;
  } else {
    PangoRectangle LLogical;
    pango_layout_get_extents(LayoutOf(AIndex), nullptr, &LLogical);
    // Rounded up to whole pixels, so a paragraph 17.2 high takes 18 and does not run into the
    // next.
    H = PANGO_PIXELS_CEIL(LLogical.y + LLogical.height);
    if (LCache.size() >= MaxCachedHeights) LCache.clear();
    LCache.emplace(std::move(LKey), THeight{P.Text, H});
  }
  LRecent = {P.Text.get(), H};
  return H;
}

// Since FContentHeight is not below 0, MeasureTo(0) measures nothing and only drops what a new
// width or font has made stale.
void TMemo::MeasureTo(int ABottom) {
  int W = WrapWidth();
  std::string F = FontKey();
  if (W != FMeasuredWidth || F != FMeasuredFont) {
    ResetLayouts();
    FMeasuredWidth = W;
    FMeasuredFont = std::move(F);
  }
  if (FMeasured == FParagraphs.size() || FContentHeight >= ABottom) return;
  while (FMeasured < FParagraphs.size() && FContentHeight < ABottom) MeasureNext();
  // Measuring a long stretch may have made a layout for each paragraph passed.
  TrimLayouts();
}

void TMemo::MeasureNext() {
  TParagraph& P = FParagraphs[FMeasured];
  P.Height = HeightOf(FMeasured);
  // Taken before the height is added: the old content height is where this paragraph starts.
  P.Top = FContentHeight;
  FContentHeight += P.Height;
  ++FMeasured;
}

void TMemo::MeasureThrough(std::size_t AIndex) {
  // Drops stale measures first; otherwise the test below could trust an FMeasured counted at
  // another width.
  MeasureTo(0);
  if (FMeasured > AIndex) return;
  while (FMeasured <= AIndex && FMeasured < FParagraphs.size()) MeasureNext();
  TrimLayouts();
}

bool TMemo::BeyondContent(int AY) {
  // Rows are half open, so row AY is covered only once the content reaches AY + 1.
  MeasureTo(AY + 1);
  return FMeasured == FParagraphs.size() && AY >= FContentHeight;
}

void TMemo::Measure() { MeasureTo(INT_MAX); }

int TMemo::ContentHeight() {
  Measure();
  return FContentHeight;
}

int TMemo::MaxTopOffset() { return std::max(0, ContentHeight() - TextRect().Height()); }

// Measures one page below A. With 300 pixels of content and a page of 100, 250 becomes 200;
// content shorter than the page gives 0.
int TMemo::ClampedTop(int A) {
  A = std::max(A, 0);
  int LPage = TextRect().Height();
  MeasureTo(A + LPage);
  // Unmeasured paragraphs lie below a view filled by what is measured.
  if (FMeasured == FParagraphs.size()) A = std::min(A, std::max(0, FContentHeight - LPage));
  return A;
}

void TMemo::SetTopOffset(int A) {
  A = ClampedTop(A);
  if (A == FTopOffset) return;
  FTopOffset = A;
  Invalidate();
}

// False means the view did not move, as at either end of the text, and MouseWheel passes that on.
bool TMemo::ScrollBy(int ADeltaY) {
  int LOld = FTopOffset;
  SetTopOffset(FTopOffset + ADeltaY);
  return FTopOffset != LOld;
}

void TMemo::BoundsChanged(bool ASizeChanged) {
  TWinControl::BoundsChanged(ASizeChanged);
  // A taller or wider memo may now show the end of the text with room to spare.
  if (ASizeChanged && FTopOffset > 0) FTopOffset = ClampedTop(FTopOffset);
}

bool TMemo::BackgroundFill(TRect& ARect, TColor& AColor) const {
  ARect = ClientRect();
  AColor = PaintColor();
  return true;
}

void TMemo::Paint(TCanvas& ACanvas) {
  TColor LBack = PaintColor();
  ACanvas.FillBackgroundRGB(ClientRect(), LBack);
  if (FBorderStyle != TBorderStyle::bsNone) {
    TColor LFrame = (FStyleElements & seBorder) ? TStyleManager::ActiveStyle()->GetSystemColor(clBtnShadow)
                                                : ColorToRGB(clBtnShadow);
    ACanvas.FrameRectRGB(ClientRect(), LFrame);
  }
  TRect LText = TextRect();
  TRect LClip = ACanvas.ClipBounds().Intersect(LText);
  if (LClip.IsEmpty() || FParagraphs.empty()) return;
  // Content may have shrunk since the offset was set; nothing invalidates while painting.
  FTopOffset = ClampedTop(FTopOffset);
  // Turns the clip into content rows: with the text area at 1, a clip of 21 to 41 and an offset of
  // 100, rows 120 to 140 are drawn.
  int LFrom = LClip.Top - LText.Top + FTopOffset, LTo = LClip.Bottom - LText.Top + FTopOffset;
  MeasureTo(LTo);
  auto [LFirst, LLast] = RangeOf(LFrom, LTo);
  ACanvas.Save();
  // Keeps lines cut off at the top or bottom from covering the border.
  ACanvas.ClipRect(LText);
  cairo_t* Cr = ACanvas.Handle();
  CairoSetColor(Cr, PaintFontColor(LBack));
  for (std::size_t I = LFirst; I < LLast; ++I) {
    PangoLayout* L = LayoutOf(I);
    cairo_move_to(Cr, LText.Left + HorzMargin, LText.Top + FParagraphs[I].Top - FTopOffset);
    pango_cairo_show_layout(Cr, L);
    PaintSelection(Cr, I, LText.Left + HorzMargin, LText.Top + FParagraphs[I].Top - FTopOffset);
    ++FDrawCount;
  }
  // Comes after the loop, because finding the caret may measure and trim layouts. The caret takes
  // the font colour still set on the context.
  if (Focused()) PaintCaret(Cr, LText);
  ACanvas.Restore();
  TrimLayouts();
}

bool TMemo::MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint ALocal) {
  (void)ADeltaX;
  (void)ALocal;
  // Sideways turns belong to the scroll box around the memo.
  if (AShift & ssShift) return false;
  // One notch down, -1, at a line height of 20 gives 60 pixels. A turn that rounds to 0 is
  // reported as not taken, which lets DispatchPixelScroll try the parent.
  int D = static_cast<int>(std::lround(-ADeltaY * WheelLines * LineHeight()));
  return D != 0 && ScrollBy(D);
}
