/*
 * These tests feed scancodes through SdlKeyToVirtualKey and compare the resulting key codes. A
 * small helper supplies the keycode and, unless told otherwise, a modifier state with Num Lock on.
 * One test lists fixed codes, one sweeps the whole scancode range for keys that would be lost or
 * clash, and one checks the keypad under the combinations of Num Lock and Shift.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/backend/sdl/KeyMap.h"
#include "platform/core/Types.h"

namespace {

// The keycode is built from the scancode with SDL's marker bit, so it names a position and never a
// character. A letter or digit key therefore gets its code here from its position, not from a
// keyboard layout.
std::uint16_t Key(SDL_Scancode AScancode, std::uint16_t AMod = KMOD_NUM) {
  return SdlKeyToVirtualKey(SDL_SCANCODE_TO_KEYCODE(AScancode), AScancode, AMod);
}

// The keys as SDL reports them on X11 (seen on Xvfb with its evdev keymap),
// with the codes the key handlers receive.
TEST(SdlKeyTable, NamesTheBrowserLaunchMediaAndConversionKeys) {
  // Some codes are expected twice, such as 0xAD for both mute keys, so the mapping cannot be
  // inverted.
  const struct {
    SDL_Scancode Scancode;
    std::uint16_t Expected;
  } KCases[] = {
      {SDL_SCANCODE_AC_BACK, 0xA6},       {SDL_SCANCODE_AC_FORWARD, 0xA7},   {SDL_SCANCODE_AC_REFRESH, 0xA8},
      {SDL_SCANCODE_AC_STOP, 0xA9},       {SDL_SCANCODE_AC_SEARCH, 0xAA},    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
      {SDL_SCANCODE_AC_HOME, 0xAC},       {SDL_SCANCODE_MUTE, 0xAD},         {SDL_SCANCODE_AUDIOMUTE, 0xAD},
      {SDL_SCANCODE_VOLUMEDOWN, 0xAE},    {SDL_SCANCODE_VOLUMEUP, 0xAF},     {SDL_SCANCODE_AUDIONEXT, 0xB0},
      {SDL_SCANCODE_AUDIOPREV, 0xB1},     {SDL_SCANCODE_AUDIOSTOP, 0xB2},    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
      {SDL_SCANCODE_MAIL, 0xB4},          {SDL_SCANCODE_MEDIASELECT, 0xB5},  {SDL_SCANCODE_COMPUTER, 0xB6},
      {SDL_SCANCODE_APP1, 0xB6},          {SDL_SCANCODE_CALCULATOR, 0xB7},   {SDL_SCANCODE_APP2, 0xB7},
      {SDL_SCANCODE_KP_EQUALS, 0x92},     {SDL_SCANCODE_KP_EQUALSAS400, 0x92}, {SDL_SCANCODE_CANCEL, 0x03},
      {SDL_SCANCODE_INTERNATIONAL4, 0x1C},  // Henkan
      {SDL_SCANCODE_INTERNATIONAL5, 0x1D},  // Muhenkan
      {SDL_SCANCODE_INTERNATIONAL2, 0x15},  // Hiragana/Katakana
      {SDL_SCANCODE_INTERNATIONAL1, 0xE2},  // Ro
      {SDL_SCANCODE_INTERNATIONAL3, 0xDC},  // Yen
      {SDL_SCANCODE_LANG1, 0x15},         {SDL_SCANCODE_LANG2, 0x19},        {SDL_SCANCODE_LANG3, 0xF1},
      {SDL_SCANCODE_LANG4, 0xF2},         {SDL_SCANCODE_LANG5, 0xF3},        {SDL_SCANCODE_CLEAR, 0x0C},
      {SDL_SCANCODE_SELECT, 0x29},        {SDL_SCANCODE_EXECUTE, 0x2B},      {SDL_SCANCODE_SYSREQ, 0x2C},
      {SDL_SCANCODE_HELP, 0x2F},          {SDL_SCANCODE_SLEEP, 0x5F},        {SDL_SCANCODE_SEPARATOR, 0x6C},
      {SDL_SCANCODE_KP_COMMA, 0x6C},      {SDL_SCANCODE_CRSEL, 0xF7},        {SDL_SCANCODE_EXSEL, 0xF8},
      {SDL_SCANCODE_F13, 0x7C},           {SDL_SCANCODE_F24, 0x87},          {SDL_SCANCODE_APPLICATION, 0x5D},
  };
  for (const auto& C : KCases)
    EXPECT_EQ(Key(C.Scancode), C.Expected) << SDL_GetScancodeName(C.Scancode) << " (" << C.Scancode << ")";
}

// A key may share a code from the table with another key, but a fallback code must belong to one
// scancode alone.
TEST(SdlKeyTable, EveryKeyReachesTheHandlersAndOneWithoutACodeGetsOneOfItsOwn) {
  std::set<std::uint16_t> LUnassigned;
  // Starts at 1 because scancode 0 is SDL_SCANCODE_UNKNOWN, which must give 0 and is checked at
  // the end.
  for (int S = 1; S < SDL_NUM_SCANCODES; ++S) {
    const std::uint16_t L = Key(static_cast<SDL_Scancode>(S));
    EXPECT_NE(L, 0) << "scancode " << S;
    // Codes from vk::Unassigned upwards are fallbacks. Adding the scancode to a fixed base makes
    // them distinct, and this comparison also fails if a table code strays into that range.
    if (L >= vk::Unassigned) {
      EXPECT_EQ(L, vk::UnassignedSdl + S);
      // Kept so that the keys listed below can be shown to have taken the fallback and not a table
      // entry.
      LUnassigned.insert(L);
    }
  }
  // Keys outside the table: each its own code, clear of every code the table gives.
  for (SDL_Scancode S : {SDL_SCANCODE_AUDIOREWIND, SDL_SCANCODE_POWER, SDL_SCANCODE_KP_HEXADECIMAL, SDL_SCANCODE_EJECT,
                         SDL_SCANCODE_WWW, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1)})
    EXPECT_TRUE(LUnassigned.count(Key(S))) << SDL_GetScancodeName(S) << " (" << S << ")";
  EXPECT_EQ(Key(SDL_SCANCODE_UNKNOWN), 0);
  // SDL_NUM_SCANCODES is one past the last valid scancode. It must give 0 and not a fallback code.
  EXPECT_EQ(SdlKeyToVirtualKey(SDLK_UNKNOWN, SDL_NUM_SCANCODES, KMOD_NUM), 0);
}

// Enter, plus, divide and equals have the same code in both columns, which shows that Num Lock
// does not affect them.
TEST(SdlKeyTable, TheKeypadFollowsNumLock) {
  const struct {
    SDL_Scancode Scancode;
    std::uint16_t NumLockOn, NumLockOff;
  } KCases[] = {
      {SDL_SCANCODE_KP_0, vk::Numpad0, vk::Insert},      {SDL_SCANCODE_KP_1, vk::Numpad0 + 1, vk::End},
      {SDL_SCANCODE_KP_2, vk::Numpad0 + 2, vk::Down},    {SDL_SCANCODE_KP_3, vk::Numpad0 + 3, vk::Next},
      {SDL_SCANCODE_KP_4, vk::Numpad0 + 4, vk::Left},    {SDL_SCANCODE_KP_5, vk::Numpad0 + 5, vk::Clear},
      {SDL_SCANCODE_KP_6, vk::Numpad0 + 6, vk::Right},   {SDL_SCANCODE_KP_7, vk::Numpad0 + 7, vk::Home},
      {SDL_SCANCODE_KP_8, vk::Numpad0 + 8, vk::Up},      {SDL_SCANCODE_KP_9, vk::Numpad0 + 9, vk::Prior},
      {SDL_SCANCODE_KP_PERIOD, vk::Decimal, vk::Delete}, {SDL_SCANCODE_KP_ENTER, vk::Return, vk::Return},
      {SDL_SCANCODE_KP_PLUS, vk::Add, vk::Add},          {SDL_SCANCODE_KP_DIVIDE, vk::Divide, vk::Divide},
      {SDL_SCANCODE_KP_EQUALS, 0x92, 0x92},
  };
  for (const auto& C : KCases) {
    SCOPED_TRACE(SDL_GetScancodeName(C.Scancode));
    // For KP_4 the four checks expect Numpad0 + 4 with Num Lock alone, and Left with no modifier,
    // with both, and with Shift alone.
    EXPECT_EQ(Key(C.Scancode, KMOD_NUM), C.NumLockOn);
    EXPECT_EQ(Key(C.Scancode, KMOD_NONE), C.NumLockOff);
    // Shift gives the other meaning with Num Lock on, as the X server does.
    EXPECT_EQ(Key(C.Scancode, KMOD_NUM | KMOD_LSHIFT), C.NumLockOff);
    // Shift does not bring the digits back when Num Lock is off, so this is not a plain
    // exclusive-or of the two.
    EXPECT_EQ(Key(C.Scancode, KMOD_LSHIFT), C.NumLockOff);
  }
  // The main keys never change with Num Lock.
  EXPECT_EQ(Key(SDL_SCANCODE_LEFT, KMOD_NUM), vk::Left);
  // The digit key of the main row, at its own scancode, keeps its digit with Num Lock off, where
  // KP_4 turns into Left.
  EXPECT_EQ(Key(SDL_SCANCODE_4, KMOD_NONE), '4');
}

}  // namespace
