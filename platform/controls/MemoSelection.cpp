// TMemo's caret, selection, their keys and their painting; the text and its
// measuring are in Memo.cpp.
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/controls/FormHost.h"
#include "platform/controls/Memo.h"
#include "platform/graphics/Canvas.h"
#include "platform/styles/StyleManager.h"

namespace {
bool IsWordChar(gunichar C) { return g_unichar_isalnum(C) || C == '_'; }
}  // namespace

TTextPos TMemo::EndPos() const {
  if (FParagraphs.empty()) return {};
  return {FParagraphs.size() - 1, FParagraphs.back().Text->size()};
}

// Gives a place that exists and starts a character. In a line holding only a two-byte character,
// offset 1 falls on its second byte and moves back to 0. A line past the end becomes the end of
// the text, and an empty memo gives {0, 0}.
TTextPos TMemo::ClampPos(TTextPos A) const {
  if (FParagraphs.empty()) return {};
  if (A.Line >= FParagraphs.size()) return EndPos();
  const std::string& T = *FParagraphs[A.Line].Text;
  A.Offset = std::min(A.Offset, T.size());
  // Never inside a character.
  while (A.Offset > 0 && A.Offset < T.size() && (static_cast<unsigned char>(T[A.Offset]) & 0xC0) == 0x80) --A.Offset;
  return A;
}

// Clamps before comparing, so a request that ends up where the selection already is notifies
// nobody. The view is not scrolled; callers that want the caret visible call ScrollToCaret.
void TMemo::SetSelection(TTextPos AAnchor, TTextPos ACaret) {
  AAnchor = ClampPos(AAnchor);
  ACaret = ClampPos(ACaret);
  if (AAnchor == FAnchor && ACaret == FCaret) return;
  FAnchor = AAnchor;
  FCaret = ACaret;
  FGoalX = -1;
  SelectionChanged();
}

void TMemo::SelectAll() { SetSelection({}, EndPos()); }

// Anchor and caret may lie in either order, so they are sorted first. From offset 1 of "abc" to
// offset 2 of the next line "def", the result is "bc", CR LF, "de".
std::string TMemo::SelText() const {
  TTextPos A = std::min(FAnchor, FCaret), B = std::max(FAnchor, FCaret);
  if (A == B || FParagraphs.empty()) return {};
  if (A.Line == B.Line) return FParagraphs[A.Line].Text->substr(A.Offset, B.Offset - A.Offset);
  std::string L = FParagraphs[A.Line].Text->substr(A.Offset);
  for (std::size_t I = A.Line + 1; I < B.Line; ++I) L += "\r\n" + *FParagraphs[I].Text;
  L += "\r\n" + FParagraphs[B.Line].Text->substr(0, B.Offset);
  return L;
}

void TMemo::CopyToClipboard() {
  if (TFormHost* LHost = FormHost(); HasSelection() && LHost) LHost->Backend().SetClipboardText(SelText(), false);
}

// Called once both ends are in place, since the listener and SelText read them.
void TMemo::SelectionChanged() {
  Invalidate();
  if (TAccessListener* L = AccessListener()) L->CaretMoved(this);
  // On X11 whatever is selected is offered for a middle click at once.
  if (TFormHost* LHost = FormHost(); HasSelection() && LHost) LHost->Backend().SetClipboardText(SelText(), true);
}

// The result leaves out HorzMargin and the scroll offset, which PaintCaret adds back.
TRect TMemo::CaretRect() {
  if (FParagraphs.empty()) return TRect::Bounds(0, 0, 1, LineHeight());
  TTextPos P = ClampPos(FCaret);
  // Must come before LayoutOf: it sets the paragraph's Top, and it may free layouts.
  MeasureThrough(P.Line);
  PangoRectangle LStrong;
  pango_layout_get_cursor_pos(LayoutOf(P.Line), static_cast<int>(P.Offset), &LStrong, nullptr);
  return TRect::Bounds(PANGO_PIXELS(LStrong.x), FParagraphs[P.Line].Top + PANGO_PIXELS(LStrong.y), 1,
                       std::max(1, PANGO_PIXELS(LStrong.height)));
}

// Points outside the text are pulled in: above it to the first row, below it to the last row of
// the last paragraph, keeping X.
TTextPos TMemo::PosAtContent(int X, int Y) {
  if (FParagraphs.empty()) return {};
  if (Y < 0) Y = 0;
  MeasureTo(Y + 1);
  // A single row meets at most the one paragraph that covers it. Below the text the result is the
  // paragraph count, handled next.
  std::size_t I = RangeOf(Y, Y + 1).first;
  if (I >= FParagraphs.size()) {
    I = FParagraphs.size() - 1;
    Y = FParagraphs[I].Top + FParagraphs[I].Height - 1;
  }
  int LIndex = 0, LTrailing = 0;
  pango_layout_xy_to_index(LayoutOf(I), X * PANGO_SCALE, (Y - FParagraphs[I].Top) * PANGO_SCALE, &LIndex, &LTrailing);
  const std::string& T = *FParagraphs[I].Text;
  const char* LAt = T.c_str() + LIndex;
  // LTrailing is above 0 when the point is nearer the character's far edge. In "ab", a point on
  // the right half of "a" gives index 0 and trailing 1, so the caret goes to offset 1.
  for (int K = 0; K < LTrailing && *LAt; ++K) LAt = g_utf8_next_char(LAt);
  return {I, static_cast<std::size_t>(LAt - T.c_str())};
}

TTextPos TMemo::PosAt(TPoint ALocal) {
  TRect R = TextRect();
  return PosAtContent(ALocal.X - R.Left - HorzMargin, ALocal.Y - R.Top + FTopOffset);
}

// Works on the line as shown, so in a wrapped paragraph Home and End stop at the wrap and not at
// the paragraph's ends.
TTextPos TMemo::LineEdge(TTextPos A, bool AEnd) {
  A = ClampPos(A);
  if (FParagraphs.empty()) return A;
  // LayoutOf would hand back a layout made at an old width; this drops such layouts.
  MeasureTo(0);
  PangoLayout* L = LayoutOf(A.Line);
  int LLine = 0, LX = 0;
  pango_layout_index_to_line_x(L, static_cast<int>(A.Offset), FALSE, &LLine, &LX);
  PangoLayoutLine* LL = pango_layout_get_line_readonly(L, LLine);
  if (!LL) return A;
  if (!AEnd) return {A.Line, static_cast<std::size_t>(LL->start_index)};
  std::size_t LEnd = static_cast<std::size_t>(LL->start_index + LL->length);
  // A wrapped line ends before the space it broke at, not at the next line's start.
  if (LLine + 1 < pango_layout_get_line_count(L) && LEnd > static_cast<std::size_t>(LL->start_index))
    LEnd = StepChar({A.Line, LEnd}, false).Offset;
  return {A.Line, LEnd};
}

// A paragraph break counts as one step: forward from the end of a line leads to the start of the
// next, and back again. At either end of the text the place stays as it is.
TTextPos TMemo::StepChar(TTextPos A, bool AForward) const {
  A = ClampPos(A);
  if (FParagraphs.empty()) return A;
  const std::string& T = *FParagraphs[A.Line].Text;
  if (AForward) {
    if (A.Offset < T.size()) return {A.Line, static_cast<std::size_t>(g_utf8_next_char(T.c_str() + A.Offset) - T.c_str())};
    if (A.Line + 1 < FParagraphs.size()) return {A.Line + 1, 0};
    return A;
  }
  if (A.Offset > 0) return {A.Line, static_cast<std::size_t>(g_utf8_prev_char(T.c_str() + A.Offset) - T.c_str())};
  if (A.Line > 0) return {A.Line - 1, FParagraphs[A.Line - 1].Text->size()};
  return A;
}

// Like WordEnd, stays within the paragraph and does not clamp, so A must be a valid place in a
// memo that has text. In "foo_bar baz", offset 5 gives 0 here and 7 from WordEnd.
TTextPos TMemo::WordStart(TTextPos A) const {
  const std::string& T = *FParagraphs[A.Line].Text;
  while (A.Offset > 0) {
    const char* P = g_utf8_prev_char(T.c_str() + A.Offset);
    if (!IsWordChar(g_utf8_get_char(P))) break;
    A.Offset = static_cast<std::size_t>(P - T.c_str());
  }
  return A;
}

TTextPos TMemo::WordEnd(TTextPos A) const {
  const std::string& T = *FParagraphs[A.Line].Text;
  while (A.Offset < T.size() && IsWordChar(g_utf8_get_char(T.c_str() + A.Offset)))
    A.Offset = static_cast<std::size_t>(g_utf8_next_char(T.c_str() + A.Offset) - T.c_str());
  return A;
}

void TMemo::MoveCaret(TTextPos A, bool AExtend, bool AKeepGoalX) {
  A = ClampPos(A);
  int LGoal = FGoalX;
  // Worked out before the fields change. The second part catches a caret that stays put while its
  // selection collapses, which still needs a repaint and a notice.
  bool LChanged = A != FCaret || (!AExtend && FAnchor != A);
  FCaret = A;
  if (!AExtend) FAnchor = A;
  FGoalX = AKeepGoalX ? LGoal : -1;
  // Scrolls before the listener is told, so it finds the view already in place.
  ScrollToCaret();
  if (LChanged) SelectionChanged();
}

// Moves the view no more than needed. With a page of 100 at offset 0, a caret at 140 to 160 sets
// the offset to 60.
void TMemo::ScrollToCaret() {
  TRect R = CaretRect();
  int H = TextRect().Height();
  if (R.Top < FTopOffset)
    SetTopOffset(R.Top);
  else if (R.Bottom > FTopOffset + H)
    SetTopOffset(R.Bottom - H);
}

// Returns whether the key was one of its own. Ctrl is looked at before the switch for the letter
// keys, and inside it only by Home and End.
bool TMemo::SelectionKey(std::uint16_t AKey, TShiftState AShift) {
  bool LExtend = AShift & ssShift, LCtrl = AShift & ssCtrl;
  if (LCtrl && AKey == 'A') {
    SelectAll();
    return true;
  }
  if (LCtrl && (AKey == 'C' || AKey == vk::Insert)) {
    CopyToClipboard();
    return true;
  }
  switch (AKey) {
    case vk::Up:
    case vk::Down:
    case vk::Prior:
    case vk::Next: {
      // In content pixels, so it stays right when the page turn below scrolls the view.
      TRect R = CaretRect();
      // Taken only at the start of a run, so passing through a short line does not pull the caret
      // left for good.
      if (FGoalX < 0) FGoalX = R.Left;
      int LGoal = FGoalX;
      bool LPage = AKey == vk::Prior || AKey == vk::Next;
      bool LForward = AKey == vk::Down || AKey == vk::Next;
      int LStep = LPage ? TextRect().Height() : 1;
      // A page turn moves the view by a page and the caret with it.
      if (LPage) SetTopOffset(FTopOffset + (LForward ? LStep : -LStep));
      // For a caret at rows 40 to 60, Down aims at row 60, the first below it, and Up at row 39.
      // Page Down in a view 100 high aims at 59 + 100 = 159.
      int LY = LForward ? R.Bottom - 1 + LStep : R.Top - LStep;
      // Down on the last line goes to its end. A page turn past the text is left to PosAtContent,
      // which picks the last row and keeps the goal x.
      if (!LPage && BeyondContent(LY)) {
        MoveCaret(LineEdge(FCaret, true), LExtend, true);
      } else if (LY < 0) {
        MoveCaret({}, LExtend, true);
      } else {
        MoveCaret(PosAtContent(LGoal, LY), LExtend, true);
      }
      FGoalX = LGoal;
      return true;
    }
    case vk::Home: MoveCaret(LCtrl ? TTextPos{} : LineEdge(FCaret, false), LExtend); return true;
    case vk::End: MoveCaret(LCtrl ? EndPos() : LineEdge(FCaret, true), LExtend); return true;
    case vk::Left: MoveCaret(StepChar(FCaret, false), LExtend); return true;
    case vk::Right: MoveCaret(StepChar(FCaret, true), LExtend); return true;
    default: return false;
  }
}

// The inherited handler is not called, so arrows move the caret here instead of the focus, and
// Return and Space do not click.
void TMemo::KeyDown(std::uint16_t& AKey, TShiftState AShift) { SelectionKey(AKey, AShift); }

void TMemo::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TWinControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != TMouseButton::mbLeft || FParagraphs.empty()) return;
  TTextPos P = PosAt({X, Y});
  // A single press moves the caret, with Shift extending from the anchor; a double press selects a
  // word.
  if (!(AShift & ssDouble)) {
    MoveCaret(P, AShift & ssShift);
    return;
  }
  const std::string& T = *FParagraphs[P.Line].Text;
  TTextPos A = WordStart(P), B = WordEnd(P);
  // Between words: the one character under the pointer.
  if (A == B && P.Offset < T.size()) B = StepChar(P, true);
  SetSelection(A, B);
  ScrollToCaret();
}

// Draws over the text Paint has just drawn: collects the selected rectangles, clips to them, fills
// them and shows the same layout again in the highlight text colour. X and Y must be those Paint
// used, or the two copies would not line up.
void TMemo::PaintSelection(cairo_t* ACr, std::size_t AIndex, double X, double Y) {
  TTextPos A = std::min(FAnchor, FCaret), B = std::max(FAnchor, FCaret);
  if (A == B || AIndex < A.Line || AIndex > B.Line) return;
  const std::string& T = *FParagraphs[AIndex].Text;
  int LFrom = AIndex == A.Line ? static_cast<int>(A.Offset) : 0;
  int LTo = AIndex == B.Line ? static_cast<int>(B.Offset) : static_cast<int>(T.size());
  bool LBreak = AIndex < B.Line;  // the line break is selected too
  PangoLayout* L = LayoutOf(AIndex);
  std::vector<TRect> LRects;
  PangoLayoutIter* It = pango_layout_get_iter(L);
  do {
    PangoLayoutLine* LL = pango_layout_iter_get_line_readonly(It);
    PangoRectangle LLogical;
    pango_layout_iter_get_line_extents(It, nullptr, &LLogical);
    int LTop = PANGO_PIXELS(LLogical.y), LBottom = PANGO_PIXELS(LLogical.y + LLogical.height);
    // The part of the selection on this shown line, in bytes. A selection of 3 to 9 on a line
    // starting at 0 with length 6 gives 3 to 6.
    int S = std::max(LFrom, LL->start_index), E = std::min(LTo, LL->start_index + LL->length);
    if (S < E) {
      int* LRanges = nullptr;
      int N = 0;
      // One stretch of bytes may give several x ranges where text runs in both directions. The
      // array is ours to free.
      pango_layout_line_get_x_ranges(LL, S, E, &LRanges, &N);
      for (int K = 0; K < N; ++K)
        LRects.push_back({PANGO_PIXELS(LRanges[2 * K]), LTop, PANGO_PIXELS(LRanges[2 * K + 1]), LBottom});
      g_free(LRanges);
    }
    if (LBreak && pango_layout_iter_at_last_line(It)) {
      int LEnd = PANGO_PIXELS(LLogical.x + LLogical.width);
      // A narrow block stands for the selected break, which also makes a selected empty line
      // visible.
      LRects.push_back({LEnd, LTop, LEnd + std::max(2, LineHeight() / 4), LBottom});
    }
  } while (pango_layout_iter_next_line(It));
  pango_layout_iter_free(It);
  if (LRects.empty()) return;
  const TCustomStyle* LStyle = TStyleManager::ActiveStyle();
  cairo_save(ACr);
  for (const TRect& R : LRects) cairo_rectangle(ACr, X + R.Left, Y + R.Top, R.Width(), R.Height());
  cairo_clip(ACr);
  CairoSetColor(ACr, LStyle->GetSystemColor(clHighlight));
  cairo_paint(ACr);
  CairoSetColor(ACr, LStyle->GetSystemColor(clHighlightText));
  cairo_move_to(ACr, X, Y);
  pango_cairo_show_layout(ACr, L);
  // Brings back the clip and the font colour that Paint goes on using for the next paragraphs and
  // the caret.
  cairo_restore(ACr);
}

// Fills with the colour already set on the context, one pixel wide. Text scrolled out of view
// needs no test, since Paint has clipped to the text area.
void TMemo::PaintCaret(cairo_t* ACr, const TRect& AText) {
  TRect R = CaretRect();
  cairo_rectangle(ACr, AText.Left + HorzMargin + R.Left, AText.Top + R.Top - FTopOffset, 1, R.Height());
  cairo_fill(ACr);
}
