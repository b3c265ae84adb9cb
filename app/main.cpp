#include <cstdlib>
#include <iostream>

#include "app/LastWords.h"
#include "app/Screens.h"
#include "app/StartTexts.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/core/Exception.h"

namespace {

// Wayland when a compositor answers, else X11.
std::unique_ptr<TBackend> ChooseBackend() {
  LastWords::RequireFreeFiles(16);
  LastWords::RequireAddressSpace(128);
  // Fonts and the first frame's texts are set up meanwhile; the first text measured waits for them.
  TextEngine::PrepareAhead([] { return StartTexts({"TGRIDFORM", "TDETAILFORM"}); });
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
  const int LCode = QuenloMain(ChooseBackend, std::cerr);
  // A start that failed before its first text leaves the font setup nothing to do.
  TextEngine::AbandonPreparation();
  return LCode;
}
