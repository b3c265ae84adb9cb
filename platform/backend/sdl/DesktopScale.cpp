/*
 * Turns the GDK_SCALE text and the X resource database into one drawing factor, and enlarges the
 * cursors to match. DesktopScale does the parsing and limiting for every path; X11DesktopScale
 * only fetches the database, over a short connection of its own. The cursor factor comes from
 * asking DesktopScale twice, with and without GDK_SCALE, and dividing.
 */
#include "platform/backend/sdl/DesktopScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {
constexpr double MaxScale = 8;

// A positive number and nothing after it.
bool ParseNumber(const char* AText, double& AValue) {
  if (!AText || !*AText) return false;
  char* LEnd = nullptr;
  const double L = std::strtod(AText, &LEnd);
  while (LEnd && (*LEnd == ' ' || *LEnd == '\t')) ++LEnd;
  if (!LEnd || *LEnd || !std::isfinite(L) || L <= 0) return false;
  AValue = L;
  return true;
}
}  // namespace

double DesktopScale(const char* AGdkScale, const char* AResources) {
  double L = 0;
  // Any positive number here settles the matter, so Xft.dpi is not read: "0.5" gives 1 and "20"
  // gives 8.
  if (ParseNumber(AGdkScale, L)) return std::clamp(L, 1.0, MaxScale);
  if (!AResources) return 1;
  XrmInitialize();
  XrmDatabase LDb = XrmGetStringDatabase(AResources);
  if (!LDb) return 1;
  char* LType = nullptr;
  XrmValue LValue{};
  double LScale = 1;
  if (XrmGetResource(LDb, "Xft.dpi", "Xft.Dpi", &LType, &LValue) && LValue.addr) {
    // The size Xrm reports can count the closing NUL, which is dropped here.
    const std::string LText(LValue.addr, LValue.size && LValue.addr[LValue.size - 1] == 0 ? LValue.size - 1 : LValue.size);
    double LDpi = 0;
    // Near factors such as 100 dpi's 1.04 would only blur: quarters keep steps whole.
    if (ParseNumber(LText.c_str(), LDpi)) LScale = std::clamp(std::round(LDpi / 96 * 4) / 4, 1.0, MaxScale);
  }
  XrmDestroyDatabase(LDb);
  return LScale;
}

double X11DesktopScale() {
  const char* LGdk = std::getenv("GDK_SCALE");
  double L = 0;
  if (ParseNumber(LGdk, L)) return DesktopScale(LGdk, nullptr);
  Display* LDisplay = XOpenDisplay(nullptr);
  if (!LDisplay) return 1;
  // The string belongs to the display, so it must be parsed before the display is closed.
  const double LScale = DesktopScale(nullptr, XResourceManagerString(LDisplay));
  XCloseDisplay(LDisplay);
  return LScale;
}

double CursorScale(const char* AGdkScale, const char* AResources) {
  // GDK_SCALE 3 with Xft.dpi 144 gives 3 / 1.5 = 2; GDK_SCALE 1 with 192 gives 0.5, raised to 1.
  return std::max(1.0, DesktopScale(AGdkScale, AResources) / DesktopScale(nullptr, AResources));
}

void ScaleCursors(Display* ADisplay) {
  if (!ADisplay || std::getenv("XCURSOR_SIZE")) return;
  const char* LResources = XResourceManagerString(ADisplay);
  const double LFactor = CursorScale(std::getenv("GDK_SCALE"), LResources);
  if (LFactor <= 1) return;
  // Told neither a size nor a dpi, Xcursor guesses from the screen's size,
  // which would count a large screen twice: start from the common 24.
  const std::string LText = LResources ? LResources : "";
  const bool LTold = LText.find("Xft.dpi") != std::string::npos || LText.find("Xcursor.size") != std::string::npos;
  XcursorSetDefaultSize(ADisplay, int(std::lround((LTold ? XcursorGetDefaultSize(ADisplay) : 24) * LFactor)));
}
