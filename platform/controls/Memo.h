#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/controls/ExtCtrls.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A place in a memo's text: a line and a byte offset within it.
struct TTextPos {
  std::size_t Line = 0;
  std::size_t Offset = 0;
  auto operator<=>(const TTextPos&) const = default;
};

// Read-only multi-line text. The text is kept as paragraphs, each text
// stored once however often it repeats, and measured only when it is
// scrolled to or its height is asked for; a height already known for the
// same text, wrap width and font is reused without laying it out.
class TMemo : public TWinControl, public TAccessText {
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

  // The caret and the selection, which runs from the anchor to the caret.
  // The text stays read-only; the selection can be copied.
  TTextPos CaretPos() const { return FCaret; }
  TTextPos SelAnchor() const { return FAnchor; }
  void SetSelection(TTextPos AAnchor, TTextPos ACaret);
  void SelectAll();
  bool HasSelection() const { return FAnchor != FCaret; }
  // The selected text, lines joined with CR LF as in Text().
  std::string SelText() const;
  // Copies the selection to the clipboard; nothing when it is empty.
  void CopyToClipboard();
  // The caret in content pixels (top-left of its line), at the current width.
  TRect CaretRect();
  // The text place nearest a point in local coordinates.
  TTextPos PosAt(TPoint ALocal);

  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  bool MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint ALocal) override;

  TAccessRole AccessRole() const override { return TAccessRole::arText; }
  std::string AccessName() const override { return FHint; }
  TAccessStates AccessStates() const override;
  TAccessText* AccessText() override { return this; }
  std::string AccessContent() const override;
  int AccessLength() const override;
  std::string AccessRange(int AStart, int AEnd) const override;
  int AccessCaretOffset() const override;
  bool AccessSetCaretOffset(int AOffset) override;
  bool AccessSelection(int& AStart, int& AEnd) const override;
  bool AccessSetSelection(int AStart, int AEnd) override;
  TRect AccessCharRect(int AOffset) override;
  int AccessOffsetAt(TPoint ALocal) override;
  bool AccessLine(int AOffset, int& AStart, int& AEnd) override;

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
  void MeasureNext();
  // Heights known down to and including paragraph AIndex.
  void MeasureThrough(std::size_t AIndex);
  // Whether content row AY lies below the whole text.
  bool BeyondContent(int AY);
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

  // Caret and selection.
  TTextPos ClampPos(TTextPos A) const;
  TTextPos EndPos() const;
  TTextPos PosAtContent(int X, int Y);
  TTextPos LineEdge(TTextPos A, bool AEnd);
  TTextPos StepChar(TTextPos A, bool AForward) const;
  TTextPos WordStart(TTextPos A) const;
  TTextPos WordEnd(TTextPos A) const;
  // Moves the caret, extending the selection or collapsing it onto the caret.
  void MoveCaret(TTextPos A, bool AExtend, bool AKeepGoalX = false);
  void ScrollToCaret();
  // Text offsets as assistive tools count them.
  int OffsetOfPos(TTextPos A) const;
  TTextPos PosOfOffset(int AOffset) const;
  void AccessAppended(std::size_t AFirstNew);
  void SelectionChanged();
  bool SelectionKey(std::uint16_t AKey, TShiftState AShift);
  void PaintSelection(cairo_t* ACr, std::size_t AIndex, double X, double Y);
  void PaintCaret(cairo_t* ACr, const TRect& AText);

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
  TTextPos FCaret, FAnchor;
  // Where Up and Down aim, kept over a run of them; -1: the caret's own x.
  int FGoalX = -1;
};
