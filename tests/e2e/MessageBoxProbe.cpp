// Shows the start-up style dialog, then the error report, in real windows
// on the backend named, and prints each answer for the test script.
// usage: message_box_probe wayland|x11
#include <cstring>
#include <iostream>

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/core/Exception.h"
#include "platform/styles/StyleManager.h"

int main(int argc, char** argv) {
  const bool LWayland = argc > 1 && std::strcmp(argv[1], "wayland") == 0;
  try {
    CreateApplication(LWayland ? CreateWaylandBackend() : CreateSdlBackend());
  } catch (const Exception& E) {
    std::cerr << "message_box_probe: " << E.Message() << std::endl;
    return 1;
  }
  Application->Initialize();
  Application->SetTitle("Quenlo Application");
  Application->SetAppId("org.quenlo.Hub");
  TStyleManager::TrySetStyle("Quenlo Dark", true);
  // The style dialog answers through its own hook: watch what it returns.
  int LStyleAnswer = mrNone;
  TStyleManager::SetErrorDialogHook(
      [&](const std::string& AText) { LStyleAnswer = MessageDlg(AText, TMsgDlgType::mtError, mbClose); });
  TStyleManager::TrySetStyle("Quenlo Missing", true);
  TStyleManager::SetErrorDialogHook(nullptr);
  std::cout << "style " << LStyleAnswer << std::endl;
  const int LError = MessageDlg(TApplication::ErrorReportText("'abc' is not a valid integer value"),
                                TMsgDlgType::mtError, mbOK | mbCancel);
  std::cout << "error " << LError << std::endl;
  DestroyApplication();
  return 0;
}
