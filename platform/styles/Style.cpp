/*
 * Turns style text into a style object in one pass over its lines and answers colour queries from
 * the result. Each entry fills one optional slot, found through the role tables or the system
 * colour's own index, so an empty slot means the style said nothing about it. Queries try the
 * style's own slot first, then go by way of the role's fallback to the system colours. Parsing
 * stops at the first error by throwing, which also frees the half-built style.
 */
#include "platform/styles/Style.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/core/Exception.h"

namespace {
struct TRole {
  const char* Name;
  TColor Fallback;  // the system colour the role stands for
};

// Indexed by the TStyleColor value, so the rows must keep the order of the enum; a swapped pair
// would give colours to the wrong roles. A missing row leaves a null Name, which FindRole cannot
// compare.
constexpr TRole GStyleColorRoles[scStyleColorCount] = {
    {"scBorder", clBtnShadow},        {"scButtonDisabled", clBtnFace},    {"scButtonFocused", clBtnFace},
    {"scButtonHot", clBtnFace},       {"scButtonNormal", clBtnFace},      {"scButtonPressed", clBtnFace},
    {"scEdit", clWindow},             {"scEditDisabled", clBtnFace},      {"scGenericBackground", clBtnFace},
    {"scGenericGradientBase", clBtnFace}, {"scGenericGradientEnd", clBtnFace}, {"scListBox", clWindow},
    {"scPanel", clBtnFace},           {"scPanelDisabled", clBtnFace},     {"scScrollBar", clScrollBar},
    {"scSplitter", clBtnFace},        {"scWindow", clBtnFace},
};

constexpr TRole GStyleFontRoles[sfStyleFontCount] = {
    {"sfButtonTextDisabled", clGrayText},   {"sfButtonTextFocused", clBtnText},
    {"sfButtonTextHot", clBtnText},         {"sfButtonTextNormal", clBtnText},
    {"sfButtonTextPressed", clBtnText},     {"sfCaptionTextInactive", clInactiveCaptionText},
    {"sfCaptionTextNormal", clCaptionText}, {"sfEditBoxTextDisabled", clGrayText},
    {"sfEditBoxTextFocused", clWindowText}, {"sfEditBoxTextHot", clWindowText},
    {"sfEditBoxTextNormal", clWindowText},  {"sfEditBoxTextSelected", clHighlightText},
    {"sfPanelTextDisabled", clGrayText},    {"sfPanelTextNormal", clWindowText},
    {"sfTextLabelDisabled", clGrayText},    {"sfTextLabelFocused", clWindowText},
    {"sfTextLabelHot", clWindowText},       {"sfTextLabelNormal", clWindowText},
    {"sfWindowTextDisabled", clGrayText},   {"sfWindowTextNormal", clWindowText},
};

// The index found is also the enum value and the slot in the style's array. Case counts, and -1
// means no such role.
template <size_t N>
int FindRole(const TRole (&ARoles)[N], std::string_view AName) {
  for (size_t I = 0; I < N; ++I)
    if (AName == ARoles[I].Name) return int(I);
  return -1;
}

// The line feed is absent because Parse splits at it; the carriage return is here so that CRLF
// text reads the same as LF text.
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f'; }

std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsSpace(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsSpace(S.back())) S.remove_suffix(1);
  return S;
}

// "R,G,B", each 0..255, blanks around the numbers allowed.
bool ParseRGB(std::string_view S, TColor& AColor) {
  int LParts[3];
  for (int I = 0; I < 3; ++I) {
    // The third part takes all that is left, so "1,2,3,4" leaves "3,4", where the number ends
    // before the text does and the check below refuses it.
    size_t LComma = I < 2 ? S.find(',') : S.size();
    if (LComma == std::string_view::npos) return false;
    std::string_view LNum = Trim(S.substr(0, LComma));
    if (LNum.empty()) return false;
    auto [LEnd, LErr] = std::from_chars(LNum.data(), LNum.data() + LNum.size(), LParts[I]);
    if (LErr != std::errc() || LEnd != LNum.data() + LNum.size() || LParts[I] < 0 || LParts[I] > 255)
      return false;
    S.remove_prefix(I < 2 ? LComma + 1 : LComma);
  }
  AColor = RGB(std::uint8_t(LParts[0]), std::uint8_t(LParts[1]), std::uint8_t(LParts[2]));
  return true;
}

enum class TSection { None, SystemColors, StyleColors, FontColors };
}  // namespace

const char* StyleColorToIdent(TStyleColor A) {
  return A >= 0 && A < scStyleColorCount ? GStyleColorRoles[A].Name : nullptr;
}

const char* StyleFontToIdent(TStyleFont A) {
  return A >= 0 && A < sfStyleFontCount ? GStyleFontRoles[A].Name : nullptr;
}

// Leaves all three tables empty, so each valid query ends in ColorToRGB. Only this path sets
// FSystem, so a parsed style that calls itself Windows still counts as custom.
std::unique_ptr<TCustomStyle> TCustomStyle::CreateSystemStyle() {
  std::unique_ptr<TCustomStyle> LStyle(new TCustomStyle);
  LStyle->FName = "Windows";
  LStyle->FSystem = true;
  return LStyle;
}

std::unique_ptr<TCustomStyle> TCustomStyle::Parse(std::string_view AText, const std::string& ASource) {
  std::unique_ptr<TCustomStyle> LStyle(new TCustomStyle);
  bool LHasName = false;
  TSection LSection = TSection::None;
  int LLine = 0;
  std::string_view LRaw;
  // Columns count characters from 1, as the layout reader's do.
  auto ColumnOf = [&](std::string_view APart) {
    int LColumn = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: after "é=", which
    // is three bytes, the column is 3.
    for (const char* P = LRaw.data(); P < APart.data(); ++P)
      if ((static_cast<unsigned char>(*P) & 0xC0) != 0x80) ++LColumn;
    return LColumn;
  };
  // Throws on every call, and the code after each call relies on that. AAt must be a view into the
  // current line, because its column comes from comparing pointers.
  auto Fail = [&](std::string_view AAt, const std::string& AMessage) {
    throw EStyleError(ASource + ", line " + std::to_string(LLine) + ", column " + std::to_string(ColumnOf(AAt)) +
                      ": " + AMessage);
  };
  // A UTF-8 byte order mark would otherwise stick to the first key and make it unknown.
  if (AText.substr(0, 3) == "\xEF\xBB\xBF") AText.remove_prefix(3);
  while (!AText.empty()) {
    ++LLine;
    size_t LEol = AText.find('\n');
    LRaw = AText.substr(0, LEol);
    AText.remove_prefix(LEol == std::string_view::npos ? AText.size() : LEol + 1);
    std::string_view L = Trim(LRaw);
    if (L.empty() || L[0] == '#') continue;
    if (L[0] == '[') {
      // The empty view at the end of L puts the column just past the last character: 7 for
      // "[Style". A lone "[" fails here too, so the size minus 2 below cannot wrap.
      if (L.back() != ']') Fail(L.substr(L.size()), "expected ']' after the section name");
      std::string_view LName = Trim(L.substr(1, L.size() - 2));
      if (LName == "SystemColors") LSection = TSection::SystemColors;
      else if (LName == "StyleColors") LSection = TSection::StyleColors;
      else if (LName == "FontColors") LSection = TSection::FontColors;
      else Fail(LName, "unknown section '" + std::string(LName) + "'");
      continue;
    }
    size_t LEq = L.find('=');
    if (LEq == std::string_view::npos) Fail(L, "expected 'key = value'");
    std::string_view LKeyText = Trim(L.substr(0, LEq));
    std::string LKey(LKeyText);
    std::string_view LValue = Trim(L.substr(LEq + 1));
    if (LKey.empty()) Fail(L, "expected 'key = value'");

    if (LSection == TSection::None) {
      if (LKey != "Name") Fail(LKeyText, "unknown key '" + LKey + "' before the first section");
      if (LHasName) Fail(LKeyText, "duplicate Name");
      if (LValue.empty()) Fail(L.substr(LEq), "empty Name");
      LStyle->FName = std::string(LValue);
      LHasName = true;
      continue;
    }
    std::optional<TColor>* LSlot = nullptr;
    if (LSection == TSection::SystemColors) {
      TColor LColor;
      // LColor starts without a value, so the test below must check LIdent before it reads the
      // colour.
      const char* LIdent = IdentToColor(LKey.c_str(), LColor) ? ColorToIdent(LColor) : nullptr;
      // Exact spelling only, and only names of system colours.
      if (!LIdent || !IsSystemColor(LColor) || std::strcmp(LIdent, LKey.c_str()) != 0)
        Fail(LKeyText, "unknown system colour '" + LKey + "'");
      LSlot = &LStyle->FSystemColors[size_t(SystemColorIndex(LColor))];
    } else if (LSection == TSection::StyleColors) {
      int I = FindRole(GStyleColorRoles, LKey);
      if (I < 0) Fail(LKeyText, "unknown style colour '" + LKey + "'");
      LSlot = &LStyle->FStyleColors[size_t(I)];
    } else {
      int I = FindRole(GStyleFontRoles, LKey);
      if (I < 0) Fail(LKeyText, "unknown font colour '" + LKey + "'");
      LSlot = &LStyle->FFontColors[size_t(I)];
    }
    // A section header may appear twice; its entries land in the same slots, so a duplicate is
    // caught across both parts.
    if (*LSlot) Fail(LKeyText, "duplicate entry '" + LKey + "'");
    TColor LColor;
    if (!ParseRGB(LValue, LColor))
      Fail(LValue.empty() ? L.substr(LEq) : LValue,
           "bad colour '" + std::string(LValue) + "' for '" + LKey + "' (expected R,G,B, each 0 to 255)");
    *LSlot = LColor;
  }
  if (!LHasName) throw EStyleError(ASource + ", line 1, column 1: the style has no Name");
  return LStyle;
}

bool TCustomStyle::HasSystemColor(TColor AColor) const {
  return IsSystemColor(AColor) && SystemColorIndex(AColor) < COLOR_COUNT &&
         FSystemColors[size_t(SystemColorIndex(AColor))].has_value();
}

TColor TCustomStyle::GetSystemColor(TColor AColor) const {
  if (HasSystemColor(AColor)) return *FSystemColors[size_t(SystemColorIndex(AColor))];
  return ColorToRGB(AColor);
}

TColor TCustomStyle::GetStyleColor(TStyleColor AColor) const {
  if (AColor < 0 || AColor >= scStyleColorCount) return clBlack;
  if (FStyleColors[size_t(AColor)]) return *FStyleColors[size_t(AColor)];
  // With scEdit left out and clWindow = 30,30,30 under [SystemColors], scEdit gives 30,30,30;
  // without that entry it gives the platform's window colour.
  return GetSystemColor(GStyleColorRoles[AColor].Fallback);
}

TColor TCustomStyle::GetStyleFontColor(TStyleFont AFont) const {
  if (AFont < 0 || AFont >= sfStyleFontCount) return clBlack;
  if (FFontColors[size_t(AFont)]) return *FFontColors[size_t(AFont)];
  return GetSystemColor(GStyleFontRoles[AFont].Fallback);
}
