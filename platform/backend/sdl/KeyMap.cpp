/*
 * Turns SDL's key numbers into virtual key codes by trying several sources in turn, the first code
 * other than 0 winning. SdlKeyToVirtualKey asks KeypadNavigation when the keypad is to act as
 * arrows, then the keycode, through FromCharacter or the scancode table, and last the scancode
 * itself. Throughout, 0 means that a step has no answer and the next one should try, so no helper
 * may return 0 for a key it knows. The table is the one piece of shared state; it is built at
 * first use and only read afterwards.
 */
#include "platform/backend/sdl/KeyMap.h"

#include <SDL.h>

#include <array>

#include "platform/core/Types.h"

namespace {

using TScancodeTable = std::array<std::uint16_t, SDL_NUM_SCANCODES>;

// Starts with every slot at 0, so a scancode not listed here reads as having no code.
TScancodeTable MakeScancodeTable() {
  TScancodeTable T{};
  // The loops rely on SDL numbering these keys in unbroken runs: I = 2 puts 'C' at SDL_SCANCODE_C.
  for (int I = 0; I < 26; ++I) T[SDL_SCANCODE_A + I] = 'A' + I;
  for (int I = 0; I < 9; ++I) T[SDL_SCANCODE_1 + I] = '1' + I;
  // SDL places 0 after 9, while in the character codes '0' comes before '1', so it cannot join the
  // loop above.
  T[SDL_SCANCODE_0] = '0';
  for (int I = 0; I < 12; ++I) T[SDL_SCANCODE_F1 + I] = vk::F1 + I;
  // SDL's F13 does not follow directly on its F12, though the virtual codes run on: hence a second
  // loop, where I = 0 gives vk::F1 + 12.
  for (int I = 0; I < 12; ++I) T[SDL_SCANCODE_F13 + I] = vk::F1 + 12 + I;
  for (int I = 0; I < 9; ++I) T[SDL_SCANCODE_KP_1 + I] = vk::Numpad0 + 1 + I;
  T[SDL_SCANCODE_KP_0] = vk::Numpad0;
  T[SDL_SCANCODE_KP_MULTIPLY] = vk::Multiply;
  T[SDL_SCANCODE_KP_PLUS] = vk::Add;
  T[SDL_SCANCODE_KP_COMMA] = vk::Separator;
  T[SDL_SCANCODE_KP_MINUS] = vk::Subtract;
  T[SDL_SCANCODE_KP_PERIOD] = vk::Decimal;
  T[SDL_SCANCODE_KP_DIVIDE] = vk::Divide;
  // The same code as the main Return key, so whoever receives the result cannot tell the two
  // apart.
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
  // Shares its code with the backslash key, as does the Yen key further down.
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
  T[SDL_SCANCODE_CLEAR] = vk::Clear;
  T[SDL_SCANCODE_KP_CLEAR] = vk::Clear;
  T[SDL_SCANCODE_SELECT] = vk::Select;
  T[SDL_SCANCODE_HELP] = vk::Help;
  T[SDL_SCANCODE_SLEEP] = vk::Sleep;
  T[SDL_SCANCODE_EXECUTE] = vk::Execute;
  T[SDL_SCANCODE_SYSREQ] = vk::Snapshot;
  T[SDL_SCANCODE_CANCEL] = vk::Cancel;
  T[SDL_SCANCODE_SEPARATOR] = vk::Separator;
  T[SDL_SCANCODE_CRSEL] = vk::CrSel;
  T[SDL_SCANCODE_EXSEL] = vk::ExSel;
  T[SDL_SCANCODE_KP_EQUALS] = vk::OemNecEqual;
  T[SDL_SCANCODE_KP_EQUALSAS400] = vk::OemNecEqual;

  // Japanese and Korean keys.
  T[SDL_SCANCODE_INTERNATIONAL1] = vk::Oem102;  // Ro
  T[SDL_SCANCODE_INTERNATIONAL2] = vk::Kana;    // Hiragana/Katakana
  T[SDL_SCANCODE_INTERNATIONAL3] = vk::Oem5;    // Yen
  T[SDL_SCANCODE_INTERNATIONAL4] = vk::Convert;     // Henkan
  T[SDL_SCANCODE_INTERNATIONAL5] = vk::NonConvert;  // Muhenkan
  // The same code as INTERNATIONAL2 above: the Korean and the Japanese key are not told apart.
  T[SDL_SCANCODE_LANG1] = vk::Kana;  // Hangul
  T[SDL_SCANCODE_LANG2] = vk::Kanji;  // Hanja
  T[SDL_SCANCODE_LANG3] = vk::DbeKatakana;
  T[SDL_SCANCODE_LANG4] = vk::DbeHiragana;
  T[SDL_SCANCODE_LANG5] = vk::DbeSbcsChar;  // Zenkaku/Hankaku

  // Browser, launch and media keys.
  T[SDL_SCANCODE_AC_BACK] = vk::BrowserBack;
  T[SDL_SCANCODE_AC_FORWARD] = vk::BrowserForward;
  T[SDL_SCANCODE_AC_REFRESH] = vk::BrowserRefresh;
  T[SDL_SCANCODE_AC_STOP] = vk::BrowserStop;
  T[SDL_SCANCODE_AC_SEARCH] = vk::BrowserSearch;
  T[SDL_SCANCODE_AC_BOOKMARKS] = vk::BrowserFavorites;
  T[SDL_SCANCODE_AC_HOME] = vk::BrowserHome;
  T[SDL_SCANCODE_MAIL] = vk::LaunchMail;
  T[SDL_SCANCODE_MEDIASELECT] = vk::LaunchMediaSelect;
  // Two scancodes share one code here, as also on the next line and for the mute keys.
  T[SDL_SCANCODE_COMPUTER] = T[SDL_SCANCODE_APP1] = vk::LaunchApp1;
  T[SDL_SCANCODE_CALCULATOR] = T[SDL_SCANCODE_APP2] = vk::LaunchApp2;

  // Shift, Control and Alt lose their side here, while the two GUI keys below keep theirs.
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

  T[SDL_SCANCODE_MUTE] = T[SDL_SCANCODE_AUDIOMUTE] = vk::VolumeMute;
  T[SDL_SCANCODE_VOLUMEDOWN] = vk::VolumeDown;
  T[SDL_SCANCODE_VOLUMEUP] = vk::VolumeUp;
  T[SDL_SCANCODE_AUDIONEXT] = vk::MediaNextTrack;
  T[SDL_SCANCODE_AUDIOPREV] = vk::MediaPrevTrack;
  T[SDL_SCANCODE_AUDIOSTOP] = vk::MediaStop;
  T[SDL_SCANCODE_AUDIOPLAY] = vk::MediaPlayPause;
  return T;
}

// The static local is filled on the first call, and C++ makes that happen once even if several
// threads arrive together.
const TScancodeTable& ScancodeTable() {
  static const TScancodeTable T = MakeScancodeTable();
  return T;
}

std::uint16_t FromScancode(int AScancode) {
  // Checked before indexing, since the number may be what is left of a keycode after its mask is
  // removed, not a scancode SDL reported. Scancode 0 is SDL's unknown key.
  if (AScancode <= 0 || AScancode >= SDL_NUM_SCANCODES) return 0;
  return ScancodeTable()[AScancode];
}

// The keypad's other meaning, with Num Lock off.
std::uint16_t KeypadNavigation(int AScancode) {
  // Only the digits and the period have a second meaning. Enter and the operators return 0 and so
  // keep their usual codes whatever Num Lock says.
  switch (AScancode) {
    case SDL_SCANCODE_KP_1: return vk::End;
    case SDL_SCANCODE_KP_2: return vk::Down;
    case SDL_SCANCODE_KP_3: return vk::Next;
    case SDL_SCANCODE_KP_4: return vk::Left;
    case SDL_SCANCODE_KP_5: return vk::Clear;
    case SDL_SCANCODE_KP_6: return vk::Right;
    case SDL_SCANCODE_KP_7: return vk::Home;
    case SDL_SCANCODE_KP_8: return vk::Up;
    case SDL_SCANCODE_KP_9: return vk::Prior;
    case SDL_SCANCODE_KP_0: return vk::Insert;
    case SDL_SCANCODE_KP_PERIOD: return vk::Delete;
    default: return 0;
  }
}

std::uint16_t FromCharacter(std::int32_t AKeycode) {
  // Letters are folded to upper case, the form the scancode table uses as well: 'q' is 113, and
  // 113 - 97 + 65 = 81, which is 'Q'.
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
    // Both characters lead to one code, so a layout with plus on the unshifted key agrees with one
    // that has the equals sign there.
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
    // A character such as é (233) ends here, and the caller goes on to the scancode.
    default: return 0;
  }
}

}  // namespace

std::uint16_t SdlKeyToVirtualKey(std::int32_t AKeycode, int AScancode, std::uint16_t AMod) {
  // SDL sets this bit in keycodes it builds from a scancode: SDLK_F1 is the mask with
  // SDL_SCANCODE_F1 in the low bits, so clearing the bit gives the scancode back.
  const bool LMasked = AKeycode & SDLK_SCANCODE_MASK;
  // Shift turns the keypad's digits into its other meaning, as the X server does.
  if (!(AMod & KMOD_NUM) || (AMod & KMOD_SHIFT))
    if (std::uint16_t L = KeypadNavigation(LMasked ? AKeycode & ~SDLK_SCANCODE_MASK : AScancode)) return L;
  // A keycode with the scancode mask names a key without a character; it
  // follows key remapping (Caps Lock set up as Esc) where the scancode does not.
  std::uint16_t LKey = LMasked ? FromScancode(AKeycode & ~SDLK_SCANCODE_MASK) : FromCharacter(AKeycode);
  // Reached for characters without a code and for masked keycodes whose slot is empty. On a French
  // layout the key in the place of 2 sends é, and its scancode then gives '2'.
  if (!LKey) LKey = FromScancode(AScancode);
  // Keeps keys without a code distinct from one another, as each scancode gives its own sum. The
  // range check leaves 0 for a scancode that is unknown or too large.
  if (!LKey && AScancode > 0 && AScancode < SDL_NUM_SCANCODES)
    LKey = static_cast<std::uint16_t>(vk::UnassignedSdl + AScancode);
  return LKey;
}
