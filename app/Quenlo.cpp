/*
 * Starts the program, wires its two screens together and turns the way it ends into an exit code.
 * QuenloMain creates the application on the given backend, and QuenloRun does the start-up and
 * enters the message loop. The screens are shared through two global pointers, which the event
 * handlers read when they run and which are cleared after DestroyApplication.
 */
#include "app/Screens.h"
#include "app/Version.h"

#include <exception>
#include <functional>
#include <new>
#include <string>

#include "detail/ItemDetail1.h"
#include "hub/Catalogue.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/styles/StyleManager.h"

TGridForm* GridForm = nullptr;
TDetailForm* DetailForm = nullptr;

namespace {
// The detail shows the captions of the tile last tapped; back is the hub.
void LinkDetail(TDetailForm* ADetail) {
  ADetail->OnGetItem = [](TObject*, std::string& AHeader, std::string& AItemTitle) {
    TItemCaptions L = CaptionsForKey(GridForm->SelectedGroup);
    AHeader = L.Header;
    AItemTitle = L.ItemTitle;
  };
  ADetail->OnBack = [](TObject*) { GridForm->BringToFront(); };
}

void LinkScreens() {
  GridForm->OnOpenItem = [](TObject*) {
    // A form created here has no handlers from LinkScreens yet, so it is linked at once.
    if (!DetailForm) {
      DetailForm = NewForm<TDetailForm>(GridForm);
      LinkDetail(DetailForm);
    }
    DetailForm->Show();
    DetailForm->BringToFront();
  };
  LinkDetail(DetailForm);
}
}  // namespace

void QuenloStartup() {
  Application->Initialize();
  Application->SetAppId(QUENLO_APP_ID);
  Application->SetTouchFirst(true);
  TStyleManager::TrySetStyle("Quenlo Dark", true);
  Application->SetMainFormOnTaskBar(true);
  Application->SetTitle("Quenlo Application");
  Application->CreateForm(GridForm);
  Application->CreateForm(DetailForm);
  // Has to come after both CreateForm calls, since it sets handlers through the two globals.
  LinkScreens();
}

void QuenloRun() {
  QuenloStartup();
  Application->Run();
}

namespace {
std::string OneLine(std::string AText) {
  for (char& C : AText)
    if (static_cast<unsigned char>(C) < ' ') C = ' ';
  return AText;
}
}  // namespace

int QuenloMain(const std::function<std::unique_ptr<TBackend>()>& ACreateBackend, std::ostream& AErrors) {
  // Also runs when creating the backend failed, so DestroyApplication has to cope with an
  // application that was never made.
  auto LFail = [&](const std::string& AWhy) {
    AErrors << "quenlo: " << AWhy << std::endl;
    DestroyApplication();
    GridForm = nullptr;
    DetailForm = nullptr;
    return 1;
  };
  try {
    CreateApplication(ACreateBackend());
    QuenloRun();
  } catch (const std::bad_alloc&) {
    return LFail("out of memory");
  } catch (const std::exception& E) {
    return LFail(OneLine(E.what()));
  }
  // As on X11, where Xlib ends the process with the same line.
  const bool LLost = Application->Backend().ConnectionLost();
  // The answer was fetched before DestroyApplication, which lets the backend go, and is needed
  // again for the exit code.
  if (LLost) AErrors << "quenlo: lost the connection to the display" << std::endl;
  // Closes the windows and lets the window system go.
  DestroyApplication();
  GridForm = nullptr;
  DetailForm = nullptr;
  return LLost ? 1 : 0;
}
