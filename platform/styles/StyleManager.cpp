/*
 * Keeps the program's one active style, finds others by parsing style resources until a name
 * matches, and tells the registered handlers about each change. All of it works on a single shared
 * state object without locking, so calls from different threads must not overlap. TrySetStyle and
 * SetStyle differ in how they report a failed load; both hand the style they found to Activate.
 */
#include "platform/styles/StyleManager.h"

#include <iostream>
#include <memory>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/resources/Resources.h"

namespace {
struct TState {
  std::unique_ptr<TCustomStyle> SystemStyle = TCustomStyle::CreateSystemStyle();
  // Every style ever activated; kept so that no painter holds a dangling one.
  std::vector<std::unique_ptr<TCustomStyle>> Loaded;
  TCustomStyle* Active = nullptr;
  std::vector<std::pair<int, TStyleManager::TChangeHandler>> Handlers;
  int NextHandlerId = 1;
  TStyleManager::TErrorDialogHook ErrorDialog;
  TStyleManager::TErrorDialogHook DefaultErrorDialog;
};

// Built on first use, so a call from another file's static initialiser finds it ready.
TState& State() {
  static TState LState;
  return LState;
}

std::unique_ptr<TCustomStyle> LoadStyleResource(const std::string& AResName) {
  return TCustomStyle::Parse(Resources::Find(StyleResourceType, AResName),
                             std::string("Style resource ") + AResName);
}

// Throws EStyleError when no style has that name. A malformed style
// resource does not hide the others; when nothing matches, its error is the
// one reported, since the wanted style may be the broken one.
TCustomStyle* LoadByName(const std::string& AName) {
  TState& S = State();
  if (AName == S.SystemStyle->Name()) return S.SystemStyle.get();
  std::optional<EStyleError> LBroken;
  for (const std::string& LResName : Resources::Names(StyleResourceType)) {
    std::unique_ptr<TCustomStyle> LStyle;
    try {
      LStyle = LoadStyleResource(LResName);
    } catch (const EStyleError& E) {
      if (!LBroken) LBroken = E;
      continue;
    }
    if (LStyle->Name() == AName) {
      // The vector holds pointers, so when it grows the styles stay where they are and addresses
      // returned earlier remain valid.
      S.Loaded.push_back(std::move(LStyle));
      return S.Loaded.back().get();
    }
  }
  if (LBroken) throw *LBroken;
  throw EStyleError("Style '" + AName + "' not found");
}
}  // namespace

TCustomStyle* TStyleManager::ActiveStyle() {
  TState& S = State();
  return S.Active ? S.Active : S.SystemStyle.get();
}

void TStyleManager::Activate(TCustomStyle* AStyle) {
  TState& S = State();
  if (AStyle == ActiveStyle()) return;
  // Set before the handlers run, so that a handler asking for ActiveStyle gets the new one.
  S.Active = AStyle;
  // A handler may add or remove handlers while it runs.
  auto LHandlers = S.Handlers;
  for (auto& [LId, LHandler] : LHandlers) LHandler();
}

bool TStyleManager::TrySetStyle(const std::string& AName, bool AShowErrorDialog) {
  // Compares names because LoadByName parses a fresh object, whose address would get past the
  // check in Activate and notify the handlers for nothing.
  if (ActiveStyle()->Name() == AName) return true;
  TCustomStyle* LStyle = nullptr;
  try {
    LStyle = LoadByName(AName);
  } catch (const EStyleError& E) {
    if (AShowErrorDialog) {
      TState& S = State();
      if (S.ErrorDialog) S.ErrorDialog(E.Message());
      else if (S.DefaultErrorDialog) S.DefaultErrorDialog(E.Message());
      else std::cerr << E.Message() << std::endl;
    }
    return false;
  }
  // Outside the try, so an EStyleError thrown by a handler is not taken for a failed load.
  Activate(LStyle);
  return true;
}

void TStyleManager::SetStyle(const std::string& AName) {
  if (ActiveStyle()->Name() == AName) return;
  Activate(LoadByName(AName));
}

std::vector<std::string> TStyleManager::StyleNames() {
  std::vector<std::string> LNames{State().SystemStyle->Name()};
  for (const std::string& LResName : Resources::Names(StyleResourceType))
    LNames.push_back(LoadStyleResource(LResName)->Name());
  return LNames;
}

int TStyleManager::AddChangeHandler(TChangeHandler AHandler) {
  TState& S = State();
  // Ids count up from 1 and are not reused, so removing a stale id cannot drop another handler.
  S.Handlers.emplace_back(S.NextHandlerId, std::move(AHandler));
  return S.NextHandlerId++;
}

void TStyleManager::RemoveChangeHandler(int AId) {
  auto& H = State().Handlers;
  std::erase_if(H, [AId](const auto& P) { return P.first == AId; });
}

void TStyleManager::SetErrorDialogHook(TErrorDialogHook AHook) { State().ErrorDialog = std::move(AHook); }
void TStyleManager::SetDefaultErrorDialog(TErrorDialogHook AHook) { State().DefaultErrorDialog = std::move(AHook); }

void TStyleManager::ResetToSystemStyle() { Activate(State().SystemStyle.get()); }
