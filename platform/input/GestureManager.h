#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Types.h"

class TAction;
class TControl;

struct TGestureCollectionItem {
  int GestureID = sgiNoGesture;
  TAction* Action = nullptr;
};

struct TGestureControlItem {
  TComponent* Control = nullptr;
  std::vector<TGestureCollectionItem> Gestures;
};

// Binds standard gestures on controls to actions.
class TGestureManager : public TComponent {
  QUENLO_CLASS(TGestureManager)
public:
  explicit TGestureManager(TComponent* AOwner) : TComponent(AOwner) {}
  std::vector<TGestureControlItem>& Items() { return FItems; }
  // The action bound to this gesture on this control, or nullptr.
  TAction* FindAction(const TComponent* AControl, int AGestureID) const;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  std::vector<TGestureControlItem> FItems;
};
