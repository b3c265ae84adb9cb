/*
 * Checks TMemo from the text it stores up to what it does for a user. The line and layout tests
 * run on a bare memo with no owner or application, reading its lines, its heights and its counters
 * of laid out and measured paragraphs. The paint tests put the memo on a blue form and compare
 * pixels of the headless display, while the TMemoAppTest cases queue keys, clicks and wheel turns
 * and pump them with ProcessMessages. The height cache and the active style outlive a single memo,
 * so tests that count layouts clear the cache first, and tests that set a style reset it at the
 * end. The last test builds a memo from layout text.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>

#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/controls/Form.h"
#include "platform/controls/Memo.h"
#include "platform/graphics/Canvas.h"
#include "platform/streaming/ReadError.h"
#include "platform/streaming/Registry.h"
#include "platform/styles/StyleManager.h"

namespace {
// Long enough to take more than two lines at the 380 px width the layout tests use, so a change of
// width shows in its height.
const std::string Filler =
    "Sed ut perspiciatis unde omnis iste natus error sit voluptatem accusantium doloremque laudantium, totam rem "
    "aperiam, eaque ipsa quae ab illo inventore veritatis et quasi architecto beatae vitae dicta sunt explicabo.";

// Gives a colour as the opaque ARGB word that the display's pixels are compared with. RGB(0, 120,
// 215) becomes 0xFF0078D7: red moves up to bits 16 to 23, green to bits 8 to 15, and blue stays
// lowest. It only moves channels about and looks up no system colour, so expected colours are
// written as plain RGB values.
constexpr std::uint32_t Opaque(TColor C) {
  return 0xFF000000u | std::uint32_t(GetRValue(C)) << 16 | std::uint32_t(GetGValue(C)) << 8 | GetBValue(C);
}

// A headless display for the forms of one test.
struct TDisplayScope {
  // Not owned: the pointer is taken before the backend is moved into CreateApplication, and is for
  // use only while the application lives.
  THeadlessBackend* Display;
  TDisplayScope() {
    auto L = std::make_unique<THeadlessBackend>(400, 300);
    Display = L.get();
    CreateApplication(std::move(L));
  }
  ~TDisplayScope() { DestroyApplication(); }
};

// A memo on a blue form that paints with no style, shown on a display of its own.
struct TMemoOnForm {
  // Declared before Form, so the application exists when the form is built and is destroyed only
  // after the form is gone.
  TDisplayScope Scope;
  TForm Form{nullptr};
  // Created with Form as its owner; nothing here deletes it.
  TMemo* Memo;
  explicit TMemoOnForm(TRect ABounds, int AFontHeight = -15) {
    Form.SetStyleElements(0);
    Form.SetColor(clBlue);
    Form.SetBounds(0, 0, 400, 300);
    Memo = new TMemo(&Form);
    Memo->SetParent(&Form);
    Memo->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
    Memo->SetBorderStyle(TBorderStyle::bsNone);
    Memo->Font().SetName("Segoe UI");
    Memo->Font().SetHeight(AFontHeight);
    Form.Show();
    // Tests that want the caret give the memo the focus themselves.
    Form.SetActiveControl(nullptr);
  }
  // Reads one pixel in the coordinates of the form's window, so a memo placed at (50, 40) has its
  // first pixel there and not at (0, 0).
  std::uint32_t Pixel(int X, int Y) const { return Scope.Display->WindowPixel(Form.Window(), X, Y); }
};
}  // namespace

TEST(MemoLinesTest, SplitsAtEachLineBreakAndJoinsWithCrLf) {
  struct TCase {
    const char* Name;
    // Each entry is passed to AddLine in a call of its own, so two entries show how a second call
    // joins on to the first.
    std::vector<std::string> Added;
    std::vector<std::string> Lines;
    // Breaks stand between lines and not after the last, so n lines give n - 1 of them: the six
    // lines of the "appends" case are joined by five CR LF pairs.
    std::string Text;
  } Cases[] = {
      {"plain", {"a"}, {"a"}, "a"},
      {"empty line", {""}, {""}, ""},
      {"CR LF pair", {"a\r\n\r\nb"}, {"a", "", "b"}, "a\r\n\r\nb"},
      {"LF and CR alone", {"a\nb\rc"}, {"a", "b", "c"}, "a\r\nb\r\nc"},
      {"LF CR is two breaks", {"a\n\rb"}, {"a", "", "b"}, "a\r\n\r\nb"},
      {"trailing break", {"x\r\n"}, {"x", ""}, "x\r\n"},
      {"trailing pair", {"x\r\n\r\n"}, {"x", "", ""}, "x\r\n\r\n"},
      {"appends after what is there", {"p\r\n\r\n", "q\r\n\r\n"}, {"p", "", "", "q", "", ""}, "p\r\n\r\n\r\nq\r\n\r\n"},
      {"UTF-8 untouched", {"caf\xC3\xA9\r\n\xE2\x80\x94"}, {"caf\xC3\xA9", "\xE2\x80\x94"}, "caf\xC3\xA9\r\n\xE2\x80\x94"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemo LMemo(nullptr);
    for (const std::string& S : C.Added) LMemo.AddLine(S);
    // Must hold before going on, because the loop below indexes C.Lines by the memo's own count.
    ASSERT_EQ(LMemo.LinesCount(), int(C.Lines.size()));
    for (int I = 0; I < LMemo.LinesCount(); ++I) EXPECT_EQ(LMemo.Line(I), C.Lines[I]) << "line " << I;
    EXPECT_EQ(LMemo.Text(), C.Text);
    // The text reads back as the same lines (an empty text as none).
    TMemo LCopy(nullptr);
    // The one case that can't survive the round trip is a single empty line: its text is "", which
    // SetText reads as no lines at all.
    LCopy.SetText(LMemo.Text());
    EXPECT_EQ(LCopy.LinesCount(), C.Text.empty() ? 0 : LMemo.LinesCount());
    EXPECT_EQ(LCopy.Text(), LMemo.Text());
  }
}

TEST(MemoLinesTest, SetTextReplacesAndClearEmpties) {
  TMemo LMemo(nullptr);
  LMemo.SetBounds(0, 0, 200, 100);
  for (int I = 0; I < 50; ++I) LMemo.AddLine("line");
  // Fifty lines overfill the 100 px memo, so it can really be scrolled, and the 0 expected below
  // shows that SetText went back to the top.
  LMemo.SetTopOffset(100);
  LMemo.SetText("one\r\ntwo");
  EXPECT_EQ(LMemo.LinesCount(), 2);
  EXPECT_EQ(LMemo.TopOffset(), 0);
  LMemo.SetText("");
  EXPECT_EQ(LMemo.LinesCount(), 0);
  EXPECT_EQ(LMemo.ContentHeight(), 0);
  LMemo.AddLine("again");
  LMemo.Clear();
  EXPECT_EQ(LMemo.LinesCount(), 0);
  EXPECT_EQ(LMemo.Text(), "");
}

TEST(MemoLayoutTest, AppendingLaysOutOnlyWhatWasAppended) {
  // Laid out heights are kept outside the memos and shared between them, so the counts below start
  // from zero only with an empty cache.
  TMemo::ClearHeightCache();
  TMemo LMemo(nullptr);
  LMemo.SetBounds(0, 0, 380, 345);
  for (int I = 0; I < 1000; ++I) LMemo.AddLine(Filler);
  EXPECT_EQ(LMemo.LayoutCount(), 0);  // nothing is laid out until it is needed
  EXPECT_EQ(LMemo.MeasureCount(), 0);
  int LHeight = LMemo.ContentHeight();
  // One text, stored once, laid out once; its height serves every copy.
  EXPECT_EQ(LMemo.LayoutCount(), 1);
  // MeasureCount goes up for each paragraph whose height is settled, LayoutCount only for a text
  // that had to be laid out: here 1000 against 1.
  EXPECT_EQ(LMemo.MeasureCount(), 1000);
  // Compares addresses, not contents: equal paragraphs refer to one stored string.
  EXPECT_EQ(&LMemo.Line(0), &LMemo.Line(999));
  EXPECT_GT(LHeight, 1000 * 2 * LMemo.LineHeight());  // each wraps at 376 px

  // A new text of one line: one more layout, one more measure, and the thousand paragraphs before
  // it are left alone.
  LMemo.AddLine("one more");
  EXPECT_EQ(LMemo.ContentHeight(), LHeight + LMemo.LineHeight());
  EXPECT_EQ(LMemo.LayoutCount(), 2);
  // One call, but two paragraphs with new texts, so layouts go from 2 to 4 and measures from 1001
  // to 1003.
  LMemo.AddLine("two\r\nmore");
  EXPECT_EQ(LMemo.ContentHeight(), LHeight + 3 * LMemo.LineHeight());
  EXPECT_EQ(LMemo.LayoutCount(), 4);
  EXPECT_EQ(LMemo.MeasureCount(), 1003);

  // Another memo of that width and font lays none of it out again.
  TMemo LOther(nullptr);
  LOther.SetBounds(0, 0, 380, 100);
  // Both paragraphs are texts that LMemo has already laid out at this width, so their heights come
  // from the cache. The memo's own height differs (100 against 345) and plays no part.
  LOther.AddLine(Filler + "\r\none more");
  // All thousand paragraphs are equally high, so the division gives the exact height of one.
  EXPECT_EQ(LOther.ContentHeight(), LHeight / 1000 + LMemo.LineHeight());
  EXPECT_EQ(LOther.LayoutCount(), 0);
  EXPECT_EQ(&LOther.Line(0), &LMemo.Line(0));
}

TEST(MemoLayoutTest, ScrollingFindsTheEndWithoutLayingOutTheText) {
  TMemo::ClearHeightCache();
  TMemo LMemo(nullptr);
  LMemo.SetBounds(0, 0, 380, 345);
  std::string LText;
  // Each round adds a numbered filler and an empty line. Six rounds hold twelve breaks and so
  // thirteen paragraphs, but only seven different texts, the empty one included.
  for (int I = 0; I < 6; ++I) LText += Filler + " " + std::to_string(I) + "\r\n\r\n";
  for (int I = 0; I < 1000; ++I) LMemo.AddLine(LText);
  const int LParagraphs = LMemo.LinesCount();
  ASSERT_EQ(LParagraphs, 13000);

  // A page down measures about a page more, and lays out no more than it
  // meets and the caret's line it leaves.
  std::uint16_t LKey = vk::Next;
  // The key goes straight to the memo, which here has no form and no focus.
  LMemo.KeyDown(LKey, 0);
  // A page is the height of the text area, without the border.
  EXPECT_EQ(LMemo.TopOffset(), LMemo.TextRect().Height());
  EXPECT_LT(LMemo.MeasureCount(), 50);
  // Seven different texts plus the line the caret leaves.
  EXPECT_LE(LMemo.LayoutCount(), 8);

  // Ctrl+End measures the rest from the heights already known; the caret's
  // line at each end is laid out too.
  LKey = vk::End;
  LMemo.KeyDown(LKey, ssCtrl);
  EXPECT_EQ(LMemo.MeasureCount(), LParagraphs);
  EXPECT_LE(LMemo.LayoutCount(), 9);
  const int LEnd = LMemo.TopOffset();
  // The furthest offset puts the bottom of the text on the bottom of the text area, so the Page
  // Down that follows can't move it.
  EXPECT_EQ(LEnd, LMemo.ContentHeight() - LMemo.TextRect().Height());
  LKey = vk::Next;
  LMemo.KeyDown(LKey, 0);
  EXPECT_EQ(LMemo.TopOffset(), LEnd);

  // A narrower memo measures afresh, again from one layout per text.
  LMemo.SetWidth(200);
  LKey = vk::End;
  LMemo.KeyDown(LKey, ssCtrl);
  // The counter runs on from before, so the limit is twice the 9 allowed for the first width.
  EXPECT_LE(LMemo.LayoutCount(), 18);
  EXPECT_EQ(LMemo.TopOffset(), LMemo.ContentHeight() - LMemo.TextRect().Height());
  EXPECT_GT(LMemo.TopOffset(), LEnd);
}

TEST(MemoLayoutTest, WidthChangesRewrapAndHeightChangesDoNot) {
  TMemo::ClearHeightCache();
  TMemo LMemo(nullptr);
  LMemo.SetBounds(0, 0, 380, 345);
  LMemo.AddLine(Filler);
  // An empty paragraph still takes a line and a layout of its own.
  LMemo.AddLine("");
  int LWide = LMemo.ContentHeight();
  int LCount = LMemo.LayoutCount();

  LMemo.SetHeight(600);
  EXPECT_EQ(LMemo.ContentHeight(), LWide);
  EXPECT_EQ(LMemo.LayoutCount(), LCount);

  LMemo.SetWidth(190);
  int LNarrow = LMemo.ContentHeight();
  EXPECT_GT(LNarrow, LWide);
  // Two different texts, the filler and the empty line, are each laid out once for the new width.
  EXPECT_EQ(LMemo.LayoutCount(), LCount + 2);

  // A border takes 1 px each side from the wrap width as well.
  LMemo.SetBorderStyle(TBorderStyle::bsNone);
  LMemo.SetWidth(380);
  EXPECT_EQ(LMemo.ContentHeight(), LWide);
  EXPECT_EQ(LMemo.TextRect(), TRect::Bounds(0, 0, 380, 600));

  // Without wrapping each of the two paragraphs is one line high, however long it is.
  LMemo.SetWordWrap(false);
  EXPECT_EQ(LMemo.ContentHeight(), 2 * LMemo.LineHeight());
  LCount = LMemo.LayoutCount();
  LMemo.SetWidth(100);  // without wrapping the width does not matter
  EXPECT_EQ(LMemo.ContentHeight(), 2 * LMemo.LineHeight());
  EXPECT_EQ(LMemo.LayoutCount(), LCount);

  LMemo.SetWordWrap(true);
  // The width is 100 by now, less than the 190 that gave LNarrow, and the larger font adds to the
  // height as well.
  LMemo.Font().SetHeight(-30);
  EXPECT_GT(LMemo.ContentHeight(), LNarrow);
}

TEST(MemoPaintTest, DrawsOnlyTheParagraphsInView) {
  TMemoOnForm F(TRect::Bounds(0, 0, 380, 290));
  for (int I = 0; I < 1001; ++I) F.Memo->AddLine("Line " + std::to_string(I));
  // The lines that fit whole, plus one cut off at the bottom. With lines of 20 px, 290 / 20 is 14,
  // so 15 are in view. The checks allow one either way.
  int LVisible = 290 / F.Memo->LineHeight() + 1;

  F.Form.PaintAll();
  int LDrawn = F.Memo->DrawCount();
  EXPECT_GE(LDrawn, LVisible - 1);
  EXPECT_LE(LDrawn, LVisible + 1);
  EXPECT_LE(F.Memo->LayoutCount(), LVisible + 1);  // measuring only what is in view

  F.Memo->SetTopOffset(F.Memo->ContentHeight() / 2);
  // Read only after ContentHeight above has measured the whole text, so that the difference below
  // counts just what painting lays out.
  int LLayouts = F.Memo->LayoutCount();
  F.Form.PaintAll();
  EXPECT_LE(F.Memo->DrawCount() - LDrawn, LVisible + 1);
  EXPECT_LE(F.Memo->LayoutCount() - LLayouts, LVisible + 1);

  // A damaged strip one line high draws one or two paragraphs.
  LDrawn = F.Memo->DrawCount();
  // The canvas lives in an inner block so that it is gone before the surface it draws on is
  // destroyed.
  cairo_surface_t* LScratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
  {
    TCanvas LCanvas(LScratch);
    // A strip as high as a line lies within one line or straddles two, depending on where the
    // scrolled text falls.
    LCanvas.ClipRect({0, 100, 380, 100 + F.Memo->LineHeight()});
    F.Memo->Paint(LCanvas);
  }
  cairo_surface_destroy(LScratch);
  EXPECT_GE(F.Memo->DrawCount() - LDrawn, 1);
  EXPECT_LE(F.Memo->DrawCount() - LDrawn, 2);
}

TEST(MemoPaintTest, PaintsItsColoursExactlyUnderEitherStyle) {
  struct TCase {
    const char* Name;
    const char* Style;
    // The parts of the memo the active style may colour. With seBorder alone, the memo's own
    // colour and font colour must come through unchanged.
    TStyleElements Elements;
    // The third case sets system colours. As the style may touch only the border, they must
    // resolve to the system's light grey and black even while the dark style is active.
    TColor Color, FontColor;
    TColor Back, Text;  // what must be painted
  } Cases[] = {
      {"plain colours, system style", "Windows", AllStyleElements, RGB(26, 26, 26), RGB(192, 192, 192),
       RGB(26, 26, 26), RGB(192, 192, 192)},
      {"plain colours, border only, dark style", "Quenlo Dark", seBorder, RGB(26, 26, 26), RGB(192, 192, 192),
       RGB(26, 26, 26), RGB(192, 192, 192)},
      {"system colours, border only, dark style: the system table", "Quenlo Dark", seBorder, clBtnFace,
       clWindowText, RGB(240, 240, 240), RGB(0, 0, 0)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The style is set before the form is built, so the memo is created and first painted under
    // it.
    ASSERT_TRUE(TStyleManager::TrySetStyle(C.Style, false));
    TMemoOnForm F(TRect::Bounds(50, 40, 200, 150), -30);
    F.Memo->SetStyleElements(C.Elements);
    F.Memo->SetColor(C.Color);
    F.Memo->Font().SetColor(C.FontColor);
    // Keeps the row of Ms on one line. It is then cut off at the memo's edge, and the text is
    // exactly two lines high, which the scrolling below relies on.
    F.Memo->SetWordWrap(false);
    F.Memo->AddLine("");
    F.Memo->AddLine("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");  // runs past the right edge
    F.Form.PaintAll();
    int LLine = F.Memo->LineHeight();
    // Counts pixels of exactly the text colour between two heights given from the memo's top.
    // Blended glyph edges don't count, so the limits used with it are low.
    auto LTextPixels = [&](int ATop, int ABottom) {
      int N = 0;
      for (int Y = 40 + ATop; Y < 40 + ABottom; ++Y)
        for (int X = 50; X < 250; ++X) N += F.Pixel(X, Y) == Opaque(C.Text);
      return N;
    };
    // Sweeps the whole window, so one stray pixel of text outside the memo fails the test.
    for (int Y = 0; Y < 300; ++Y)
      for (int X = 0; X < 400; ++X) {
        std::uint32_t P = F.Pixel(X, Y);
        if (!TRect::Bounds(50, 40, 200, 150).Contains(TPoint{X, Y})) {
          ASSERT_EQ(P, Opaque(clBlue)) << "outside the memo at " << X << "," << Y;
          continue;
        }
        // Inside: the background, the text colour or a blend of the two.
        for (int Shift : {0, 8, 16}) {
          // Each channel is checked by itself, with 1 to spare for rounding in the blend: for a
          // back of 26 and a text of 192, anything from 25 to 193 passes.
          int V = (P >> Shift) & 0xFF;
          int A = (Opaque(C.Back) >> Shift) & 0xFF, B = (Opaque(C.Text) >> Shift) & 0xFF;
          ASSERT_GE(V, std::min(A, B) - 1) << X << "," << Y;
          ASSERT_LE(V, std::max(A, B) + 1) << X << "," << Y;
        }
      }
    EXPECT_EQ(F.Pixel(50, 40), Opaque(C.Back));
    EXPECT_EQ(F.Pixel(51, 40 + LLine + LLine / 2), Opaque(C.Back));  // the left margin
    // The memo's last pixel: 50 + 200 - 1 across and 40 + 150 - 1 down.
    EXPECT_EQ(F.Pixel(249, 189), Opaque(C.Back));
    // The first line is empty, so the text colour may appear only from the second line on.
    EXPECT_EQ(LTextPixels(0, LLine), 0);
    EXPECT_GT(LTextPixels(LLine, 2 * LLine), 100);

    // One line down, the text moves into the top band.
    F.Memo->SetHeight(LLine + LLine / 2);
    F.Memo->SetTopOffset(LLine);
    // With lines of 40 px the text is 80 high and the memo 60, so a wish for 40 is cut back to 20.
    const int LClamped = 2 * LLine - (LLine + LLine / 2);  // two lines in a 1.5-line memo
    EXPECT_EQ(F.Memo->TopOffset(), LClamped);
    // A lower memo could scroll further, but the offset stays where it is until it is set again.
    F.Memo->SetHeight(LLine);
    EXPECT_EQ(F.Memo->TopOffset(), LClamped);
    F.Memo->SetTopOffset(LLine);
    EXPECT_EQ(F.Memo->TopOffset(), LLine);
    F.Form.PaintAll();
    EXPECT_GT(LTextPixels(0, LLine), 100);
    // The memo has shrunk, so the form must have painted its own colour over the rows it gave up.
    EXPECT_EQ(F.Pixel(50, 40 + LLine), Opaque(clBlue));  // below the memo
  }
  // The active style belongs to the whole process and would otherwise carry over into the tests
  // that follow.
  TStyleManager::ResetToSystemStyle();
}

TEST(MemoPaintTest, TheSelectionInTheStylesHighlightAndTheCaretOnlyWithFocus) {
  ASSERT_TRUE(TStyleManager::TrySetStyle("Quenlo Dark", false));
  TMemoOnForm F(TRect::Bounds(50, 40, 300, 150), -30);
  F.Memo->SetStyleElements(seBorder);
  F.Memo->SetColor(RGB(26, 26, 26));
  F.Memo->Font().SetColor(RGB(192, 192, 192));
  F.Memo->AddLine("MMMM  MMMM");
  F.Memo->AddLine("MMMM");
  const int LH = F.Memo->LineHeight();
  // Counts pixels of exactly AColor in window coordinates; the right and bottom limits are left
  // out of the count.
  auto LCount = [&](int ALeft, int ARight, int ATop, int ABottom, TColor AColor) {
    int N = 0;
    for (int Y = ATop; Y < ABottom; ++Y)
      for (int X = ALeft; X < ARight; ++X) N += F.Pixel(X, Y) == Opaque(AColor);
    return N;
  };
  // "MM  MM" selected on the first line, the line break and "MM" of the second.
  F.Memo->SetSelection({0, 2}, {1, 2});
  F.Form.PaintAll();
  // Collapses the selection for a moment to read where its start lies, because CaretRect tells
  // only of the caret. It counts from where the text begins, 2 px inside the memo's left edge at
  // 50, hence the 52. The real selection is set again below, before the next CaretRect is read.
  int LSelLeft = 52 + [&] {
    F.Memo->SetSelection({0, 2}, {0, 2});
    return F.Memo->CaretRect().Left;
  }();
  F.Memo->SetSelection({0, 2}, {1, 2});
  int LSelRight = 52 + F.Memo->CaretRect().Left;  // the caret, at the selection's end on line 2
  // Counts up to 350, the memo's right edge, taking in whatever is highlighted for the selected
  // line break.
  EXPECT_GT(LCount(LSelLeft, 350, 40, 40 + LH, RGB(0, 120, 215)), 100) << "the highlight on line 1";
  EXPECT_GT(LCount(LSelLeft, 350, 40, 40 + LH, RGB(255, 255, 255)), 20) << "selected text in the highlight text colour";
  EXPECT_EQ(LCount(50, LSelLeft - 1, 40, 40 + LH, RGB(0, 120, 215)), 0) << "nothing before the selection";
  EXPECT_GT(LCount(52, LSelRight, 40 + LH, 40 + 2 * LH, RGB(0, 120, 215)), 50);
  EXPECT_EQ(LCount(LSelRight + 1, 350, 40 + LH, 190, RGB(0, 120, 215)), 0) << "nothing after it";

  // The caret: in the text colour where the memo has the focus, absent otherwise.
  F.Memo->SetSelection({0, 5}, {0, 5});  // between the two spaces
  int LCaretX = 52 + F.Memo->CaretRect().Left;
  F.Form.PaintAll();
  EXPECT_EQ(LCount(LCaretX, LCaretX + 1, 40, 40 + LH, RGB(192, 192, 192)), 0);
  EXPECT_EQ(LCount(50, 350, 40, 190, RGB(0, 120, 215)), 0);
  // Nothing but the focus changes between the two paints, so it alone accounts for the caret
  // appearing.
  F.Form.SetActiveControl(F.Memo);
  F.Form.PaintAll();
  // The caret need not fill the line from top to bottom, so three quarters of its height is
  // enough.
  EXPECT_GE(LCount(LCaretX, LCaretX + 1, 40, 40 + LH, RGB(192, 192, 192)), LH * 3 / 4);
  EXPECT_EQ(LCount(LCaretX + 2, LCaretX + 4, 40, 40 + LH, RGB(192, 192, 192)), 0) << "one pixel wide, in the gap";
  TStyleManager::ResetToSystemStyle();
}

TEST(MemoPaintTest, SingleBorderFramesAndInsets) {
  TMemoOnForm F(TRect::Bounds(10, 10, 100, 60));
  F.Memo->SetStyleElements(0);
  F.Memo->SetColor(RGB(26, 26, 26));
  F.Memo->SetBorderStyle(TBorderStyle::bsSingle);
  // One pixel of frame on each side leaves 98 by 58 of the 100 by 60.
  EXPECT_EQ(F.Memo->TextRect(), TRect::Bounds(1, 1, 98, 58));
  F.Form.PaintAll();
  // The four corners and a point on the top edge. The far corner is 10 + 100 - 1 across and 10 +
  // 60 - 1 down.
  for (TPoint P : {TPoint{10, 10}, TPoint{109, 10}, TPoint{10, 69}, TPoint{109, 69}, TPoint{60, 10}})
    EXPECT_EQ(F.Pixel(P.X, P.Y), Opaque(RGB(160, 160, 160))) << P.X << "," << P.Y;
  EXPECT_EQ(F.Pixel(11, 11), Opaque(RGB(26, 26, 26)));
}

namespace {
// The memo on a form's scroll box that is wider than the window, so the box
// has a horizontal bar and takes vertical wheel turns sideways.
class TMemoAppTest : public ::testing::Test {
protected:
  THeadlessBackend* Display = nullptr;
  TForm* Form = nullptr;
  TScrollBox* Box = nullptr;
  TMemo* Memo = nullptr;
  void SetUp() override {
    auto L = std::make_unique<THeadlessBackend>(800, 600);
    Display = L.get();
    CreateApplication(std::move(L));
    Application->CreateForm(Form);
    Form->SetBounds(0, 0, 800, 600);
    Box = new TScrollBox(Form);
    Box->SetParent(Form);
    Box->SetBorderStyle(TBorderStyle::bsNone);
    Box->SetAlign(TAlign::alClient);
    auto* LFar = new TPanel(Form);
    LFar->SetParent(Box);
    // Reaches to x = 1510 in a box 800 wide, which is what gives the box its horizontal bar.
    LFar->SetBounds(1500, 0, 10, 10);
    Memo = new TMemo(Form);
    Memo->SetParent(Box);
    Memo->SetBounds(100, 100, 300, 200);
    Memo->SetBorderStyle(TBorderStyle::bsNone);
    for (int I = 0; I < 50; ++I) Memo->AddLine("Line " + std::to_string(I));
    Form->Show();
    // Lets the showing, the first focus and the first paint finish, so each test starts from a
    // settled form.
    Application->ProcessMessages();
  }
  void TearDown() override { DestroyApplication(); }
};
}  // namespace

TEST_F(TMemoAppTest, TakesFocusByTabAndByClick) {
  EXPECT_TRUE(Memo->TabStop());
  Display->Key(vk::Tab);
  Application->ProcessMessages();
  EXPECT_TRUE(Memo->Focused());
  // Takes the focus away first, so that the click alone must bring it back. The point (200, 200)
  // lies inside the memo.
  Form->SetActiveControl(nullptr);
  Display->Tap(200, 200);
  Application->ProcessMessages();
  EXPECT_TRUE(Memo->Focused());
}

TEST_F(TMemoAppTest, CaretKeysMoveTheCaretAndTheViewFollowsIt) {
  ASSERT_TRUE(Memo->Focused());  // the form's first control, focused on showing
  // Fifty lines of LH px in a view of 200 px; with lines of 20 px the furthest offset is 800.
  const int LH = Memo->LineHeight(), LPage = 200, LMax = 50 * LH - 200;
  ASSERT_EQ(Memo->MaxTopOffset(), LMax);
  auto LPress = [&](std::uint16_t AKey, TShiftState AShift = 0) {
    Display->Key(AKey, AShift);
    Application->ProcessMessages();
  };
  // Down walks line by line; the view moves only once the caret would leave it.
  for (std::size_t I = 1; I < 30; ++I) {
    LPress(vk::Down);
    ASSERT_EQ(Memo->CaretPos(), (TTextPos{I, 0})) << I;
    ASSERT_EQ(Memo->TopOffset(), std::max(0, int(I + 1) * LH - LPage)) << I;
  }
  int LLowest = Memo->TopOffset();
  // Tests and then lowers I, so the body sees 28 down to 0 without the unsigned counter passing
  // below zero.
  for (std::size_t I = 29; I-- > 0;) {
    LPress(vk::Up);
    ASSERT_EQ(Memo->CaretPos(), (TTextPos{I, 0})) << I;
    ASSERT_EQ(Memo->TopOffset(), std::min(LLowest, int(I) * LH)) << I;
  }
  struct {
    std::uint16_t Key;
    TShiftState Shift;
    TTextPos Caret;
    int Top;
  } Steps[] = {
      {vk::Up, 0, {0, 0}, 0},          {vk::Prior, 0, {0, 0}, 0},    {vk::Right, 0, {0, 1}, 0},
      {vk::End, 0, {0, 6}, 0},         {vk::Right, 0, {1, 0}, 0},    {vk::Left, 0, {0, 6}, 0},
      {vk::Home, 0, {0, 0}, 0},        {vk::End, ssCtrl, {49, 7}, LMax}, {vk::Down, 0, {49, 7}, LMax},
      {vk::Next, 0, {49, 7}, LMax},    {vk::Home, ssCtrl, {0, 0}, 0},
  };
  int LStep = 0;
  for (const auto& S : Steps) {
    LPress(S.Key, S.Shift);
    EXPECT_EQ(Memo->CaretPos(), S.Caret) << "step " << LStep;
    EXPECT_EQ(Memo->TopOffset(), S.Top) << "step " << LStep;
    EXPECT_FALSE(Memo->HasSelection()) << "step " << LStep;
    ++LStep;
  }
  // A page turn moves the view by a page and the caret with it.
  LPress(vk::Down);
  LPress(vk::Down);
  int LOnScreen = Memo->CaretRect().Top - Memo->TopOffset();
  LPress(vk::Next);
  EXPECT_EQ(Memo->TopOffset(), LPage);
  // A page need not be a whole number of lines, so the caret may land up to one line away from its
  // old place on screen.
  EXPECT_NEAR(Memo->CaretRect().Top - Memo->TopOffset(), LOnScreen, LH);
  LPress(vk::Prior);
  EXPECT_EQ(Memo->TopOffset(), 0);
  EXPECT_EQ(Memo->CaretPos(), (TTextPos{2, 0}));
  // A taller memo keeps the end of the text at its bottom.
  Memo->SetTopOffset(LMax);
  Memo->SetHeight(400);
  // The furthest offset shrinks as the memo grows, and the offset is pulled back with it.
  EXPECT_EQ(Memo->TopOffset(), 50 * LH - 400);
}

TEST_F(TMemoAppTest, ShiftExtendsASelectionThatCopiesAsTheMemoHoldsIt) {
  auto LPress = [&](std::uint16_t AKey, TShiftState AShift = 0) {
    Display->Key(AKey, AShift);
    Application->ProcessMessages();
  };
  struct {
    const char* Name;
    std::vector<std::pair<std::uint16_t, TShiftState>> Keys;
    std::string Selected;
  } Cases[] = {
      {"Shift+Down twice", {{vk::Down, ssShift}, {vk::Down, ssShift}}, "Line 0\r\nLine 1\r\n"},
      {"Shift+Right", {{vk::Right, ssShift}, {vk::Right, ssShift}}, "Li"},
      {"Shift+End on line 3", {{vk::Down, 0}, {vk::Down, 0}, {vk::Down, 0}, {vk::End, ssShift}}, "Line 3"},
      {"back over the anchor", {{vk::Down, 0}, {vk::Right, ssShift}, {vk::Up, ssShift}}, "ine 0\r\n"},
      {"Shift+Ctrl+End", {{vk::Down, 0}, {vk::Down, 0}, {vk::End, ssShift | ssCtrl}}, Memo->Text().substr(16)},
      {"Ctrl+A", {{vk::Down, 0}, {'A', ssCtrl}}, Memo->Text()},
      {"Shift+Page Down", {{vk::Next, ssShift}}, ""},
      {"a move without Shift ends it", {{vk::Down, ssShift}, {vk::Down, 0}}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Puts anchor and caret back at the start of the text, so that no case depends on the one
    // before.
    Memo->SetSelection({}, {});
    for (auto [K, S] : C.Keys) LPress(K, S);
    // How many lines a page takes depends on the font, so this case checks the two ends of the
    // selection and not its text.
    if (std::string(C.Name) == "Shift+Page Down") {
      EXPECT_EQ(Memo->SelAnchor(), (TTextPos{}));
      EXPECT_GT(Memo->CaretPos().Line, 5u);
      continue;
    }
    EXPECT_EQ(Memo->SelText(), C.Selected);
    if (C.Selected.empty()) continue;
    EXPECT_EQ(Display->PrimarySelectionText(), C.Selected);  // offered for a middle click at once
    LPress('C', ssCtrl);
    EXPECT_EQ(Display->ClipboardText(), C.Selected);
    // Empties the clipboard, so that what is read next can only have been put there by
    // Ctrl+Insert.
    Display->SetClipboardText("", false);
    LPress(vk::Insert, ssCtrl);
    EXPECT_EQ(Display->ClipboardText(), C.Selected);
  }
  EXPECT_EQ(Memo->Text(), [] {
    std::string L;
    for (int I = 0; I < 50; ++I) L += (I ? "\r\n" : "") + std::string("Line ") + std::to_string(I);
    return L;
  }()) << "the text stays as it was";
}

TEST_F(TMemoAppTest, AClickPlacesTheCaretAndADoubleClickSelectsAWord) {
  const int LH = Memo->LineHeight();
  // Half a line is added to hit the middle of the row; the view is still at the top, so row 5
  // starts at 5 * LH.
  Display->Tap(100 + 3, 100 + 5 * LH + LH / 2);  // at the start of "Line 5"
  Application->ProcessMessages();
  EXPECT_EQ(Memo->CaretPos(), (TTextPos{5, 0}));
  EXPECT_FALSE(Memo->HasSelection());
  Display->DoubleClick(100 + 10, 100 + 5 * LH + LH / 2);
  Application->ProcessMessages();
  EXPECT_EQ(Memo->SelText(), "Line");
  // Nothing lies under the pointer here, so the last word of the line is taken.
  Display->DoubleClick(100 + Memo->Width() - 5, 100 + 7 * LH + LH / 2);  // past the end of "Line 7"
  Application->ProcessMessages();
  EXPECT_EQ(Memo->SelText(), "7");
  Display->Key('C', ssCtrl);
  Application->ProcessMessages();
  EXPECT_EQ(Display->ClipboardText(), "7");
}

TEST_F(TMemoAppTest, WheelScrollsTheMemoThenPassesOnAtTheEnds) {
  const int LH = Memo->LineHeight(), LMax = Memo->MaxTopOffset();
  ASSERT_TRUE(Box->HorzScrollBar().Shown);
  Display->Wheel(200, 200, 0, -1);  // a notch towards the user
  Application->ProcessMessages();
  EXPECT_EQ(Memo->TopOffset(), 3 * LH);
  // A notch is three lines, so two would go back six; only three were scrolled, and the offset
  // stops at 0.
  Display->Wheel(200, 200, 0, 2);
  Application->ProcessMessages();
  EXPECT_EQ(Memo->TopOffset(), 0);
  EXPECT_EQ(Box->HorzScrollBar().Position, 0);

  Memo->SetTopOffset(LMax);
  Display->Wheel(200, 200, 0, -1);  // nothing left below: the box takes it
  Application->ProcessMessages();
  EXPECT_EQ(Memo->TopOffset(), LMax);
  EXPECT_GT(Box->HorzScrollBar().Position, 0);

  int LBox = Box->HorzScrollBar().Position;
  // The box has scrolled and carried the memo left by LBox, so the pointer moves by as much to
  // stay over it.
  Display->Wheel(200 - LBox, 200, 0, 1, ssShift);  // sideways is the box's
  Application->ProcessMessages();
  EXPECT_EQ(Memo->TopOffset(), LMax);
  EXPECT_LT(Box->HorzScrollBar().Position, LBox);
}

TEST_F(TMemoAppTest, AppendingBelowTheViewDamagesNothing) {
  // Called for its effect: the text is measured now, and ProcessMessages then paints what is
  // outstanding, so damage seen later comes from AddLine.
  Memo->ContentHeight();
  Application->ProcessMessages();
  ASSERT_TRUE(Form->Damage().empty());
  Memo->AddLine("far below");
  EXPECT_TRUE(Form->Damage().empty());

  // At the furthest offset the last line ends on the view's bottom edge, so an added line begins
  // just under it. The view does not follow.
  Memo->SetTopOffset(Memo->MaxTopOffset());
  Application->ProcessMessages();
  Memo->AddLine("just below the last line");
  EXPECT_TRUE(Form->Damage().empty());

  Memo->Clear();
  Application->ProcessMessages();
  Memo->AddLine("first");
  ASSERT_FALSE(Form->Damage().empty());
  // The new line is in view and must be repainted, but no damage may reach beyond the memo.
  for (const TRect& R : Form->Damage()) EXPECT_TRUE(TRect::Bounds(100, 100, 300, 200).Contains(R));
}

TEST(MemoLayoutLoadTest, ReadsTheMemoProperties) {
  // The loader makes objects from the class names in the text, so the classes have to be
  // registered before it runs.
  EnsureClassesRegistered();
  TForm LForm(nullptr);
  TPublishedTable LTable;
  LoadLayoutText(&LForm, LTable, R"(object Form1: TForm
  object Memo1: TMemo
    Left = 120
    Top = 432
    Width = 380
    Height = 345
    Anchors = [akLeft, akTop, akBottom]
    BorderStyle = bsNone
    Color = clBtnFace
    DoubleBuffered = True
    Font.Color = clHighlightText
    Font.Height = -15
    Font.Name = 'Segoe UI'
    ParentFont = False
    ReadOnly = True
    ScrollBars = ssVertical
    StyleElements = [seBorder]
    TabOrder = 2
    WordWrap = False
  end
end
)",
                 "TEST");
  auto* M = dynamic_cast<TMemo*>(LForm.FindComponent("Memo1"));
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->Parent(), &LForm);
  EXPECT_EQ(M->BorderStyle(), TBorderStyle::bsNone);
  EXPECT_TRUE(M->ReadOnly());
  EXPECT_FALSE(M->WordWrap());
  EXPECT_EQ(M->ScrollBars(), TScrollStyle::ssVertical);
  EXPECT_EQ(M->StyleElements(), TStyleElements(seBorder));
  EXPECT_EQ(M->TabOrder(), 2);
  // The text sets no TabStop, so this is the value the memo starts with.
  EXPECT_TRUE(M->TabStop());
  EXPECT_EQ(M->Font().Color(), clHighlightText);

  TForm LOther(nullptr);
  // A name the enumeration doesn't have must stop the load with an error and not be passed over.
  EXPECT_THROW(LoadLayoutText(&LOther, LTable, "object F: TForm\n  object M: TMemo\n    ScrollBars = ssDiagonal\n  end\nend\n",
                              "TEST"),
               EReadError);
}
