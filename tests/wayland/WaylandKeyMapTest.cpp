#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>

#include "platform/backend/sdl/KeyMap.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/backend/wayland/XkbKeyMap.h"
#include "platform/core/Exception.h"

namespace {

// A keyboard layout as the compositor would send it, read from the
// system's xkb data.
class TLayout {
public:
  TLayout(const char* ALayout, const char* AOptions = "") {
    FContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names LNames{"evdev", "pc105", ALayout, "", AOptions};
    FKeymap = xkb_keymap_new_from_names(FContext, &LNames, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (FKeymap) FState = xkb_state_new(FKeymap);
  }
  ~TLayout() {
    if (FState) xkb_state_unref(FState);
    if (FKeymap) xkb_keymap_unref(FKeymap);
    xkb_context_unref(FContext);
  }
  bool Ok() const { return FState != nullptr; }
  // The virtual key the Wayland backend reports for this evdev key.
  std::uint16_t Virtual(std::uint32_t AEvdev) const {
    return XkbKeyToVirtualKey(xkb_state_key_get_one_sym(FState, AEvdev + 8), AEvdev);
  }

private:
  xkb_context* FContext = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FState = nullptr;
};

// The same physical key as SDL sees it on X11 under the same layout.
struct TKeyCase {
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
    const std::uint16_t LX11 = SdlKeyToVirtualKey(C.Keycode, C.Scancode);
    EXPECT_NE(LX11, 0) << "evdev " << C.Evdev;
    EXPECT_EQ(L.Virtual(C.Evdev), LX11) << "evdev " << C.Evdev;
  }
}

TEST(WaylandKeyMap, LettersFollowTheLayoutAndOtherKeysTheirPlace) {
  struct TCase {
    const char* Layout;
    const char* Options;
    std::uint32_t Evdev;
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
    TLayout L(C.Layout, C.Options);
    ASSERT_TRUE(L.Ok()) << C.Layout;
    EXPECT_EQ(L.Virtual(C.Evdev), C.Expected) << C.Layout << " " << C.Options << " evdev " << C.Evdev;
  }
}

TEST(WaylandBackend, WithoutACompositorSaysSoInOneLine) {
  const char* LSaved = std::getenv("WAYLAND_DISPLAY");
  const std::string LValue = LSaved ? LSaved : "";
  for (const char* LDisplay : {static_cast<const char*>(nullptr), "quenlo-no-such-compositor"}) {
    if (LDisplay) setenv("WAYLAND_DISPLAY", LDisplay, 1); else unsetenv("WAYLAND_DISPLAY");
    try {
      CreateWaylandBackend();
      ADD_FAILURE() << "a backend without a compositor";
    } catch (const EBackendError& E) {
      EXPECT_EQ(E.Message().find('\n'), std::string::npos);
      EXPECT_NE(E.Message().find("Wayland"), std::string::npos) << E.Message();
    }
  }
  if (LSaved) setenv("WAYLAND_DISPLAY", LValue.c_str(), 1); else unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
