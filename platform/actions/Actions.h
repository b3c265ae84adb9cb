/*
 * Commands with a caption, a shortcut and a handler, and the lists that find them by key. An
 * action and its list hold plain pointers to each other; SetActionList and both destructors keep
 * the two sides in step, which is why the classes are friends. A key given to IsShortCut ends in
 * the Execute of a matching action.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/actions/ShortCut.h"
#include "platform/core/Component.h"
#include "platform/core/Types.h"

class TActionList;

class TAction : public TComponent {
  QUENLO_CLASS(TAction)
  friend class TActionList;
public:
  explicit TAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TAction() override;
  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* A);
  void SetParentComponent(TComponent* AParent) override;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& A) { FCaption = A; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool A) { FEnabled = A; }
  // 0: none.
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut A) { FShortCut = A; }
  // Runs OnExecute; false when disabled or without a handler.
  virtual bool Execute();
  TNotifyEvent OnExecute;

private:
  TActionList* FActionList = nullptr;
  std::string FCaption;
  bool FEnabled = true;
  TShortCut FShortCut = 0;
};

class TActionList : public TComponent {
  QUENLO_CLASS(TActionList)
public:
  explicit TActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TActionList() override;
  int ActionCount() const { return static_cast<int>(FActions.size()); }
  // An index out of range throws std::out_of_range.
  TAction* Actions(int I) const { return FActions.at(I); }
  // Runs the enabled action whose shortcut is this key; false when none ran.
  bool IsShortCut(std::uint16_t AKey, TShiftState AShift) override;

private:
  friend class TAction;
  // In the order they joined, which settles equal shortcuts.
  std::vector<TAction*> FActions;
};
