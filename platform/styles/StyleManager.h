#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/styles/Style.h"

// Styles live in resources of this type; each is found by the Name inside it.
constexpr const char* StyleResourceType = "VCLSTYLE";

class TStyleManager {
public:
  using TChangeHandler = std::function<void()>;
  using TErrorDialogHook = std::function<void(const std::string& AText)>;

  // Never null: the system style "Windows" until another is set. A style
  // once active stays alive for the whole run, so the pointer never dangles.
  static TCustomStyle* ActiveStyle();
  static bool IsCustomStyleActive() { return !ActiveStyle()->IsSystemStyle(); }

  // Looks through every style resource for one with this Name. On failure
  // the active style stays, and the error dialog shows when asked for.
  static bool TrySetStyle(const std::string& AName, bool AShowErrorDialog = true);
  // Same, but throws EStyleError instead.
  static void SetStyle(const std::string& AName);
  // "Windows" first, then every style resource's Name.
  static std::vector<std::string> StyleNames();

  // Called after each change of the active style. Returns an id for removal.
  static int AddChangeHandler(TChangeHandler AHandler);
  static void RemoveChangeHandler(int AId);

  // Replaces how TrySetStyle shows its error; an empty hook restores the
  // default.
  static void SetErrorDialogHook(TErrorDialogHook AHook);
  // The default: what the application sets (a message box with a Close
  // button); with none, a line on standard error.
  static void SetDefaultErrorDialog(TErrorDialogHook AHook);

  // Back to the system style, notifying the handlers when that changes it.
  static void ResetToSystemStyle();

private:
  static void Activate(TCustomStyle* AStyle);
};
