/*
 * Checks that a key pressed under Wayland yields the same virtual key code as under SDL on X11.
 * TLayout compiles a layout from the system's xkb data, and its Virtual turns an evdev code into a
 * keysym and passes both to XkbKeyToVirtualKey. The tests compare that result with
 * SdlKeyToVirtualKey, with fixed codes, or with both. A layout has to pass Ok before it is
 * queried, because a failed compile leaves it without a state. The last test needs no keymap: it
 * points WAYLAND_DISPLAY at nothing usable and looks at the error from creating the backend.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>

#include "platform/backend/sdl/KeyMap.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/backend/XkbKeyMap.h"
#include "platform/core/Exception.h"
#include "platform/core/Types.h"

namespace {

// A keyboard layout as the compositor would send it, read from the
// system's xkb data.
class TLayout {
public:
  TLayout(const char* ALayout, const char* AOptions = "") {
    FContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names LNames{"evdev", "pc105", ALayout, "", AOptions};
    FKeymap = xkb_keymap_new_from_names(FContext, &LNames, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // An unknown layout or missing xkb data gives a null keymap, and FState then stays null. Ok
    // reports exactly that, so tests assert it before calling Virtual or SetNumLock, which use the
    // pointers unchecked.
    if (FKeymap) FState = xkb_state_new(FKeymap);
  }
  ~TLayout() {
    if (FState) xkb_state_unref(FState);
    if (FKeymap) xkb_keymap_unref(FKeymap);
    xkb_context_unref(FContext);
  }
  bool Ok() const { return FState != nullptr; }
  void SetNumLock(bool AOn) {
    // The bit for Num Lock depends on the compiled keymap, so it is looked up: index 4, for
    // example, gives the mask 1u << 4 = 16.
    const xkb_mod_index_t L = xkb_keymap_mod_get_index(FKeymap, XKB_MOD_NAME_NUM);
    // The third mask is the locked modifiers, which is how Num Lock stays on without being held.
    // The call replaces the whole modifier and group state, so passing 0 turns Num Lock off and
    // nothing carries over from an earlier call.
    xkb_state_update_mask(FState, 0, 0, AOn ? 1u << L : 0, 0, 0, 0);
  }
  // The virtual key the Wayland backend reports for this evdev key.
  std::uint16_t Virtual(std::uint32_t AEvdev) const {
    // xkb keycodes are evdev codes plus 8, so KEY_ESC, 1, is looked up as 9. The second argument
    // stays the plain evdev code, which identifies the key's place when its keysym names no usable
    // key.
    return XkbKeyToVirtualKey(xkb_state_key_get_one_sym(FState, AEvdev + 8), AEvdev);
  }

private:
  xkb_context* FContext = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FState = nullptr;
};

// The same physical key as SDL sees it on X11 under the same layout.
struct TKeyCase {
  // The kernel's code, without the offset of 8 that Virtual adds.
  std::uint32_t Evdev;
  SDL_Keycode Keycode;
  SDL_Scancode Scancode;
};

TEST(WaylandKeyMap, MatchesTheX11MappingOnAUsKeyboard) {
  TLayout L("us");
  ASSERT_TRUE(L.Ok()) << "no xkb data for the us layout";
  const TKeyCase KCases[] = {
      {KEY_ESC, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},       {KEY_ENTER, SDLK_RETURN, SDL_SCANCODE_RETURN},
      {KEY_KPENTER, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER}, {KEY_TAB, SDLK_TAB, SDL_SCANCODE_TAB},
      {KEY_BACKSPACE, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE}, {KEY_SPACE, SDLK_SPACE, SDL_SCANCODE_SPACE},
      {KEY_LEFTSHIFT, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},  {KEY_RIGHTCTRL, SDLK_RCTRL, SDL_SCANCODE_RCTRL},
      {KEY_LEFTALT, SDLK_LALT, SDL_SCANCODE_LALT},        {KEY_LEFTMETA, SDLK_LGUI, SDL_SCANCODE_LGUI},
      {KEY_COMPOSE, SDLK_APPLICATION, SDL_SCANCODE_APPLICATION},
      {KEY_LEFT, SDLK_LEFT, SDL_SCANCODE_LEFT},           {KEY_UP, SDLK_UP, SDL_SCANCODE_UP},
      {KEY_RIGHT, SDLK_RIGHT, SDL_SCANCODE_RIGHT},        {KEY_DOWN, SDLK_DOWN, SDL_SCANCODE_DOWN},
      {KEY_HOME, SDLK_HOME, SDL_SCANCODE_HOME},           {KEY_END, SDLK_END, SDL_SCANCODE_END},
      {KEY_PAGEUP, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},     {KEY_PAGEDOWN, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
      {KEY_INSERT, SDLK_INSERT, SDL_SCANCODE_INSERT},     {KEY_DELETE, SDLK_DELETE, SDL_SCANCODE_DELETE},
      {KEY_CAPSLOCK, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK}, {KEY_NUMLOCK, SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
      {KEY_SCROLLLOCK, SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK}, {KEY_PAUSE, SDLK_PAUSE, SDL_SCANCODE_PAUSE},
      {KEY_A, SDLK_a, SDL_SCANCODE_A},                    {KEY_Q, SDLK_q, SDL_SCANCODE_Q},
      {KEY_Z, SDLK_z, SDL_SCANCODE_Z},                    {KEY_1, SDLK_1, SDL_SCANCODE_1},
      {KEY_0, SDLK_0, SDL_SCANCODE_0},                    {KEY_F1, SDLK_F1, SDL_SCANCODE_F1},
      {KEY_F12, SDLK_F12, SDL_SCANCODE_F12},              {KEY_KP0, SDLK_KP_0, SDL_SCANCODE_KP_0},
      {KEY_KP7, SDLK_KP_7, SDL_SCANCODE_KP_7},            {KEY_KPDOT, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
      {KEY_KPASTERISK, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY}, {KEY_KPPLUS, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
      {KEY_KPMINUS, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS}, {KEY_KPSLASH, SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
      {KEY_MINUS, SDLK_MINUS, SDL_SCANCODE_MINUS},        {KEY_EQUAL, SDLK_EQUALS, SDL_SCANCODE_EQUALS},
      {KEY_LEFTBRACE, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
      {KEY_RIGHTBRACE, SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
      {KEY_BACKSLASH, SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH}, {KEY_SEMICOLON, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
      {KEY_APOSTROPHE, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE}, {KEY_GRAVE, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
      {KEY_COMMA, SDLK_COMMA, SDL_SCANCODE_COMMA},        {KEY_DOT, SDLK_PERIOD, SDL_SCANCODE_PERIOD},
      {KEY_SLASH, SDLK_SLASH, SDL_SCANCODE_SLASH},
  };
  for (const TKeyCase& C : KCases) {
    // A fresh TLayout has no modifiers set, so KMOD_NONE puts SDL in the same state. Keypad digits
    // are therefore compared by their navigation meaning: KEY_KP0 as Insert, not as Numpad0.
    const std::uint16_t LX11 = SdlKeyToVirtualKey(C.Keycode, C.Scancode, KMOD_NONE);  // Num Lock off on both
    // Without this check, two mappings that both return 0 for a key would count as agreeing.
    EXPECT_NE(LX11, 0) << "evdev " << C.Evdev;
    EXPECT_EQ(L.Virtual(C.Evdev), LX11) << "evdev " << C.Evdev;
  }
}

TEST(WaylandKeyMap, LettersFollowTheLayoutAndOtherKeysTheirPlace) {
  struct TCase {
    const char* Layout;
    const char* Options;
    std::uint32_t Evdev;
    // Either a letter's ASCII capital, a digit's ASCII code or a control code. On "de", KEY_Y
    // produces the keysym z and so expects 'Z'; on "fr", KEY_1 produces an ampersand and falls
    // back to '1'. KEY_RESERVED is evdev 0, no real key, and expects 0.
    std::uint16_t Expected;
  } KCases[] = {
      {"de", "", KEY_Y, 'Z'},               // QWERTZ: the letter printed on the key
      {"de", "", KEY_Z, 'Y'},
      {"fr", "", KEY_Q, 'A'},               // AZERTY
      {"fr", "", KEY_1, '1'},               // '&' means nothing to us: the key's place
      {"ru", "", KEY_A, 'A'},               // a Cyrillic letter: the key's place
      {"us", "caps:escape", KEY_CAPSLOCK, 27},  // remapped keys follow the remapping
      {"us", "", KEY_RESERVED, 0},
  };
  for (const auto& C : KCases) {
    // A keymap is fixed to its layout and options once compiled, so a new one is built for each
    // case.
    TLayout L(C.Layout, C.Options);
    ASSERT_TRUE(L.Ok()) << C.Layout;
    EXPECT_EQ(L.Virtual(C.Evdev), C.Expected) << C.Layout << " " << C.Options << " evdev " << C.Evdev;
  }
}

// The same keys as SDL reports them on X11 (seen on Xvfb, whose keymap is
// the same evdev one), with the codes the key handlers receive.
TEST(WaylandKeyMap, NamesTheBrowserLaunchMediaAndConversionKeysAsOnX11) {
  TLayout L("us");
  ASSERT_TRUE(L.Ok());
  const struct {
    std::uint32_t Evdev;
    SDL_Scancode Scancode;
    std::uint16_t Expected;
  } KCases[] = {
      {KEY_BACK, SDL_SCANCODE_AC_BACK, 0xA6},         {KEY_FORWARD, SDL_SCANCODE_AC_FORWARD, 0xA7},
      {KEY_REFRESH, SDL_SCANCODE_AC_REFRESH, 0xA8},   {KEY_SEARCH, SDL_SCANCODE_AC_SEARCH, 0xAA},
      {KEY_BOOKMARKS, SDL_SCANCODE_AC_BOOKMARKS, 0xAB}, {KEY_HOMEPAGE, SDL_SCANCODE_AC_HOME, 0xAC},
      {KEY_MUTE, SDL_SCANCODE_AUDIOMUTE, 0xAD},       {KEY_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN, 0xAE},
      {KEY_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0xAF},    {KEY_NEXTSONG, SDL_SCANCODE_AUDIONEXT, 0xB0},
      {KEY_PREVIOUSSONG, SDL_SCANCODE_AUDIOPREV, 0xB1}, {KEY_STOPCD, SDL_SCANCODE_AUDIOSTOP, 0xB2},
      {KEY_PLAYPAUSE, SDL_SCANCODE_AUDIOPLAY, 0xB3},  {KEY_MAIL, SDL_SCANCODE_MAIL, 0xB4},
      {KEY_MEDIA, SDL_SCANCODE_MEDIASELECT, 0xB5},    {KEY_COMPUTER, SDL_SCANCODE_COMPUTER, 0xB6},
      {KEY_CALC, SDL_SCANCODE_CALCULATOR, 0xB7},      {KEY_KPEQUAL, SDL_SCANCODE_KP_EQUALS, 0x92},
      {KEY_STOP, SDL_SCANCODE_CANCEL, 0x03},          // the keymap calls it Cancel
      {KEY_HENKAN, SDL_SCANCODE_INTERNATIONAL4, 0x1C}, {KEY_MUHENKAN, SDL_SCANCODE_INTERNATIONAL5, 0x1D},
      {KEY_KATAKANAHIRAGANA, SDL_SCANCODE_INTERNATIONAL2, 0x15}, {KEY_KATAKANA, SDL_SCANCODE_LANG3, 0xF1},
      {KEY_HIRAGANA, SDL_SCANCODE_LANG4, 0xF2},       {KEY_HANGEUL, SDL_SCANCODE_LANG1, 0x15},
      {KEY_HANJA, SDL_SCANCODE_LANG2, 0x19},          {KEY_F13, SDL_SCANCODE_F13, 0x7C},
      {KEY_F14, SDL_SCANCODE_F14, 0x7D},              {KEY_SLEEP, SDL_SCANCODE_SLEEP, 0x5F},
  };
  for (const auto& C : KCases) {
    EXPECT_EQ(L.Virtual(C.Evdev), C.Expected) << "evdev " << C.Evdev;
    // These keys type no character, so SDL's keycode is the scancode with a marker bit set, which
    // the macro builds. Num Lock is on here but off in L; the one keypad key in the table,
    // KEY_KPEQUAL, expects 0x92 either way.
    EXPECT_EQ(SdlKeyToVirtualKey(SDL_SCANCODE_TO_KEYCODE(C.Scancode), C.Scancode, KMOD_NUM), C.Expected)
        << SDL_GetScancodeName(C.Scancode);
  }
  // A Japanese keyboard's own keys under its own layout; Ro and Yen type a
  // backslash there, and are named by it, as on X11.
  TLayout LJapanese("jp");
  ASSERT_TRUE(LJapanese.Ok());
  // The first entry spells out std::pair to give the list its element type; the others can then be
  // bare braces.
  for (auto [LEvdev, LExpected] : {std::pair{KEY_HENKAN, 0x1C}, {KEY_MUHENKAN, 0x1D}, {KEY_KATAKANAHIRAGANA, 0x15},
                                   {KEY_RO, 0xDC}, {KEY_YEN, 0xDC}})
    EXPECT_EQ(LJapanese.Virtual(LEvdev), LExpected) << "jp evdev " << LEvdev;
}

TEST(WaylandKeyMap, EveryKeyReachesTheHandlersAndOneWithoutACodeGetsOneOfItsOwn) {
  TLayout L("us");
  ASSERT_TRUE(L.Ok());
  // Starts at 1 because evdev 0 is expected to give 0, as the layout test above checks.
  for (std::uint32_t C = 1; C <= KEY_MAX; ++C) {
    const std::uint16_t LKey = L.Virtual(C);
    EXPECT_NE(LKey, 0) << "evdev " << C;
    // Codes from vk::Unassigned up are made by adding the evdev code, so two keys without a code
    // of their own can't collide. The sum has to fit in 16 bits even for KEY_MAX, 767.
    if (LKey >= vk::Unassigned) {
      EXPECT_EQ(LKey, vk::Unassigned + C) << "evdev " << C;
    }
  }
  // Keys outside the tables.
  for (std::uint32_t C : {KEY_MACRO1, KEY_KBDINPUTASSIST_NEXT, KEY_FN_F1, KEY_MAX})
    EXPECT_EQ(L.Virtual(C), vk::Unassigned + C) << "evdev " << C;
}

TEST(WaylandKeyMap, TheKeypadFollowsNumLock) {
  TLayout L("us");
  ASSERT_TRUE(L.Ok());
  const struct {
    std::uint32_t Evdev;
    // Keys whose two columns match, such as KEY_KPENTER and KEY_KPPLUS, must ignore Num Lock.
    std::uint16_t NumLockOn, NumLockOff;
  } KCases[] = {
      {KEY_KP0, vk::Numpad0, vk::Insert},      {KEY_KP1, vk::Numpad0 + 1, vk::End},  {KEY_KP2, vk::Numpad0 + 2, vk::Down},
      {KEY_KP3, vk::Numpad0 + 3, vk::Next},    {KEY_KP4, vk::Numpad0 + 4, vk::Left}, {KEY_KP5, vk::Numpad0 + 5, vk::Clear},
      {KEY_KP6, vk::Numpad0 + 6, vk::Right},   {KEY_KP7, vk::Numpad0 + 7, vk::Home}, {KEY_KP8, vk::Numpad0 + 8, vk::Up},
      {KEY_KP9, vk::Numpad0 + 9, vk::Prior},   {KEY_KPDOT, vk::Decimal, vk::Delete}, {KEY_KPENTER, vk::Return, vk::Return},
      {KEY_KPPLUS, vk::Add, vk::Add},          {KEY_KPEQUAL, 0x92, 0x92},
  };
  for (bool LOn : {true, false}) {
    L.SetNumLock(LOn);
    for (const auto& C : KCases) EXPECT_EQ(L.Virtual(C.Evdev), LOn ? C.NumLockOn : C.NumLockOff) << "evdev " << C.Evdev << " Num Lock " << LOn;
  }
}

TEST(WaylandBackend, WithoutACompositorSaysSoInOneLine) {
  const char* LSaved = std::getenv("WAYLAND_DISPLAY");
  // Copied before the loop, since setenv and unsetenv may invalidate the pointer getenv returned.
  // From then on LSaved is only tested for null.
  const std::string LValue = LSaved ? LSaved : "";
  // Null stands for the variable being unset. The cast lets the list deduce const char* for both
  // entries.
  for (const char* LDisplay : {static_cast<const char*>(nullptr), "quenlo-no-such-compositor"}) {
    if (LDisplay) setenv("WAYLAND_DISPLAY", LDisplay, 1); else unsetenv("WAYLAND_DISPLAY");
    try {
      CreateWaylandBackend();
      // Reached if creation succeeds. ADD_FAILURE records the failure without leaving the test, so
      // the variable is still restored below.
      ADD_FAILURE() << "a backend without a compositor";
    } catch (const EBackendError& E) {
      EXPECT_EQ(E.Message().find('\n'), std::string::npos);
      EXPECT_NE(E.Message().find("Wayland"), std::string::npos) << E.Message();
    }
  }
  // Tests LSaved rather than LValue, so a variable that was set but empty is put back as empty
  // instead of being removed.
  if (LSaved) setenv("WAYLAND_DISPLAY", LValue.c_str(), 1); else unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
