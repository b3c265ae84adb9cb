// The session scripts/memcheck.sh runs under valgrind: the real program on
// the headless display, from start to close. Exits 1 when a step does not
// do what it should, so that a session that went astray is not counted clean.
#include <iostream>
#include <string>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/Catalogue.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/styles/StyleManager.h"

namespace {
// Borrowed only: main moves ownership of the display into the application, so this pointer must
// not be used after DestroyApplication.
THeadlessBackend* Display = nullptr;

// Ends the whole process at the first failed step. The later steps depend on the screen the
// earlier ones left behind, so carrying on would only add misleading failures.
void Expect(bool AHolds, const std::string& AWhat) {
  if (AHolds) return;
  std::cerr << "memcheck session: " << AWhat << std::endl;
  std::exit(1);
}

// FormOrigin turns the control's place into form coordinates, and half its size is added to reach
// the centre. Messages are processed before returning, so the caller can test the outcome at once.
void Tap(const TControl* C) {
  const TPoint O = C->FormOrigin();
  Display->Tap(O.X + C->Width() / 2, O.Y + C->Height() / 2);
  Application->ProcessMessages();
}

void Key(std::uint16_t AKey) {
  Display->Key(AKey);
  Application->ProcessMessages();
}
}  // namespace

int main() {
  auto L = std::make_unique<THeadlessBackend>(1920, 1080);
  Display = L.get();
  CreateApplication(std::move(L));
  QuenloStartup();
  Application->MainForm()->Show();
  Application->ProcessMessages();
  Key(vk::Escape);
  Expect(GridForm->AppBar->Visible(), "Esc brings up the hub's bar");
  Key(vk::Escape);
  Expect(!GridForm->AppBar->Visible(), "Esc hides the hub's bar");
  int LShowings = 0;
  for (const TCatalogueTile& T : CatalogueTiles) {
    Tap(static_cast<TControl*>(GridForm->FindComponent(T.Image)));
    Expect(Application->ActiveForm() == DetailForm, std::string("tile ") + T.Panel + " opens the detail screen");
    ++LShowings;
    Key(vk::Escape);
    Expect(DetailForm->AppBar->Visible(), "Esc brings up the detail screen's bar");
    Key(vk::Escape);
    Tap(DetailForm->Memo2);
    // Read after the tap, so that only the Page Down can account for a larger offset.
    const int LTop = DetailForm->Memo2->TopOffset();
    Key(vk::Next);
    Expect(DetailForm->Memo2->TopOffset() > LTop, "Page Down scrolls the memo");
    Tap(DetailForm->Image1);
    Expect(Application->ActiveForm() == GridForm, "the back arrow returns to the hub");
  }
  // Memo1 keeps its lines between showings: three showings would leave 39.
  Expect(DetailForm->Memo1->LinesCount() == 13 * LShowings, "each showing adds the detail text");
  Key(vk::Escape);
  Tap(GridForm->Image11);
  Expect(Application->Terminated(), "the close picture ends the program");
  // Must come before DestroyApplication, which ends the display's life.
  Expect(Display->MessageBoxes().empty(), "no error was reported");
  DestroyApplication();
  GridForm = nullptr;
  DetailForm = nullptr;
  TStyleManager::ResetToSystemStyle();
  std::cout << "memcheck session: " << LShowings << " showings, closed" << std::endl;
  return 0;
}
