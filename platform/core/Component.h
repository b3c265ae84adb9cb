#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Types.h"

enum class TOperation { opInsert, opRemove };

// A component is freed by its owner, last created first. Names are unique
// among an owner's components.
class TComponent : public TObject {
  QUENLO_CLASS(TComponent)
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& AName);

  TComponent* FindComponent(const std::string& AName) const;
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int AIndex) const { return FComponents.at(AIndex); }

  // AComponent's Notification(this, opRemove) runs when this is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  bool Destroying() const { return FDestroying; }
  // True while a layout is being read into this component.
  bool Loading() const { return FLoading; }
  void SetLoadingState(bool ALoading) { FLoading = ALoading; }
  // The layout loader calls these: the enclosing object of a nested one,
  // and the end of loading, once every property and reference is set.
  virtual void SetParentComponent(TComponent* AParent) { (void)AParent; }
  virtual void Loaded() { FLoading = false; }
  // Runs what this component binds to the key (action lists); false when
  // it binds nothing to it.
  virtual bool IsShortCut(std::uint16_t AKey, TShiftState AShift) { (void)AKey; (void)AShift; return false; }
  // Shared with weak handles: expires when the component is freed.
  std::weak_ptr<void> AliveToken() const { return FAlive; }

  // Frees the owned components now, last created first; derived destructors
  // call it first so that the owned ones never see a half-destroyed owner.
  void DestroyComponents();

protected:
  virtual void Notification(TComponent* AComponent, TOperation AOperation);
  // Marks the start of destruction; the most derived destructor calls it.
  void BeginDestroy();

private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  // The owned components by lower-case name, so that lookups and names
  // cost the same however many components there are.
  std::unordered_map<std::string, TComponent*> FNameIndex;
  std::vector<TComponent*> FFreeNotifies;
  std::shared_ptr<void> FAlive;
  bool FDestroying = false;
  bool FLoading = false;
};

// A pointer that knows when its component has been freed.
template <class T>
class TWeakRef {
public:
  TWeakRef() = default;
  TWeakRef(T* APtr) : FPtr(APtr) {
    if (APtr) FAlive = APtr->AliveToken();
  }
  T* Get() const { return FPtr && !FAlive.expired() ? FPtr : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const T* AOther) const { return Get() == AOther; }

private:
  T* FPtr = nullptr;
  std::weak_ptr<void> FAlive;
};

bool IsValidIdent(const std::string& AName);
