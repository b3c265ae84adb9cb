// Writes the screens as the headless display shows them, for comparing
// frames before and after a change to painting:
//   frame_shots DIR
// hub at 1920x1080 and 1366x768, the detail screen after one and three
// showings, and the hub at 1366x768 scrolled by 100 px and panned by a finger.
#include <cstdio>
#include <memory>
#include <string>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/styles/StyleManager.h"

namespace {

bool Shoot(int AWidth, int AHeight, const std::string& ADir) {
  auto LBackend = std::make_unique<THeadlessBackend>(AWidth, AHeight);
  THeadlessBackend* D = LBackend.get();
  CreateApplication(std::move(LBackend));
  QuenloStartup();
  Application->MainForm()->Show();
  Application->ProcessMessages();
  const std::string LSize = std::to_string(AWidth) + "x" + std::to_string(AHeight);
  bool LOk = D->SaveScreenPng(ADir + "/hub-" + LSize + ".png");
  auto LCentre = [](const TControl* C) {
    TPoint O = C->FormOrigin();
    return TPoint{O.X + C->Width() / 2, O.Y + C->Height() / 2};
  };
  auto LTap = [&](const TControl* C) {
    TPoint P = LCentre(C);
    D->Tap(P.X, P.Y);
    Application->ProcessMessages();
  };
  for (int I = 1; I <= 3; ++I) {
    LTap(GridForm->GroupPanel1_1);
    if (I == 1 || I == 3)
      LOk = D->SaveScreenPng(ADir + "/detail" + std::to_string(I) + "-" + LSize + ".png") && LOk;
    LTap(DetailForm->Image1);
  }
  LOk = D->SaveScreenPng(ADir + "/hub-back-" + LSize + ".png") && LOk;
  if (AWidth == 1366) {
    D->Wheel(600, 500, 0, -1);
    Application->ProcessMessages();
    LOk = D->SaveScreenPng(ADir + "/hub-wheel-" + LSize + ".png") && LOk;
    D->Swipe({900, 600}, {700, 600}, 8, 16);
    Application->ProcessMessages();
    LOk = D->SaveScreenPng(ADir + "/hub-pan-" + LSize + ".png") && LOk;
    // The same scroll position painted whole, to compare with the frames above.
    GridForm->AddDamage(GridForm->ClientRect());
    Application->ProcessMessages();
    LOk = D->SaveScreenPng(ADir + "/hub-pan-full-" + LSize + ".png") && LOk;
  }
  DestroyApplication();
  GridForm = nullptr;
  DetailForm = nullptr;
  TStyleManager::ResetToSystemStyle();
  return LOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_shots DIR\n");
    return 2;
  }
  bool LOk = Shoot(1920, 1080, argv[1]);
  LOk = Shoot(1366, 768, argv[1]) && LOk;
  return LOk ? 0 : 1;
}
