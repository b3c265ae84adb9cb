/*
 * Describes a font by name, height, colour and style, and tells its owner when one of them really
 * changes. The setters compare first, so setting the same value again does not call OnChange.
 */
#pragma once
#include <functional>
#include <string>

#include "platform/core/Color.h"

// Separate bits, to be combined: bold and underlined is 1 | 4 = 5.
enum TFontStyleFlag : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// Height follows the platform: negative is the character height in pixels.
class TFont {
public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& A) { if (A != FName) { FName = A; Changed(); } }
  int Height() const { return FHeight; }
  void SetHeight(int A) { if (A != FHeight) { FHeight = A; Changed(); } }
  TColor Color() const { return FColor; }
  void SetColor(TColor A) { if (A != FColor) { FColor = A; Changed(); } }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles A) { if (A != FStyle) { FStyle = A; Changed(); } }
  // Pixel size of the em box, whatever the sign of Height.
  int PixelSize() const { return FHeight < 0 ? -FHeight : FHeight; }
  // Copies the four properties with a single notification at most. OnChange is not copied: the
  // handler belongs to this font's owner.
  void Assign(const TFont& A) {
    if (A.FName == FName && A.FHeight == FHeight && A.FColor == FColor && A.FStyle == FStyle) return;
    FName = A.FName; FHeight = A.FHeight; FColor = A.FColor; FStyle = A.FStyle;
    Changed();
  }
  std::function<void()> OnChange;

private:
  // Called after the new value is stored, so a handler reads the changed font.
  void Changed() { if (OnChange) OnChange(); }
  std::string FName = "Tahoma";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
};
