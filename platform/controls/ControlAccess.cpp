// What the controls tell assistive tools: roles, names, states, actions and
// the memo's text. The bridge (platform/access) asks only through these.
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Form.h"
#include "platform/controls/FormHost.h"
#include "platform/controls/Memo.h"
#include "platform/controls/StdCtrls.h"

namespace {
// Null while no one listens, so the controls test it before they report a change.
TAccessListener* GListener = nullptr;

const std::vector<std::string> ClickAction{"click"};

// The labels with captions in a control's tree, as assistive tools see it.
void CollectLabels(TControl* AControl, std::vector<TControl*>& AOut) {
  // A label ends the descent even when its caption is empty. Elsewhere the walk goes depth first
  // in AccessChildren order, which decides which label comes first in the result.
  if (AControl->AccessRole() == TAccessRole::arLabel) {
    if (!AControl->Caption().empty()) AOut.push_back(AControl);
    return;
  }
  std::vector<TControl*> L;
  AControl->AccessChildren(L);
  for (TControl* C : L) CollectLabels(C, AOut);
}

std::string CaptionOf(const TControl* A) { return A ? A->Caption() : std::string(); }

// Whether a tree holds a windowed button (a tile), looking through what tools do not see.
bool HoldsWindowedButton(const TControl* AControl) {
  // The control itself is not tested, just what lies below it. A child with a role other than
  // arNone is not searched, so buttons inside a named group do not count for the panel around it.
  std::vector<TControl*> L;
  AControl->AccessChildren(L);
  for (const TControl* C : L) {
    if (C->AccessRole() == TAccessRole::arPushButton && C->IsWindowed()) return true;
    if (C->AccessRole() == TAccessRole::arNone && HoldsWindowedButton(C)) return true;
  }
  return false;
}
}  // namespace

TAccessListener* AccessListener() { return GListener; }
void SetAccessListener(TAccessListener* AListener) { GListener = AListener; }

TAccessStates TWinControl::AccessStates() const {
  TAccessStates L = 0;
  if (CanFocus()) L |= asFocusable;
  if (Focused()) L |= asFocused;
  return L;
}

void TWinControl::AccessChildren(std::vector<TControl*>& AOut) const {
  for (TControl* C : FControls)
    if (C->Visible()) AOut.push_back(C);
}

TAccessStates TForm::AccessStates() const {
  return FormHost() && FormHost()->ActiveForm() == this ? TAccessStates(asActive) : 0;
}

// Pictures.

std::vector<TControl*> TImage::LabelsAbove() const {
  std::vector<TControl*> L;
  if (!FParent) return L;
  // Siblings later in the paint order lie on top of the picture. Their bounds and the picture's
  // are both in the parent's coordinates and can be intersected directly.
  const std::vector<TControl*> LOrder = FParent->PaintOrder();
  auto It = std::find(LOrder.begin(), LOrder.end(), this);
  if (It == LOrder.end()) return L;
  const TRect LMine = BoundsRect();
  for (++It; It != LOrder.end(); ++It)
    if ((*It)->Visible() && !(*It)->BoundsRect().Intersect(LMine).IsEmpty()) CollectLabels(*It, L);
  return L;
}

TAccessRole TImage::AccessRole() const { return OnClick ? TAccessRole::arPushButton : TAccessRole::arNone; }

// A hint wins outright. Otherwise the name comes from the first label above the picture, and a
// picture without OnClick has no such label and so an empty name.
std::string TImage::AccessName() const { return FHint.empty() ? CaptionOf(AccessLabelledBy()) : FHint; }
std::string TImage::AccessDescription() const { return FHint.empty() ? CaptionOf(AccessDescribedBy()) : std::string(); }

TControl* TImage::AccessLabelledBy() const {
  if (!FHint.empty() || !OnClick) return nullptr;
  std::vector<TControl*> L = LabelsAbove();
  return L.empty() ? nullptr : L.front();
}

TControl* TImage::AccessDescribedBy() const {
  if (!FHint.empty() || !OnClick) return nullptr;
  std::vector<TControl*> L = LabelsAbove();
  // The first label names the picture and the second describes it: with "Mail" and "3 new" above
  // it, the name is "Mail" and the description "3 new". Further labels are ignored.
  return L.size() > 1 ? L[1] : nullptr;
}

std::vector<std::string> TImage::AccessActions() const { return OnClick ? ClickAction : std::vector<std::string>(); }

bool TImage::AccessDoAction(int AIndex) {
  if (AIndex != 0 || !OnClick) return false;
  Click();
  return true;
}

// Panels: one filled by a clickable picture stands for it; one holding only
// clickable pictures is a tool bar; one titled by a label that holds buttons of its own
// is a named group; any other only holds what it holds.

TControl* TPanel::Face() const {
  // The first match in FControls order is the face. The panel then takes over its role, name,
  // description and actions, and AccessChildren leaves it out so that it is not announced twice.
  for (TControl* C : FControls)
    if (C->Visible() && !C->IsWindowed() && C->Align() == TAlign::alClient &&
        C->AccessRole() == TAccessRole::arPushButton)
      return C;
  return nullptr;
}

TAccessRole TPanel::AccessRole() const {
  // The order matters: a face makes the panel a button whatever else it holds, and the tool bar
  // test comes before the group test. An empty panel must be ruled out by hand, since all_of is
  // true for an empty list.
  if (Face()) return TAccessRole::arPushButton;
  std::vector<TControl*> L;
  AccessChildren(L);
  if (!L.empty() && std::all_of(L.begin(), L.end(), [](const TControl* C) {
        return C->AccessRole() == TAccessRole::arPushButton && !C->IsWindowed();
      }))
    return TAccessRole::arToolBar;
  if (!AccessName().empty() && HoldsWindowedButton(this)) return TAccessRole::arPanel;
  return TAccessRole::arNone;
}

std::string TPanel::AccessName() const {
  // Order of preference: the face, the hint, the panel's own caption if shown, then the title
  // label. AccessLabelledBy repeats these tests and must stay in step with them.
  if (TControl* F = Face()) return F->AccessName();
  if (!FHint.empty()) return FHint;
  if (FShowCaption && !FCaption.empty()) return FCaption;
  return CaptionOf(Title());
}

// A label of its own, or the one label of a strip of its own.
TControl* TPanel::Title() const {
  // The first direct label wins, even one with an empty caption. A strip counts if it holds
  // exactly one captioned label and no windowed button; with two labels it is passed over and the
  // search goes on.
  for (TControl* C : FControls) {
    if (!C->Visible()) continue;
    if (C->AccessRole() == TAccessRole::arLabel) return C;
    if (C->AccessRole() == TAccessRole::arNone && !HoldsWindowedButton(C)) {
      std::vector<TControl*> L;
      CollectLabels(C, L);
      if (L.size() == 1) return L.front();
    }
  }
  return nullptr;
}

TControl* TPanel::AccessLabelledBy() const {
  if (TControl* F = Face()) return F->AccessLabelledBy();
  // A label is reported just when the name really came from it, not from the hint or the panel's
  // own caption.
  return FHint.empty() && !(FShowCaption && !FCaption.empty()) ? Title() : nullptr;
}

TControl* TPanel::AccessDescribedBy() const {
  TControl* F = Face();
  return F ? F->AccessDescribedBy() : nullptr;
}

std::string TPanel::AccessDescription() const {
  TControl* F = Face();
  return F ? F->AccessDescription() : std::string();
}

std::vector<std::string> TPanel::AccessActions() const {
  TControl* F = Face();
  return F ? F->AccessActions() : std::vector<std::string>();
}

// What a tap on the face does, handler and error report alike.
bool TPanel::AccessDoAction(int AIndex) {
  TControl* F = Face();
  return F && F->AccessDoAction(AIndex);
}

void TPanel::AccessChildren(std::vector<TControl*>& AOut) const {
  TControl* F = Face();
  for (TControl* C : FControls)
    if (C->Visible() && C != F) AOut.push_back(C);
}

// The memo's text: its lines joined with LF; offsets count code points.

TAccessStates TMemo::AccessStates() const {
  return TWinControl::AccessStates() | asMultiLine | asReadOnly | asSelectableText;
}

std::string TMemo::AccessContent() const {
  std::string L;
  for (std::size_t I = 0; I < FParagraphs.size(); ++I) {
    if (I) L += '\n';
    L += *FParagraphs[I].Text;
  }
  return L;
}

int TMemo::AccessLength() const {
  // One LF between neighbouring paragraphs, none after the last: "ab" and "c" give 1 + 2 + 1 = 4,
  // matching the text AccessContent builds.
  long L = FParagraphs.empty() ? 0 : static_cast<long>(FParagraphs.size()) - 1;
  for (const TParagraph& P : FParagraphs) L += g_utf8_strlen(P.Text->c_str(), static_cast<gssize>(P.Text->size()));
  return static_cast<int>(L);
}

std::string TMemo::AccessRange(int AStart, int AEnd) const {
  std::string L;
  long LAt = 0;  // the offset where the paragraph at hand starts
  for (std::size_t I = 0; I < FParagraphs.size() && LAt < AEnd; ++I) {
    const std::string& T = *FParagraphs[I].Text;
    const long LCount = g_utf8_strlen(T.c_str(), static_cast<gssize>(T.size()));
    // The range in this paragraph's own offsets, cut to its length. With "ab" and "cd", the range
    // 1 to 4 takes "b" from the first, then the LF at offset 2, then "c" from the second, which
    // starts at 3.
    const long S = std::max<long>(AStart - LAt, 0), E = std::min<long>(AEnd - LAt, LCount);
    if (S < E) {
      const char* LFrom = g_utf8_offset_to_pointer(T.c_str(), S);
      L.append(LFrom, static_cast<std::size_t>(g_utf8_offset_to_pointer(T.c_str(), E) - LFrom));
    }
    // The LF that ends it.
    if (I + 1 < FParagraphs.size() && AStart <= LAt + LCount && LAt + LCount < AEnd) L += '\n';
    LAt += LCount + 1;
  }
  return L;
}

int TMemo::OffsetOfPos(TTextPos A) const {
  // Clamped first because A.Offset is a byte position used as a length below. Bytes become code
  // points here: byte 2 in "éa" is offset 1.
  A = ClampPos(A);
  long L = 0;
  for (std::size_t I = 0; I < A.Line && I < FParagraphs.size(); ++I)
    L += g_utf8_strlen(FParagraphs[I].Text->c_str(), static_cast<gssize>(FParagraphs[I].Text->size())) + 1;
  if (A.Line < FParagraphs.size()) L += g_utf8_strlen(FParagraphs[A.Line].Text->c_str(), static_cast<gssize>(A.Offset));
  return static_cast<int>(L);
}

TTextPos TMemo::PosOfOffset(int AOffset) const {
  // The inverse of OffsetOfPos. Offsets at or below zero give the start of the text, and those
  // past the end give EndPos.
  if (FParagraphs.empty() || AOffset <= 0) return {};
  long LLeft = AOffset;
  for (std::size_t I = 0; I < FParagraphs.size(); ++I) {
    const std::string& T = *FParagraphs[I].Text;
    const long LCount = g_utf8_strlen(T.c_str(), static_cast<gssize>(T.size()));
    // An offset equal to the length still belongs here, as the place before the LF. With "ab" and
    // "cd", offset 2 is the end of the first paragraph and offset 3 the start of the second.
    if (LLeft <= LCount)
      return {I, static_cast<std::size_t>(g_utf8_offset_to_pointer(T.c_str(), LLeft) - T.c_str())};
    LLeft -= LCount + 1;
  }
  return EndPos();
}

int TMemo::AccessCaretOffset() const { return OffsetOfPos(FCaret); }

bool TMemo::AccessSetCaretOffset(int AOffset) {
  MoveCaret(PosOfOffset(AOffset), false);
  return true;
}

bool TMemo::AccessSelection(int& AStart, int& AEnd) const {
  if (!HasSelection()) return false;
  // The caret may stand before the anchor when the selection was made backwards, so the two are
  // sorted to keep AStart below AEnd.
  AStart = OffsetOfPos(std::min(FAnchor, FCaret));
  AEnd = OffsetOfPos(std::max(FAnchor, FCaret));
  return true;
}

bool TMemo::AccessSetSelection(int AStart, int AEnd) {
  SetSelection(PosOfOffset(AStart), PosOfOffset(AEnd));
  ScrollToCaret();
  return true;
}

TRect TMemo::AccessCharRect(int AOffset) {
  if (FParagraphs.empty()) return {};
  const TTextPos P = PosOfOffset(AOffset);
  MeasureThrough(P.Line);
  PangoRectangle LBox;
  pango_layout_index_to_pos(LayoutOf(P.Line), static_cast<int>(P.Offset), &LBox);
  const TRect R = TextRect();
  // Pango gives a negative width for right-to-left characters, with x at their right edge; the
  // smaller of the two ends is the left edge.
  const int X = R.Left + HorzMargin + PANGO_PIXELS(std::min(LBox.x, LBox.x + LBox.width));
  const int Y = R.Top + FParagraphs[P.Line].Top - FTopOffset + PANGO_PIXELS(LBox.y);
  // At the end of a paragraph the box has no width, so each side is kept at 1 pixel or more.
  return TRect::Bounds(X, Y, std::max(1, PANGO_PIXELS(std::abs(LBox.width))), std::max(1, PANGO_PIXELS(LBox.height)));
}

int TMemo::AccessOffsetAt(TPoint ALocal) { return OffsetOfPos(PosAt(ALocal)); }

bool TMemo::AccessLine(int AOffset, int& AStart, int& AEnd) {
  if (FParagraphs.empty()) return false;
  const TTextPos P = PosOfOffset(AOffset);
  MeasureThrough(P.Line);
  const std::string& T = *FParagraphs[P.Line].Text;
  std::size_t LFrom = 0, LTo = T.size();
  for (GSList* It = pango_layout_get_lines_readonly(LayoutOf(P.Line)); It; It = It->next) {
    const auto* L = static_cast<const PangoLayoutLine*>(It->data);
    const std::size_t S = static_cast<std::size_t>(L->start_index), E = S + static_cast<std::size_t>(L->length);
    if (P.Offset >= S && (P.Offset < E || !It->next)) {
      LFrom = S;
      LTo = It->next ? E : T.size();
      break;
    }
  }
  const int LBase = OffsetOfPos({P.Line, 0});
  // LFrom and LTo are byte positions in the paragraph; they are counted as code points and added
  // to the offset where the paragraph starts.
  AStart = LBase + static_cast<int>(g_utf8_strlen(T.c_str(), static_cast<gssize>(LFrom)));
  AEnd = LBase + static_cast<int>(g_utf8_strlen(T.c_str(), static_cast<gssize>(LTo)));
  // The paragraph's break belongs to its last line.
  if (LTo == T.size() && P.Line + 1 < FParagraphs.size()) ++AEnd;
  return true;
}

// Reports the paragraphs from AFirstNew on as one insertion at the end of the old text. Adding
// "cd" after "ab" gives offset 2 and the text LF "cd", because the break before a new paragraph is
// new too. It uses the listener without a test, so one must be set.
void TMemo::AccessAppended(std::size_t AFirstNew) {
  std::string LText;
  for (std::size_t I = AFirstNew; I < FParagraphs.size(); ++I) {
    if (I) LText += '\n';
    LText += *FParagraphs[I].Text;
  }
  int LOffset = 0;
  if (AFirstNew > 0) LOffset = OffsetOfPos({AFirstNew - 1, FParagraphs[AFirstNew - 1].Text->size()});
  AccessListener()->TextAppended(this, LOffset, LText);
}
