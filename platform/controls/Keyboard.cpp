// The keyboard side of forms and windowed controls: shortcuts, focus moves
// by key, focus cues.
#include "platform/actions/Actions.h"
#include "platform/controls/Form.h"
#include "platform/input/KeyboardFocus.h"

#include <algorithm>

namespace {
// Appends the focusable controls below AParent depth first: each one ahead of its own descendants,
// siblings by TabOrder. A container that cannot take focus still contributes its children while it
// shows; a hidden one is left out with all it holds.
void CollectTabStops(TWinControl* AParent, std::vector<TWinControl*>& AOut) {
  std::vector<TWinControl*> L;
  for (int I = 0; I < AParent->ControlCount(); ++I)
    if (TWinControl* W = AParent->Controls(I)->AsWinControl()) L.push_back(W);
  // Stable, so siblings with equal TabOrder stay in child order.
  std::stable_sort(L.begin(), L.end(), [](TWinControl* A, TWinControl* B) { return A->TabOrder() < B->TabOrder(); });
  for (TWinControl* W : L) {
    if (W->CanFocus()) AOut.push_back(W);
    if (W->Showing()) CollectTabStops(W, AOut);
  }
}
}  // namespace

std::vector<TWinControl*> TForm::TabStops() {
  std::vector<TWinControl*> L;
  CollectTabStops(this, L);
  return L;
}

bool TWinControl::ShowsFocus() const {
  if (!FTabStop) return false;
  TForm* LForm = GetParentForm();
  return LForm && LForm->FocusCuesShown() && LForm->ActiveControl() == this;
}

// A used key is set to 0. An arrow with no neighbour in its direction keeps its value, as does a
// key pressed with Alt or Ctrl.
void TWinControl::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  if (AShift & (ssAlt | ssCtrl)) return;
  TForm* LForm = GetParentForm();
  if (!LForm) return;
  if (KeyboardFocus::IsArrow(AKey)) {
    if (LForm->SelectDirection(AKey)) AKey = 0;
  } else if (AKey == vk::Return || AKey == vk::Space) {
    AKey = 0;
    LForm->FocusUsedByKey();
    // What an assistive tool's "click" does (a tile's picture opens it), else its own click.
    if (!AccessDoAction(0)) Click();
  }
}

bool TForm::ExecuteShortCut(std::uint16_t AKey, TShiftState AShift) {
  for (int I = 0; I < ComponentCount(); ++I)
    if (Components(I)->IsShortCut(AKey, AShift)) return true;
  return false;
}

// Compares rectangles in form coordinates, so controls under different parents can be neighbours.
// L and LRects run in parallel, which lets the index found in one pick from the other.
bool TForm::SelectDirection(std::uint16_t AArrow) {
  TWinControl* LFrom = ActiveControl();
  if (!LFrom) return false;
  std::vector<TWinControl*> L = TabStops();
  // The current control must not be found as its own neighbour.
  std::erase(L, LFrom);
  auto LRect = [](const TControl* C) {
    const TPoint O = C->FormOrigin();
    return TRect::Bounds(O.X, O.Y, C->Width(), C->Height());
  };
  std::vector<TRect> LRects;
  for (const TWinControl* C : L) LRects.push_back(LRect(C));
  const int I = KeyboardFocus::NearestInDirection(LRect(LFrom), LRects, AArrow);
  if (I >= 0) SetActiveControl(L[static_cast<std::size_t>(I)]);
  // Done even when the focus stayed: the arrow still turns the cues on and brings the control into
  // view.
  FocusUsedByKey();
  return I >= 0;
}

void TForm::SetFocusCues(bool A) {
  if (A == FFocusCues) return;
  FFocusCues = A;
  // Only the active control can show a cue, so nothing else needs repainting.
  if (TWinControl* L = ActiveControl()) L->Invalidate();
}

void TForm::FocusUsedByKey() {
  SetFocusCues(true);
  TWinControl* L = ActiveControl();
  if (!L) return;
  // Goes from the innermost parent outwards, so nested scrolling parents each get to reveal the
  // control.
  for (TWinControl* P = L->Parent(); P; P = P->Parent()) P->ScrollInView(L);
}
