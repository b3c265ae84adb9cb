#include "platform/app/Dialogs.h"

#include <iostream>

#include "platform/app/Application.h"

int MessageDlg(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons) {
  std::string LCaption = Application ? Application->Title() : std::string();
  if (Application) {
    try {
      return Application->Backend().MessageBox(LCaption, AText, AType, AButtons);
    } catch (const EBackendError&) {
    }
  }
  std::cerr << (LCaption.empty() ? "" : LCaption + ": ") << AText << std::endl;
  if (AButtons & mbClose) return mrClose;
  if (AButtons & mbCancel) return mrCancel;
  return mrOk;
}
