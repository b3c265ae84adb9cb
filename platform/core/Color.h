/*
 * Defines the 32-bit colour value and the constants built on it. The top byte tells the kinds
 * apart: 0 for a plain colour, 0xFF for a system colour that is only an index, and other values
 * for the markers clNone and clDefault. Code that needs real red, green and blue passes a colour
 * through ColorToRGB, which looks the index up in a table ordered like TSystemColorIndex.
 */
#pragma once
#include <cstdint>

// A plain colour holds red in the lowest byte, then green, then blue; a
// system colour is 0xFF000000 plus its index.
using TColor = std::uint32_t;

// The whole top byte, not a single bit; IsSystemColor compares all eight.
constexpr TColor SystemColorBit = 0xFF000000u;
// RGB(0, 120, 215) gives 0x00D77800: red 0x00 lowest, green 0x78 above it, blue 0xD7 on top.
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
// The three channel readers suit plain colours only: for clBtnFace this one would return its
// index, 15.
constexpr std::uint8_t GetRValue(TColor C) { return C & 0xFF; }
constexpr std::uint8_t GetGValue(TColor C) { return (C >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor C) { return (C >> 16) & 0xFF; }
// A test for just some of these bits would also accept clNone (0x1F on top) or clDefault (0x20).
constexpr bool IsSystemColor(TColor C) { return (C & 0xFF000000u) == SystemColorBit; }
constexpr int SystemColorIndex(TColor C) { return int(C & 0xFF); }

// The values are positions in the table behind GetSysColor, so the two must change together. Index
// 25 is skipped but still has its slot there. COLOR_COUNT is one past the last index, 30, and
// sizes the table.
enum TSystemColorIndex : int {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4,
  COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30, COLOR_COUNT = 31
};

// These constants hold no shade of their own: clWindow is 0xFF000005 until ColorToRGB looks it up.
// A new one also needs a row in the name table in Color.cpp to be usable in layouts.
constexpr TColor clScrollBar = SystemColorBit | COLOR_SCROLLBAR;
constexpr TColor clBackground = SystemColorBit | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = SystemColorBit | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = SystemColorBit | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = SystemColorBit | COLOR_MENU;
constexpr TColor clWindow = SystemColorBit | COLOR_WINDOW;
constexpr TColor clWindowFrame = SystemColorBit | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = SystemColorBit | COLOR_MENUTEXT;
constexpr TColor clWindowText = SystemColorBit | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = SystemColorBit | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = SystemColorBit | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = SystemColorBit | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = SystemColorBit | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = SystemColorBit | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = SystemColorBit | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = SystemColorBit | COLOR_BTNFACE;
constexpr TColor clBtnShadow = SystemColorBit | COLOR_BTNSHADOW;
constexpr TColor clGrayText = SystemColorBit | COLOR_GRAYTEXT;
constexpr TColor clBtnText = SystemColorBit | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = SystemColorBit | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = SystemColorBit | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = SystemColorBit | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = SystemColorBit | COLOR_3DLIGHT;
constexpr TColor clInfoText = SystemColorBit | COLOR_INFOTEXT;
constexpr TColor clInfoBk = SystemColorBit | COLOR_INFOBK;
constexpr TColor clHotLight = SystemColorBit | COLOR_HOTLIGHT;
constexpr TColor clGradientActiveCaption = SystemColorBit | COLOR_GRADIENTACTIVECAPTION;
constexpr TColor clGradientInactiveCaption = SystemColorBit | COLOR_GRADIENTINACTIVECAPTION;
constexpr TColor clMenuHighlight = SystemColorBit | COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = SystemColorBit | COLOR_MENUBAR;

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
// With red in the lowest byte this is 0x000000FF, and clBlue is 0x00FF0000.
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
// Neither plain nor system: clNone and clDefault are markers to be compared whole, before any
// channel is read. ColorToRGB gives black for both.
constexpr TColor clNone = 0x1FFFFFFFu;
constexpr TColor clDefault = 0x20000000u;

// The platform's own system-colour table; the style never enters here.
TColor GetSysColor(int AIndex);
// The result has a zero top byte, so it is fit for the channel readers and ContrastRatio.
TColor ColorToRGB(TColor AColor);
// How far apart two plain colours are for reading, from 1 (same) to 21.
double ContrastRatio(TColor A, TColor B);

// Identifier <-> colour, for layouts and styles ("clBtnFace", "$00FF8040").
bool IdentToColor(const char* AIdent, TColor& AColor);
const char* ColorToIdent(TColor AColor);  // nullptr when it has no name
