#pragma once
#include <string>
#include <vector>

#include "platform/backend/Backend.h"

// A modal message box captioned with the application title: the platform's
// own message form, unless the backend answers it itself (tests). Returns a
// TModalResult. Without a window system the text goes to standard error.
int MessageDlg(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons);

// A message box's buttons in the order shown: Return picks the first, Esc
// Cancel, else Close, else No, else a lone button.
struct TDialogButton {
  int Result = mrNone;
  const char* Text = "";
  bool ReturnDefault = false, EscapeDefault = false;
};
std::vector<TDialogButton> DialogButtons(TMsgDlgButtons AButtons);
