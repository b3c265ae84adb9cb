/*
 * Checks the conversions between TColor values, system colour indexes and colour names, mostly
 * with tables of inputs and exact results. A system colour carries SystemColorBit plus an index,
 * which ColorToRGB looks up in the platform table. Plain colours pass through with their top byte
 * cleared. The name tests run IdentToColor and ColorToIdent against each other and against input
 * that must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Color.h"

namespace {
TEST(Color, SystemColoursResolveThroughThePlatformTable) {
  struct TCase {
    TColor Color;
    TColor Expected;
  };
  const TCase LCases[] = {
      {clBtnFace, RGB(240, 240, 240)},
      {clBtnShadow, RGB(160, 160, 160)},
      {clInactiveCaption, RGB(191, 205, 219)},
      {cl3DLight, RGB(227, 227, 227)},
      {cl3DDkShadow, RGB(105, 105, 105)},
      {clAppWorkSpace, RGB(171, 171, 171)},
      {clGradientActiveCaption, RGB(185, 209, 234)},
      {clGradientInactiveCaption, RGB(215, 228, 242)},
      {clHighlightText, RGB(255, 255, 255)},
      {clWindowText, RGB(0, 0, 0)},
      {clWindow, RGB(255, 255, 255)},
      {clHighlight, RGB(0, 120, 215)},
      {clGrayText, RGB(109, 109, 109)},
      {clMenuBar, RGB(240, 240, 240)},
  };
  for (const TCase& C : LCases) {
    // The expected value is checked twice, by direct index and through ColorToRGB, so the two
    // routes can't drift apart.
    EXPECT_EQ(GetSysColor(SystemColorIndex(C.Color)), C.Expected) << ColorToIdent(C.Color);
    EXPECT_EQ(ColorToRGB(C.Color), C.Expected) << ColorToIdent(C.Color);
  }
}

// Only the low three bytes of a plain value count: 0x12345678 becomes 0x00345678. The special
// values and the system indexes without a colour, here 25, 31 and 255, come out black.
TEST(Color, ColorToRGBOfPlainAndSpecialValues) {
  struct TCase {
    TColor Color;
    TColor Expected;
  };
  const TCase LCases[] = {
      {RGB(1, 2, 3), RGB(1, 2, 3)},
      {0x00FFFFFFu, 0x00FFFFFFu},
      {0x12345678u, 0x00345678u},
      {clNone, clBlack},
      {clDefault, clBlack},
      {SystemColorBit | 25, clBlack},
      {SystemColorBit | 31, clBlack},
      {SystemColorBit | 255, clBlack},
  };
  for (const TCase& C : LCases) EXPECT_EQ(ColorToRGB(C.Color), C.Expected) << std::hex << C.Color;
  // The indexes just outside the table on either side must give black rather than read beyond it.
  EXPECT_EQ(GetSysColor(-1), clBlack);
  EXPECT_EQ(GetSysColor(COLOR_COUNT), clBlack);
}

// The way back must give the very name listed, so if two names shared a value, one of their rows
// would fail.
TEST(Color, EveryNamedColourConvertsBothWays) {
  struct TCase {
    const char* Name;
    TColor Color;
  };
  const TCase LCases[] = {
      {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
      {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
      {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
      {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace},
      {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
      {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
      {"clInfoBk", clInfoBk}, {"clHotLight", clHotLight},
      {"clGradientActiveCaption", clGradientActiveCaption},
      {"clGradientInactiveCaption", clGradientInactiveCaption}, {"clMenuHighlight", clMenuHighlight},
      {"clMenuBar", clMenuBar}, {"clBlack", clBlack}, {"clWhite", clWhite}, {"clGray", clGray},
      {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clBlue", clBlue},
      {"clNone", clNone}, {"clDefault", clDefault},
  };
  for (const TCase& C : LCases) {
    // A start value that no row expects, so a conversion that reports success without storing
    // anything is caught.
    TColor LColor = 0x01020304u;
    EXPECT_TRUE(IdentToColor(C.Name, LColor)) << C.Name;
    EXPECT_EQ(LColor, C.Color) << C.Name;
    ASSERT_NE(ColorToIdent(C.Color), nullptr) << C.Name;
    EXPECT_STREQ(ColorToIdent(C.Color), C.Name);
  }
}

// Hex needs a dollar sign and digits after it: "$ff" is 0xFF, while "$" alone, nine digits, a
// stray G and digits without the sign are refused. "$FF00000F" gives the system colour with index
// 15, which is clBtnFace. A trailing space spoils a name.
TEST(Color, IdentToColorAcceptsAnyCaseAndHexAndRejectsTheRest) {
  struct TCase {
    const char* Ident;
    bool Ok;
    TColor Color;
  };
  const TCase LCases[] = {
      {"CLBTNFACE", true, clBtnFace}, {"clbtnface", true, clBtnFace},
      {"$00FF8040", true, 0x00FF8040u}, {"$FF00000F", true, clBtnFace}, {"$ff", true, 0xFFu},
      {"", false, 0}, {"clNope", false, 0}, {"clBtnFace ", false, 0}, {"$", false, 0},
      {"$12345G", false, 0}, {"$123456789", false, 0}, {"00FF8040", false, 0},
  };
  for (const TCase& C : LCases) {
    // A refused name must leave the caller's variable as it was, which this marker value shows.
    TColor LColor = 0x0BADBADu;
    EXPECT_EQ(IdentToColor(C.Ident, LColor), C.Ok) << C.Ident;
    EXPECT_EQ(LColor, C.Ok ? C.Color : 0x0BADBADu) << C.Ident;
  }
  TColor LColor;
  EXPECT_FALSE(IdentToColor(nullptr, LColor));
  // A colour without a name gives null, not an empty string, so callers have to test for it. The
  // same goes for a system index with no colour behind it.
  EXPECT_EQ(ColorToIdent(RGB(1, 2, 3)), nullptr);
  EXPECT_EQ(ColorToIdent(SystemColorBit | 25), nullptr);
}
}  // namespace
