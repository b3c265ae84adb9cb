/*
 * Gives SDL a visual for its windows by way of a hint, and does so only when the desktop's pixel
 * format is not one SdlDraws lists. That first test asks SDL alone; when it fails, a separate X
 * connection is opened, searched for a matching visual and closed again. The choice is handed over
 * as text in the hint, so it reaches windows created after the call.
 */
#include "platform/backend/sdl/X11Visual.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

#include "platform/core/Exception.h"

namespace {
bool SdlDraws(Uint32 AFormat) {
  switch (AFormat) {
    case SDL_PIXELFORMAT_RGB888: case SDL_PIXELFORMAT_ARGB8888: case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888: case SDL_PIXELFORMAT_RGB565: case SDL_PIXELFORMAT_BGR565:
    case SDL_PIXELFORMAT_RGB555: case SDL_PIXELFORMAT_BGR555: case SDL_PIXELFORMAT_RGB24: case SDL_PIXELFORMAT_BGR24:
      return true;
    default:
      return false;
  }
}

// A TrueColor visual with 8-bit channels in XRGB's places: 24 bits, else 32.
bool FindVisual(Display* D, int AScreen, XVisualInfo& AFound) {
  XVisualInfo LTemplate{};
  LTemplate.screen = AScreen;
  LTemplate.c_class = TrueColor;
  int LCount = 0;
  // Gives null and a count of 0 when nothing matches: the loops then do not run and there is
  // nothing to free.
  XVisualInfo* L = XGetVisualInfo(D, VisualScreenMask | VisualClassMask, &LTemplate, &LCount);
  bool LFound = false;
  // Depth is the outer loop, so a 24-bit visual wins even where a 32-bit one comes first in the
  // list.
  for (int LDepth : {24, 32})
    for (int I = 0; I < LCount && !LFound; ++I)
      if (L[I].depth == LDepth && L[I].red_mask == 0xff0000 && L[I].green_mask == 0xff00 && L[I].blue_mask == 0xff) {
        AFound = L[I];
        LFound = true;
      }
  if (L) XFree(L);
  return LFound;
}

const char* ClassName(int AClass) {
  switch (AClass) {
    case StaticGray: return "static grey";
    case GrayScale: return "grey-scale";
    case StaticColor: return "static colour";
    case PseudoColor: return "pseudo-colour";
    case TrueColor: return "true colour";
    default: return "direct colour";
  }
}
}  // namespace

void ChooseX11Visual() {
  const char* LAsked = SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
  // A visual already asked for is left alone; an empty hint counts as none.
  if (LAsked && *LAsked) return;
  SDL_DisplayMode LMode;
  if (SDL_GetDesktopDisplayMode(0, &LMode) != 0 || SdlDraws(LMode.format)) return;
  // The usual screen costs no second connection; this one is rare.
  Display* D = XOpenDisplay(nullptr);
  if (!D) return;  // SDL's own connection goes on as it can
  XVisualInfo LInfo{};
  // Read while the connection is open, since the error message below needs them after it has
  // closed.
  const int LScreen = DefaultScreen(D);
  const int LDepth = DefaultDepth(D, LScreen);
  const int LClass = DefaultVisual(D, LScreen)->c_class;
  const bool LFound = FindVisual(D, LScreen, LInfo);
  XCloseDisplay(D);
  if (!LFound)
    throw EBackendError("The X screen offers no true-colour visual to draw in (its default is depth " +
                        std::to_string(LDepth) + " " + ClassName(LClass) + ")");
  char LId[32];
  // A visual of id 33 becomes "0x21".
  std::snprintf(LId, sizeof LId, "0x%lx", static_cast<unsigned long>(LInfo.visualid));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, LId);
}
