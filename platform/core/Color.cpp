/*
 * Turns colour values into plain RGB, translates them to and from names, and measures the contrast
 * between two of them. A colour may stand for a system colour by index, so ColorToRGB resolves it
 * through GetSysColor and one constant table; the name functions share a second table, scanned
 * from the top. Both tables are constant, so the calls can come in any order.
 */
#include "platform/core/Color.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {
// The Windows 10 defaults, indexed by system colour index. Index 25 has no
// system colour and reads as black.
constexpr TColor GSysColors[COLOR_COUNT] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // 25: unused
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),    // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

struct TColorName {
  TColor Color;
  const char* Name;
};

// Searched in both directions: a constant without a row here can be neither read by name nor given
// one. Each colour value appears once, so a name that is read in comes back as itself, in the
// spelling used here.
constexpr TColorName GColorNames[] = {
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clBlack, "clBlack"},
    {clWhite, "clWhite"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clBlue, "clBlue"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

// Reads one to eight hex digits, without the "$", and writes AColor only on success. Eight digits
// just fill the 32 bits, so the shift loses none. Red is the lowest byte and so comes last in the
// text: "00FF8040" gives red 64, green 128, blue 255.
bool ParseHex(const char* S, TColor& AColor) {
  size_t N = std::strlen(S);
  if (N == 0 || N > 8) return false;
  TColor V = 0;
  for (size_t I = 0; I < N; ++I) {
    char C = S[I];
    int D;
    if (C >= '0' && C <= '9') D = C - '0';
    else if (C >= 'a' && C <= 'f') D = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F') D = C - 'A' + 10;
    else return false;
    V = (V << 4) | TColor(D);
  }
  AColor = V;
  return true;
}
}  // namespace

TColor GetSysColor(int AIndex) {
  // SystemColorIndex can yield up to 255, while the table ends at index 30.
  if (AIndex < 0 || AIndex >= COLOR_COUNT) return clBlack;
  return GSysColors[AIndex];
}

TColor ColorToRGB(TColor AColor) {
  // Tested first, because the mask below would turn clNone into white.
  if (AColor == clNone || AColor == clDefault) return clBlack;
  // clBtnFace is 0xFF00000F, so it reads entry 15 and becomes RGB(240, 240, 240).
  if (IsSystemColor(AColor)) return GetSysColor(SystemColorIndex(AColor));
  return AColor & 0x00FFFFFFu;
}

bool IdentToColor(const char* AIdent, TColor& AColor) {
  if (!AIdent) return false;
  // Identifiers are case-insensitive, as in the layout language.
  for (const TColorName& E : GColorNames)
    if (strcasecmp(E.Name, AIdent) == 0) {
      AColor = E.Color;
      return true;
    }
  if (AIdent[0] == '$') return ParseHex(AIdent + 1, AColor);
  return false;
}

// Compares the whole value, so RGB(0, 0, 0) gives "clBlack" and not "clWindowText", though both
// resolve to black.
const char* ColorToIdent(TColor AColor) {
  for (const TColorName& E : GColorNames)
    if (E.Color == AColor) return E.Name;
  return nullptr;
}

namespace {
// Reads the low three bytes as they stand, so a system colour has to go through ColorToRGB first.
// The weights add up to 1, so the result runs from 0 for black to 1 for white.
double Luminance(TColor C) {
  auto LChannel = [](int V) {
    double S = V / 255.0;
    // Undoes the sRGB curve: channel values 0 to 10 take the straight part, 11 and up the power.
    return S <= 0.03928 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * LChannel(GetRValue(C)) + 0.7152 * LChannel(GetGValue(C)) + 0.0722 * LChannel(GetBValue(C));
}
}  // namespace

double ContrastRatio(TColor A, TColor B) {
  // The 0.05 keeps black from dividing by zero: white against black gives 1.05 / 0.05 = 21.
  double LA = Luminance(A) + 0.05, LB = Luminance(B) + 0.05;
  return LA > LB ? LA / LB : LB / LA;
}
