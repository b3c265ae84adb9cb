#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/controls/ExtCtrls.h"

typedef struct _PangoLayout PangoLayout;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Read-only multi-line text. The text is kept as paragraphs, each text
// stored once however often it repeats, and measured only when it is
// scrolled to or its height is asked for; a height already known for the
// same text, wrap width and font is reused without laying it out.
class TMemo : public TWinControl {
  QUENLO_CLASS(TMemo)
public:
  // Inner space between the text area's edges and the text.
  static constexpr int HorzMargin = 2;

  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;

  // Lines: one paragraph each. A string holding CR LF, LF or CR breaks into
  // several lines, and a trailing break yields an empty last line, so
  // "x\r\n\r\n" adds "x", "" and "".
  int LinesCount() const { return static_cast<int>(FParagraphs.size()); }
  const std::string& Line(int AIndex) const { return *FParagraphs.at(AIndex).Text; }
  void AddLine(const std::string& AText);
  // The lines joined with CR LF (no break after the last one).
  std::string Text() const;
  // Replaces all lines; an empty text leaves none.
  void SetText(const std::string& AText);
  void Clear();

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool A) { FReadOnly = A; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool A);
  // Kept for layouts; no bars are drawn.
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle A) { FScrollBars = A; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle A);

  // Vertical scroll position in pixels of content, kept within
  // [0, MaxTopOffset()].
  int TopOffset() const { return FTopOffset; }
  void SetTopOffset(int A);
  bool ScrollBy(int ADeltaY);
  int MaxTopOffset();
  // Height of all paragraphs at the current width (measures what is unmeasured).
  int ContentHeight();
  // Where the text goes: the client area less the border (margins not removed).
  TRect TextRect() const;
  // Height of one line in the memo's font: the key and wheel step.
  int LineHeight() const;

  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  bool MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint ALocal) override;

  // Test hooks: paragraph layouts made so far, paragraphs drawn so far,
  // paragraphs measured so far (from a layout or the height cache).
  int LayoutCount() const { return FLayoutCount; }
  int DrawCount() const { return FDrawCount; }
  int MeasureCount() const { return FMeasureCount; }
  // Forgets the heights shared by all memos (tests that count layouts).
  static void ClearHeightCache();

protected:
  void BoundsChanged(bool ASizeChanged) override;

private:
  struct TParagraph {
    std::shared_ptr<const std::string> Text;
    PangoLayout* Layout = nullptr;
    int Top = 0;     // valid below FMeasured
    int Height = 0;  // valid below FMeasured
  };
  void Append(std::string_view AText);
  void ResetLayouts();
  // Brings heights up to date for the current width and font, for all
  // paragraphs or for those that start above the content row ABottom.
  void Measure();
  void MeasureTo(int ABottom);
  int HeightOf(std::size_t AIndex);
  // Keeps the offset within the text, measuring only what that needs.
  int ClampedTop(int A);
  PangoLayout* LayoutOf(std::size_t AIndex);
  void ReleaseLayout(TParagraph& AParagraph);
  // Frees the layouts of paragraphs out of view once there are many.
  void TrimLayouts();
  // Measured paragraphs [first, last) that meet content rows [AFrom, ATo).
  std::pair<std::size_t, std::size_t> RangeOf(int AFrom, int ATo) const;
  int WrapWidth() const;
  std::string FontKey() const;

  std::vector<TParagraph> FParagraphs;
  // Paragraphs [0, FMeasured) have valid Top and Height at FMeasuredWidth.
  std::size_t FMeasured = 0;
  int FMeasuredWidth = -1;
  std::string FMeasuredFont;
  int FContentHeight = 0;
  // Indices of paragraphs holding a layout.
  std::vector<std::size_t> FLive;
  // The heights last found, by text, at FMeasuredWidth and FMeasuredFont:
  // a text that repeats is measured without a cache lookup.
  struct TRecentHeight {
    const std::string* Text = nullptr;
    int Height = 0;
  };
  TRecentHeight FRecent[4];
  int FTopOffset = 0;
  bool FReadOnly = false;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  int FLayoutCount = 0;
  int FDrawCount = 0;
  int FMeasureCount = 0;
};
