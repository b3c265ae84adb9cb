#include <iostream>

#include "app/Screens.h"
#include "platform/app/Application.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Exception.h"

int main() {
  std::unique_ptr<TBackend> LBackend;
  try {
    LBackend = CreateSdlBackend();
  } catch (const Exception& E) {
    std::cerr << "quenlo: " << E.Message() << std::endl;
    return 1;
  }
  return QuenloMain(std::move(LBackend));
}
