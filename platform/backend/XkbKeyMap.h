#pragma once
#include <cstdint>

// Maps an xkb key (on Wayland, and on X11 those SDL passes over: its keysym
// under the current layout and modifier state, and its evdev key code) to the
// platform's virtual key code. As on X11, the keysym wins, so letters and punctuation follow the layout and the
// keypad follows Num Lock; the key code names keys whose keysym means
// nothing to us (AZERTY digits, non-Latin letters). A key with no code of
// its own gets vk::Unassigned + its evdev code; 0 only for no key.
std::uint16_t XkbKeyToVirtualKey(std::uint32_t AKeysym, std::uint32_t AEvdevCode);
