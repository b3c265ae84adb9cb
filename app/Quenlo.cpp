#include "app/Screens.h"
#include "app/Version.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/styles/StyleManager.h"

TGridForm* GridForm = nullptr;
TDetailForm* DetailForm = nullptr;

void QuenloStartup() {
  Application->Initialize();
  Application->SetAppId(QUENLO_APP_ID);
  Application->SetTouchFirst(true);
  TStyleManager::TrySetStyle("Quenlo Dark", true);
  Application->SetMainFormOnTaskBar(true);
  Application->SetTitle("Quenlo Application");
  Application->SetAppId(QUENLO_APP_ID);
  Application->CreateForm(GridForm);
  Application->CreateForm(DetailForm);
}

void QuenloRun() {
  QuenloStartup();
  Application->Run();
}

int QuenloMain(std::unique_ptr<TBackend> ABackend) {
  CreateApplication(std::move(ABackend));
  QuenloRun();
  // Closes the windows and lets the window system go.
  DestroyApplication();
  return 0;
}
