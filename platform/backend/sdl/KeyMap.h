#pragma once
#include <cstdint>

// Maps an SDL key (its keycode and scancode, as plain numbers so that this
// header needs no SDL) to the platform's virtual key code; 0 when unknown.
// The keycode wins, so letters and punctuation follow the keyboard layout;
// the scancode names keys whose keycode means nothing to us (AZERTY digits,
// non-Latin letters).
std::uint16_t SdlKeyToVirtualKey(std::int32_t AKeycode, int AScancode);
