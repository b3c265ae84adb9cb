#pragma once
#include <string>

#include "platform/backend/Backend.h"

// A modal message box captioned with the application title: the platform's
// own message form, unless the backend answers it itself (tests). Returns a
// TModalResult. Without a window system the text goes to standard error.
int MessageDlg(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons);
