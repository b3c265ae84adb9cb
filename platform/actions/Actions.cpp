/*
 * Keeps an action and its list pointing at each other, whichever is destroyed first, and runs
 * actions by shortcut.
 */
#include "platform/actions/Actions.h"

#include <algorithm>

TAction::~TAction() {
  BeginDestroy();
  SetActionList(nullptr);
}

void TAction::SetActionList(TActionList* A) {
  if (A == FActionList) return;
  if (FActionList) std::erase(FActionList->FActions, this);
  FActionList = A;
  if (A) A->FActions.push_back(this);
}

// Only the layout loader nests, with the object the file encloses this one in.
void TAction::SetParentComponent(TComponent* AParent) {
  if (auto* L = dynamic_cast<TActionList*>(AParent)) SetActionList(L);
}

bool TAction::Execute() {
  if (!FEnabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

TActionList::~TActionList() {
  BeginDestroy();
  // Cleared directly, as SetActionList would erase from the vector being walked.
  for (TAction* A : FActions) A->FActionList = nullptr;
  FActions.clear();
}

bool TActionList::IsShortCut(std::uint16_t AKey, TShiftState AShift) {
  const TShortCut L = ::ShortCut(AKey, AShift);
  // The first enabled match decides: without a handler it gives false, and later actions with the
  // same shortcut are not tried.
  for (TAction* A : FActions)
    if (A->ShortCut() == L && A->Enabled()) return A->Execute();
  return false;
}
