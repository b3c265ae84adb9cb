#pragma once
#include <cstdint>

// Maps an xkbcommon key (its keysym under the current layout and its evdev
// key code) to the platform's virtual key code; 0 when unknown. As on X11,
// the keysym wins, so letters and punctuation follow the layout; the key
// code names keys whose keysym means nothing to us (AZERTY digits,
// non-Latin letters).
std::uint16_t XkbKeyToVirtualKey(std::uint32_t AKeysym, std::uint32_t AEvdevCode);
