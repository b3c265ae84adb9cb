#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Types.h"

// A key with its modifiers in one number: the virtual key in the low 16 bits
// and the modifier bits above them.
using TShortCut = std::uint32_t;
constexpr TShortCut scShift = 0x10000, scCtrl = 0x20000, scAlt = 0x40000;

TShortCut ShortCut(std::uint16_t AKey, TShiftState AShift);
// Reads "Ctrl+Q", "Alt+Left", "BkSp", "Shift+F10"; nothing for text that names no key.
std::optional<TShortCut> TextToShortCut(const std::string& AText);
std::string ShortCutToText(TShortCut A);
