/*
 * Gets an answer by trying the backend first, then a modal form; without an application, or when
 * the form throws EBackendError, it prints the text and picks the answer from the offered buttons.
 */
#include "platform/app/Dialogs.h"

#include <iostream>
#include <memory>

#include "platform/app/Application.h"
#include "platform/controls/MessageForm.h"

int MessageDlg(const std::string& AText, TMsgDlgType AType, TMsgDlgButtons AButtons) {
  std::string LCaption = Application ? Application->Title() : std::string();
  if (Application) {
    const int LAnswer = Application->Backend().MessageBox(LCaption, AText, AType, AButtons);
    if (LAnswer != mrNone) return LAnswer;
    try {
      std::unique_ptr<TMessageForm> LForm(new TMessageForm(nullptr, LCaption, AText, AButtons));
      LForm->AfterConstruction();
      return LForm->ShowModal();
    } catch (const EBackendError&) {
    }
  }
  std::cerr << (LCaption.empty() ? "" : LCaption + ": ") << AText << std::endl;
  // Close goes before Cancel: mbOK | mbCancel gives mrCancel.
  if (AButtons & mbClose) return mrClose;
  if (AButtons & mbCancel) return mrCancel;
  return mrOk;
}
