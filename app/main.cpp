#include <cstdlib>
#include <iostream>

#include "app/LastWords.h"
#include "app/Screens.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/core/Exception.h"

namespace {

// Wayland when a compositor answers, else X11.
std::unique_ptr<TBackend> ChooseBackend() {
  LastWords::RequireFreeFiles(16);
  LastWords::RequireAddressSpace(128);
  std::string LWaylandError;
  const char* LWayland = std::getenv("WAYLAND_DISPLAY");
  if (LWayland && *LWayland) {
    try {
      return CreateWaylandBackend();
    } catch (const Exception& E) {
      LWaylandError = E.Message();
    }
  }
  const char* LX11 = std::getenv("DISPLAY");
  if ((!LX11 || !*LX11) && !LWaylandError.empty()) throw EBackendError(LWaylandError + "; no X11 display either");
  return CreateSdlBackend();
}

}  // namespace

int main() {
  LastWords::Install();
  return QuenloMain(ChooseBackend, std::cerr);
}
