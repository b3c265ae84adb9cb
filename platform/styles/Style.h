#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Color.h"

// Colour roles a control painter asks the style for.
enum TStyleColor : int {
  scBorder, scButtonDisabled, scButtonFocused, scButtonHot, scButtonNormal, scButtonPressed,
  scEdit, scEditDisabled, scGenericBackground, scGenericGradientBase, scGenericGradientEnd,
  scListBox, scPanel, scPanelDisabled, scScrollBar, scSplitter, scWindow,
  scStyleColorCount
};

enum TStyleFont : int {
  sfButtonTextDisabled, sfButtonTextFocused, sfButtonTextHot, sfButtonTextNormal, sfButtonTextPressed,
  sfCaptionTextInactive, sfCaptionTextNormal,
  sfEditBoxTextDisabled, sfEditBoxTextFocused, sfEditBoxTextHot, sfEditBoxTextNormal, sfEditBoxTextSelected,
  sfPanelTextDisabled, sfPanelTextNormal,
  sfTextLabelDisabled, sfTextLabelFocused, sfTextLabelHot, sfTextLabelNormal,
  sfWindowTextDisabled, sfWindowTextNormal,
  sfStyleFontCount
};

const char* StyleColorToIdent(TStyleColor A);
const char* StyleFontToIdent(TStyleFont A);

// A look: a name, a system-colour table that overrides some entries of the
// platform's, and the colours for the roles. Every query returns a plain
// colour. A role the style leaves out falls back to the system colour that
// role stands for, resolved through this style.
//
// Style text, one entry a line; '#' starts a comment line:
//   Name = Quenlo Dark
//   [SystemColors]
//   clBtnFace = 26,26,26
//   [StyleColors]
//   scGenericBackground = 26,26,26
//   [FontColors]
//   sfButtonTextNormal = 192,192,192
class TCustomStyle {
public:
  // Throws EStyleError naming ASource and the line.
  static std::unique_ptr<TCustomStyle> Parse(std::string_view AText, const std::string& ASource);
  // The platform's own look: every colour straight from the system table.
  static std::unique_ptr<TCustomStyle> CreateSystemStyle();

  const std::string& Name() const { return FName; }
  bool IsSystemStyle() const { return FSystem; }

  // System colours through this style's table, then the platform's; plain
  // colours pass through masked to 24 bits.
  TColor GetSystemColor(TColor AColor) const;
  TColor GetStyleColor(TStyleColor AColor) const;
  TColor GetStyleFontColor(TStyleFont AFont) const;

  // Whether the style's own table has an entry for the system colour.
  bool HasSystemColor(TColor AColor) const;

private:
  TCustomStyle() = default;

  std::string FName;
  bool FSystem = false;
  std::array<std::optional<TColor>, COLOR_COUNT> FSystemColors{};
  std::array<std::optional<TColor>, scStyleColorCount> FStyleColors{};
  std::array<std::optional<TColor>, sfStyleFontCount> FFontColors{};
};
