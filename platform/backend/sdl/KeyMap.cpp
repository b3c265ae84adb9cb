#include "platform/backend/sdl/KeyMap.h"

#include <SDL.h>

#include <array>

#include "platform/core/Types.h"

namespace {

using TScancodeTable = std::array<std::uint16_t, SDL_NUM_SCANCODES>;

TScancodeTable MakeScancodeTable() {
  TScancodeTable T{};
  for (int I = 0; I < 26; ++I) T[SDL_SCANCODE_A + I] = 'A' + I;
  for (int I = 0; I < 9; ++I) T[SDL_SCANCODE_1 + I] = '1' + I;
  T[SDL_SCANCODE_0] = '0';
  for (int I = 0; I < 12; ++I) T[SDL_SCANCODE_F1 + I] = vk::F1 + I;
  for (int I = 0; I < 12; ++I) T[SDL_SCANCODE_F13 + I] = vk::F1 + 12 + I;
  for (int I = 0; I < 9; ++I) T[SDL_SCANCODE_KP_1 + I] = vk::Numpad0 + 1 + I;
  T[SDL_SCANCODE_KP_0] = vk::Numpad0;
  T[SDL_SCANCODE_KP_MULTIPLY] = vk::Multiply;
  T[SDL_SCANCODE_KP_PLUS] = vk::Add;
  T[SDL_SCANCODE_KP_COMMA] = 108;  // separator
  T[SDL_SCANCODE_KP_MINUS] = vk::Subtract;
  T[SDL_SCANCODE_KP_PERIOD] = vk::Decimal;
  T[SDL_SCANCODE_KP_DIVIDE] = vk::Divide;
  T[SDL_SCANCODE_KP_ENTER] = vk::Return;

  T[SDL_SCANCODE_RETURN] = vk::Return;
  T[SDL_SCANCODE_RETURN2] = vk::Return;
  T[SDL_SCANCODE_ESCAPE] = vk::Escape;
  T[SDL_SCANCODE_BACKSPACE] = vk::Back;
  T[SDL_SCANCODE_TAB] = vk::Tab;
  T[SDL_SCANCODE_SPACE] = vk::Space;

  T[SDL_SCANCODE_MINUS] = vk::OemMinus;
  T[SDL_SCANCODE_EQUALS] = vk::OemPlus;
  T[SDL_SCANCODE_LEFTBRACKET] = vk::Oem4;
  T[SDL_SCANCODE_RIGHTBRACKET] = vk::Oem6;
  T[SDL_SCANCODE_BACKSLASH] = vk::Oem5;
  T[SDL_SCANCODE_NONUSHASH] = vk::Oem5;
  T[SDL_SCANCODE_SEMICOLON] = vk::Oem1;
  T[SDL_SCANCODE_APOSTROPHE] = vk::Oem7;
  T[SDL_SCANCODE_GRAVE] = vk::Oem3;
  T[SDL_SCANCODE_COMMA] = vk::OemComma;
  T[SDL_SCANCODE_PERIOD] = vk::OemPeriod;
  T[SDL_SCANCODE_SLASH] = vk::Oem2;
  T[SDL_SCANCODE_NONUSBACKSLASH] = vk::Oem102;

  T[SDL_SCANCODE_CAPSLOCK] = vk::Capital;
  T[SDL_SCANCODE_NUMLOCKCLEAR] = vk::NumLock;
  T[SDL_SCANCODE_SCROLLLOCK] = vk::Scroll;
  T[SDL_SCANCODE_PRINTSCREEN] = 44;
  T[SDL_SCANCODE_PAUSE] = vk::Pause;
  T[SDL_SCANCODE_INSERT] = vk::Insert;
  T[SDL_SCANCODE_DELETE] = vk::Delete;
  T[SDL_SCANCODE_HOME] = vk::Home;
  T[SDL_SCANCODE_END] = vk::End;
  T[SDL_SCANCODE_PAGEUP] = vk::Prior;
  T[SDL_SCANCODE_PAGEDOWN] = vk::Next;
  T[SDL_SCANCODE_LEFT] = vk::Left;
  T[SDL_SCANCODE_UP] = vk::Up;
  T[SDL_SCANCODE_RIGHT] = vk::Right;
  T[SDL_SCANCODE_DOWN] = vk::Down;
  T[SDL_SCANCODE_CLEAR] = 12;
  T[SDL_SCANCODE_KP_CLEAR] = 12;
  T[SDL_SCANCODE_SELECT] = 41;
  T[SDL_SCANCODE_HELP] = 47;
  T[SDL_SCANCODE_SLEEP] = 95;

  T[SDL_SCANCODE_LSHIFT] = vk::Shift;
  T[SDL_SCANCODE_RSHIFT] = vk::Shift;
  T[SDL_SCANCODE_LCTRL] = vk::Control;
  T[SDL_SCANCODE_RCTRL] = vk::Control;
  T[SDL_SCANCODE_LALT] = vk::Menu;
  T[SDL_SCANCODE_RALT] = vk::Menu;
  T[SDL_SCANCODE_LGUI] = vk::LWin;
  T[SDL_SCANCODE_RGUI] = vk::RWin;
  T[SDL_SCANCODE_APPLICATION] = vk::Apps;
  T[SDL_SCANCODE_MENU] = vk::Apps;

  T[SDL_SCANCODE_MUTE] = T[SDL_SCANCODE_AUDIOMUTE] = 173;
  T[SDL_SCANCODE_VOLUMEDOWN] = 174;
  T[SDL_SCANCODE_VOLUMEUP] = 175;
  T[SDL_SCANCODE_AUDIONEXT] = 176;
  T[SDL_SCANCODE_AUDIOPREV] = 177;
  T[SDL_SCANCODE_AUDIOSTOP] = 178;
  T[SDL_SCANCODE_AUDIOPLAY] = 179;
  return T;
}

const TScancodeTable& ScancodeTable() {
  static const TScancodeTable T = MakeScancodeTable();
  return T;
}

std::uint16_t FromScancode(int AScancode) {
  if (AScancode <= 0 || AScancode >= SDL_NUM_SCANCODES) return 0;
  return ScancodeTable()[AScancode];
}

std::uint16_t FromCharacter(std::int32_t AKeycode) {
  if (AKeycode >= 'a' && AKeycode <= 'z') return static_cast<std::uint16_t>(AKeycode - 'a' + 'A');
  if ((AKeycode >= 'A' && AKeycode <= 'Z') || (AKeycode >= '0' && AKeycode <= '9'))
    return static_cast<std::uint16_t>(AKeycode);
  switch (AKeycode) {
    case SDLK_BACKSPACE: return vk::Back;
    case SDLK_TAB: return vk::Tab;
    case SDLK_RETURN: return vk::Return;
    case SDLK_ESCAPE: return vk::Escape;
    case SDLK_SPACE: return vk::Space;
    case SDLK_DELETE: return vk::Delete;
    case ';': return vk::Oem1;
    case '=': case '+': return vk::OemPlus;
    case ',': return vk::OemComma;
    case '-': return vk::OemMinus;
    case '.': return vk::OemPeriod;
    case '/': return vk::Oem2;
    case '`': return vk::Oem3;
    case '[': return vk::Oem4;
    case '\\': return vk::Oem5;
    case ']': return vk::Oem6;
    case '\'': return vk::Oem7;
    default: return 0;
  }
}

}  // namespace

std::uint16_t SdlKeyToVirtualKey(std::int32_t AKeycode, int AScancode) {
  // A keycode with the scancode mask names a key without a character; it
  // follows key remapping (Caps Lock set up as Esc) where the scancode does not.
  std::uint16_t LKey = (AKeycode & SDLK_SCANCODE_MASK) ? FromScancode(AKeycode & ~SDLK_SCANCODE_MASK)
                                                       : FromCharacter(AKeycode);
  return LKey ? LKey : FromScancode(AScancode);
}
