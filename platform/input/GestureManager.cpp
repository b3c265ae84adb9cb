/*
 * Finds the action bound to a gesture on a control, and clears stored pointers to components that
 * are being removed.
 */
#include "platform/input/GestureManager.h"

#include "platform/actions/Actions.h"

// The first entry with this gesture decides, even when its action is null; several items may name
// the same control.
TAction* TGestureManager::FindAction(const TComponent* AControl, int AGestureID) const {
  for (const TGestureControlItem& I : FItems) {
    if (I.Control != AControl) continue;
    for (const TGestureCollectionItem& G : I.Gestures)
      if (G.GestureID == AGestureID) return G.Action;
  }
  return nullptr;
}

// Entries are emptied, not erased, so the positions in Items() do not shift.
void TGestureManager::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != TOperation::opRemove) return;
  for (TGestureControlItem& I : FItems) {
    if (I.Control == AComponent) I.Control = nullptr;
    for (TGestureCollectionItem& G : I.Gestures)
      if (static_cast<TComponent*>(G.Action) == AComponent) G.Action = nullptr;
  }
}
