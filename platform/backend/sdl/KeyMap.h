#pragma once
#include <cstdint>

// Maps an SDL key (its keycode, scancode and modifier state, as plain
// numbers so that this header needs no SDL) to the platform's virtual key
// code. The keycode wins, so letters and punctuation follow the keyboard
// layout; the scancode names keys whose keycode means nothing to us (AZERTY
// digits, non-Latin letters). The keypad follows Num Lock. A key with no
// code of its own gets vk::UnassignedSdl + its scancode; 0 only for no key.
std::uint16_t SdlKeyToVirtualKey(std::int32_t AKeycode, int AScancode, std::uint16_t AMod);
