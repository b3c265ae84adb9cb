#include <iostream>

#include "app/Screens.h"
#include "platform/app/Application.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Exception.h"

int main() {
  try {
    CreateApplication(CreateSdlBackend());
  } catch (const Exception& E) {
    std::cerr << "quenlo: " << E.Message() << std::endl;
    return 1;
  }
  QuenloRun();
  // Closes the windows and lets the window system go.
  DestroyApplication();
  return 0;
}
