/*
 * Keeps the ownership tree of components, their names and the notices sent when one is freed. A
 * constructor enters the component in its owner's list; the destructor tells the components linked
 * by FreeNotification, frees the owned ones and then leaves the owner. The name index sits in the
 * owner and must stay in step with each owned component's name, which SetName and RemoveComponent
 * see to.
 */
#include "platform/core/Component.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Exception.h"

namespace {
std::string LowerName(const std::string& AName) {
  std::string L = AName;
  for (char& C : L) C = char(std::tolower(static_cast<unsigned char>(C)));
  return L;
}
}  // namespace

bool IsValidIdent(const std::string& AName) {
  if (AName.empty()) return false;
  auto LIsAlpha = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
  if (!LIsAlpha(AName[0])) return false;
  return std::all_of(AName.begin(), AName.end(), [&](char C) { return LIsAlpha(C) || (C >= '0' && C <= '9'); });
}

TComponent::TComponent(TComponent* AOwner) : FAlive(std::make_shared<char>(0)) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  BeginDestroy();
  // Tell everyone who asked, then free what we own, then leave our owner.
  auto LNotifies = std::move(FFreeNotifies);
  // Emptied before the loop, so that the RemoveFreeNotification call coming back from LOther finds
  // nothing here and the list being walked stays unchanged.
  FFreeNotifies.clear();
  for (TComponent* LOther : LNotifies) {
    LOther->RemoveFreeNotification(this);
    LOther->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::BeginDestroy() {
  if (FDestroying) return;
  FDestroying = true;
  // Weak handles read as null from here on, even while the rest of the destruction still runs.
  FAlive.reset();
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* LLast = FComponents.back();
    delete LLast;  // removes itself from FComponents
  }
}

void TComponent::SetName(const std::string& AName) {
  if (AName == FName) return;
  if (!AName.empty() && !IsValidIdent(AName))
    throw EComponentError("\"" + AName + "\" is not a valid component name");
  if (!AName.empty() && FOwner) {
    TComponent* LOther = FOwner->FindComponent(AName);
    // Names clash regardless of case, but a component may change the case of its own: "ok" to "OK"
    // finds itself.
    if (LOther && LOther != this)
      throw EComponentError("A component named " + AName + " already exists");
  }
  if (FOwner) {
    // The old key goes first: for "ok" to "OK" both keys are "ok", and erasing last would drop the
    // new entry.
    if (!FName.empty()) FOwner->FNameIndex.erase(LowerName(FName));
    if (!AName.empty()) FOwner->FNameIndex[LowerName(AName)] = this;
  }
  FName = AName;
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty()) return nullptr;
  auto It = FNameIndex.find(LowerName(AName));
  return It == FNameIndex.end() ? nullptr : It->second;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // This check also ends the mutual recursion: the call back from AComponent finds it already
  // listed.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FreeNotification(this);  // both sides learn of the other's end
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  auto It = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (It != FFreeNotifies.end()) {
    // Erased before the call to the other side, which calls back here and then finds nothing.
    FFreeNotifies.erase(It);
    AComponent->RemoveFreeNotification(this);
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == TOperation::opRemove) {
    for (TComponent* L : FComponents) {
      if (L != AComponent) L->Notification(AComponent, AOperation);
    }
  }
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Runs from the constructor, when the component has no name yet; SetName indexes it later.
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // Owned components go last first, so the search starts at the back.
  auto It = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  // A reverse iterator's base lies one element further on, hence the step before converting.
  if (It != FComponents.rend()) FComponents.erase(std::next(It).base());
  if (!AComponent->FName.empty()) {
    auto N = FNameIndex.find(LowerName(AComponent->FName));
    if (N != FNameIndex.end() && N->second == AComponent) FNameIndex.erase(N);
  }
  AComponent->FOwner = nullptr;
  // This runs from the base destructor, so receivers may compare the pointer but not use its
  // derived parts. An owner being destroyed sends nothing.
  if (!FDestroying) Notification(AComponent, TOperation::opRemove);
}
