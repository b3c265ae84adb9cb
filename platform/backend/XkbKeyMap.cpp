/*
 * Translates a key press, given as a keysym and an evdev code, into one virtual key code.
 * XkbKeyToVirtualKey asks four lookups in a fixed order, and the first nonzero answer wins: keypad
 * navigation, keypad position, the keysym's character or function, and last the position of the
 * key. Zero means "not known here" in each lookup, which is what lets the next one try. The
 * positional lookup reads a table indexed by evdev code; the others are plain functions of the
 * keysym.
 */
#include "platform/backend/XkbKeyMap.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

#include "platform/core/Types.h"

namespace {

// KEY_CNT is one more than the highest evdev code, so every code from 0 to KEY_MAX is a valid
// index.
constexpr int KCodeCount = KEY_CNT;
using TCodeTable = std::array<std::uint16_t, KCodeCount>;

// Builds the table for a US arrangement of the keys. Codes not assigned below stay 0, which
// callers read as no entry.
TCodeTable MakeCodeTable() {
  TCodeTable T{};
  // Evdev numbers letters along the keyboard rows, not by the alphabet (KEY_Q is 16, KEY_A is 30),
  // so they need a list instead of an offset.
  const int KLetters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
                            KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
  for (int I = 0; I < 26; ++I) T[KLetters[I]] = 'A' + I;
  // KEY_1 to KEY_9 are consecutive, but KEY_0 comes after KEY_9, so zero is set apart.
  for (int I = 0; I < 9; ++I) T[KEY_1 + I] = '1' + I;
  T[KEY_0] = '0';
  // The function keys lie in separate runs of evdev codes: F1 to F10, F11 with F12, and F13 to
  // F24. The virtual codes are one run, so F13 is vk::F1 + 12.
  for (int I = 0; I < 10; ++I) T[KEY_F1 + I] = vk::F1 + I;
  T[KEY_F11] = vk::F1 + 10;
  T[KEY_F12] = vk::F1 + 11;
  for (int I = 0; I < 12; ++I) T[KEY_F13 + I] = vk::F1 + 12 + I;
  // The keypad is numbered by rows as well, starting from 7, 8, 9, hence another list.
  const int KPad[10] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4, KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
  for (int I = 0; I < 10; ++I) T[KPad[I]] = vk::Numpad0 + I;
  T[KEY_KPASTERISK] = vk::Multiply;
  T[KEY_KPPLUS] = vk::Add;
  T[KEY_KPCOMMA] = vk::Separator;
  T[KEY_KPEQUAL] = vk::OemNecEqual;
  T[KEY_KPMINUS] = vk::Subtract;
  T[KEY_KPDOT] = vk::Decimal;
  T[KEY_KPSLASH] = vk::Divide;
  // Shares its code with the main Enter key, so the result alone can't tell the two apart.
  T[KEY_KPENTER] = vk::Return;

  T[KEY_ENTER] = vk::Return;
  T[KEY_ESC] = vk::Escape;
  T[KEY_BACKSPACE] = vk::Back;
  T[KEY_TAB] = vk::Tab;
  T[KEY_SPACE] = vk::Space;

  T[KEY_MINUS] = vk::OemMinus;
  T[KEY_EQUAL] = vk::OemPlus;
  T[KEY_LEFTBRACE] = vk::Oem4;
  T[KEY_RIGHTBRACE] = vk::Oem6;
  T[KEY_BACKSLASH] = vk::Oem5;
  T[KEY_SEMICOLON] = vk::Oem1;
  T[KEY_APOSTROPHE] = vk::Oem7;
  T[KEY_GRAVE] = vk::Oem3;
  T[KEY_COMMA] = vk::OemComma;
  T[KEY_DOT] = vk::OemPeriod;
  T[KEY_SLASH] = vk::Oem2;
  T[KEY_102ND] = vk::Oem102;

  T[KEY_CAPSLOCK] = vk::Capital;
  T[KEY_NUMLOCK] = vk::NumLock;
  T[KEY_SCROLLLOCK] = vk::Scroll;
  // The same value FromFunctionKey gives for XKB_KEY_Print, so both routes agree on this key.
  T[KEY_SYSRQ] = 44;
  T[KEY_PAUSE] = vk::Pause;
  T[KEY_INSERT] = vk::Insert;
  T[KEY_DELETE] = vk::Delete;
  T[KEY_HOME] = vk::Home;
  T[KEY_END] = vk::End;
  T[KEY_PAGEUP] = vk::Prior;
  T[KEY_PAGEDOWN] = vk::Next;
  T[KEY_LEFT] = vk::Left;
  T[KEY_UP] = vk::Up;
  T[KEY_RIGHT] = vk::Right;
  T[KEY_DOWN] = vk::Down;
  T[KEY_CLEAR] = vk::Clear;
  T[KEY_SELECT] = vk::Select;
  T[KEY_HELP] = vk::Help;
  T[KEY_SLEEP] = vk::Sleep;
  T[KEY_CANCEL] = vk::Cancel;
  T[KEY_STOP] = vk::Cancel;  // the X server's keymap names it Cancel

  // Several keys may share a virtual code: this one with KEY_102ND, and KEY_YEN with
  // KEY_BACKSLASH. The table therefore can't be inverted.
  T[KEY_RO] = vk::Oem102;
  T[KEY_KATAKANAHIRAGANA] = vk::Kana;
  T[KEY_YEN] = vk::Oem5;
  T[KEY_HENKAN] = vk::Convert;
  T[KEY_MUHENKAN] = vk::NonConvert;
  T[KEY_HANGEUL] = vk::Kana;
  T[KEY_HANJA] = vk::Kanji;
  T[KEY_KATAKANA] = vk::DbeKatakana;
  T[KEY_HIRAGANA] = vk::DbeHiragana;
  T[KEY_ZENKAKUHANKAKU] = vk::DbeSbcsChar;

  T[KEY_BACK] = vk::BrowserBack;
  T[KEY_FORWARD] = vk::BrowserForward;
  T[KEY_REFRESH] = vk::BrowserRefresh;
  T[KEY_SEARCH] = vk::BrowserSearch;
  T[KEY_BOOKMARKS] = vk::BrowserFavorites;
  T[KEY_HOMEPAGE] = vk::BrowserHome;
  T[KEY_MAIL] = vk::LaunchMail;
  T[KEY_MEDIA] = vk::LaunchMediaSelect;
  T[KEY_COMPUTER] = vk::LaunchApp1;
  T[KEY_CALC] = vk::LaunchApp2;

  // Left and right merge for Shift, Control and Alt, while the two Meta keys stay distinct.
  // FromFunctionKey does the same, and the two must match.
  T[KEY_LEFTSHIFT] = vk::Shift;
  T[KEY_RIGHTSHIFT] = vk::Shift;
  T[KEY_LEFTCTRL] = vk::Control;
  T[KEY_RIGHTCTRL] = vk::Control;
  T[KEY_LEFTALT] = vk::Menu;
  T[KEY_RIGHTALT] = vk::Menu;
  T[KEY_LEFTMETA] = vk::LWin;
  T[KEY_RIGHTMETA] = vk::RWin;
  T[KEY_COMPOSE] = vk::Apps;
  T[KEY_MENU] = vk::Apps;

  T[KEY_MUTE] = vk::VolumeMute;
  T[KEY_VOLUMEDOWN] = vk::VolumeDown;
  T[KEY_VOLUMEUP] = vk::VolumeUp;
  T[KEY_NEXTSONG] = vk::MediaNextTrack;
  T[KEY_PREVIOUSSONG] = vk::MediaPrevTrack;
  T[KEY_STOPCD] = vk::MediaStop;
  T[KEY_PLAYPAUSE] = vk::MediaPlayPause;
  return T;
}

std::uint16_t FromCode(std::uint32_t ACode) {
  // Built once, on the first call, and only read afterwards.
  static const TCodeTable T = MakeCodeTable();
  return ACode < KCodeCount ? T[ACode] : 0;
}

// Keysyms that stand for a character, as the X11 side reads its keycodes.
std::uint16_t FromCharacter(std::uint32_t ASym) {
  // Both cases of a letter give the capital, so Shift and Caps Lock don't change the key: the
  // keysym for q, 0x71, becomes 0x71 - 0x61 + 0x41 = 0x51, 'Q'. Capitals and digits have keysyms
  // equal to their ASCII values and pass through below.
  if (ASym >= XKB_KEY_a && ASym <= XKB_KEY_z) return static_cast<std::uint16_t>(ASym - XKB_KEY_a + 'A');
  if ((ASym >= XKB_KEY_A && ASym <= XKB_KEY_Z) || (ASym >= XKB_KEY_0 && ASym <= XKB_KEY_9))
    return static_cast<std::uint16_t>(ASym);
  switch (ASym) {
    case XKB_KEY_BackSpace: return vk::Back;
    // Shift+Tab commonly arrives as ISO_Left_Tab; without that case it would depend on the key
    // code.
    case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return vk::Tab;
    case XKB_KEY_Return: return vk::Return;
    case XKB_KEY_Escape: return vk::Escape;
    case XKB_KEY_space: return vk::Space;
    case XKB_KEY_Delete: return vk::Delete;
    case XKB_KEY_semicolon: return vk::Oem1;
    // Plus is the one shifted sign listed. Others, such as colon, return 0 here and are settled by
    // the key code.
    case XKB_KEY_equal: case XKB_KEY_plus: return vk::OemPlus;
    case XKB_KEY_comma: return vk::OemComma;
    case XKB_KEY_minus: return vk::OemMinus;
    case XKB_KEY_period: return vk::OemPeriod;
    case XKB_KEY_slash: return vk::Oem2;
    case XKB_KEY_grave: return vk::Oem3;
    case XKB_KEY_bracketleft: return vk::Oem4;
    case XKB_KEY_backslash: return vk::Oem5;
    case XKB_KEY_bracketright: return vk::Oem6;
    case XKB_KEY_apostrophe: return vk::Oem7;
    default: return 0;
  }
}

// Keysyms of keys without a character: they follow remapping (Caps Lock set
// up as Esc), so they win over the key code.
std::uint16_t FromFunctionKey(std::uint32_t ASym) {
  // The keysyms F1 to F24 are consecutive, so XKB_KEY_F13 gives vk::F1 + 12, as in the code table.
  if (ASym >= XKB_KEY_F1 && ASym <= XKB_KEY_F24) return static_cast<std::uint16_t>(vk::F1 + (ASym - XKB_KEY_F1));
  switch (ASym) {
    case XKB_KEY_Caps_Lock: return vk::Capital;
    case XKB_KEY_Num_Lock: return vk::NumLock;
    case XKB_KEY_Scroll_Lock: return vk::Scroll;
    case XKB_KEY_Print: return 44;
    case XKB_KEY_Pause: return vk::Pause;
    case XKB_KEY_Insert: return vk::Insert;
    case XKB_KEY_Home: return vk::Home;
    case XKB_KEY_End: return vk::End;
    case XKB_KEY_Prior: return vk::Prior;
    case XKB_KEY_Next: return vk::Next;
    case XKB_KEY_Left: return vk::Left;
    case XKB_KEY_Up: return vk::Up;
    case XKB_KEY_Right: return vk::Right;
    case XKB_KEY_Down: return vk::Down;
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return vk::Shift;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: return vk::Control;
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: return vk::Menu;
    case XKB_KEY_Super_L: return vk::LWin;
    case XKB_KEY_Super_R: return vk::RWin;
    case XKB_KEY_Menu: return vk::Apps;
    case XKB_KEY_KP_Enter: return vk::Return;
    case XKB_KEY_Clear: return vk::Clear;
    case XKB_KEY_Cancel: case XKB_KEY_Break: return vk::Cancel;
    case XKB_KEY_Select: return vk::Select;
    case XKB_KEY_Execute: return vk::Execute;
    case XKB_KEY_Sys_Req: return vk::Snapshot;
    case XKB_KEY_Help: return vk::Help;
    case XKB_KEY_Henkan: return vk::Convert;
    case XKB_KEY_Muhenkan: return vk::NonConvert;
    case XKB_KEY_Hiragana_Katakana: case XKB_KEY_Hangul: return vk::Kana;
    case XKB_KEY_Hangul_Hanja: return vk::Kanji;
    case XKB_KEY_Katakana: return vk::DbeKatakana;
    case XKB_KEY_Hiragana: return vk::DbeHiragana;
    case XKB_KEY_Zenkaku_Hankaku: return vk::DbeSbcsChar;
    case XKB_KEY_XF86Back: return vk::BrowserBack;
    case XKB_KEY_XF86Forward: return vk::BrowserForward;
    case XKB_KEY_XF86Refresh: case XKB_KEY_XF86Reload: return vk::BrowserRefresh;
    case XKB_KEY_XF86Stop: return vk::BrowserStop;
    case XKB_KEY_XF86Search: return vk::BrowserSearch;
    case XKB_KEY_XF86Favorites: return vk::BrowserFavorites;
    case XKB_KEY_XF86HomePage: return vk::BrowserHome;
    case XKB_KEY_XF86AudioMute: return vk::VolumeMute;
    case XKB_KEY_XF86AudioLowerVolume: return vk::VolumeDown;
    case XKB_KEY_XF86AudioRaiseVolume: return vk::VolumeUp;
    case XKB_KEY_XF86AudioNext: return vk::MediaNextTrack;
    case XKB_KEY_XF86AudioPrev: return vk::MediaPrevTrack;
    case XKB_KEY_XF86AudioStop: return vk::MediaStop;
    case XKB_KEY_XF86AudioPlay: case XKB_KEY_XF86AudioPause: return vk::MediaPlayPause;
    case XKB_KEY_XF86Mail: return vk::LaunchMail;
    case XKB_KEY_XF86AudioMedia: return vk::LaunchMediaSelect;
    case XKB_KEY_XF86MyComputer: return vk::LaunchApp1;
    case XKB_KEY_XF86Calculator: return vk::LaunchApp2;
    case XKB_KEY_XF86Sleep: return vk::Sleep;
    // Where the evdev keymap puts F13 to F18, as SDL reads them on X11.
    case XKB_KEY_XF86Tools: return vk::F1 + 12;
    case XKB_KEY_XF86Launch5: case XKB_KEY_XF86Launch6: case XKB_KEY_XF86Launch7: case XKB_KEY_XF86Launch8:
    case XKB_KEY_XF86Launch9:
      // Launch5 to Launch9 are consecutive: Launch5 gives vk::F1 + 13, which is F14, and Launch9
      // gives vk::F1 + 17, which is F18.
      return static_cast<std::uint16_t>(vk::F1 + 13 + (ASym - XKB_KEY_XF86Launch5));
    default: return 0;
  }
}

// The keypad's other meaning, as its keysym says with Num Lock off.
std::uint16_t FromKeypadNavigation(std::uint32_t ASym) {
  switch (ASym) {
    case XKB_KEY_KP_End: return vk::End;
    case XKB_KEY_KP_Down: return vk::Down;
    case XKB_KEY_KP_Next: return vk::Next;
    case XKB_KEY_KP_Left: return vk::Left;
    // The 5 key in the middle of the keypad, with Num Lock off.
    case XKB_KEY_KP_Begin: return vk::Clear;
    case XKB_KEY_KP_Right: return vk::Right;
    case XKB_KEY_KP_Home: return vk::Home;
    case XKB_KEY_KP_Up: return vk::Up;
    case XKB_KEY_KP_Prior: return vk::Prior;
    case XKB_KEY_KP_Insert: return vk::Insert;
    case XKB_KEY_KP_Delete: return vk::Delete;
    default: return 0;
  }
}

}  // namespace

std::uint16_t XkbKeyToVirtualKey(std::uint32_t AKeysym, std::uint32_t AEvdevCode) {
  // Must come before the range test below, because these keysyms lie inside that range. Looked up
  // by code, KP_Home would come out as vk::Numpad0 + 7 instead of vk::Home.
  if (std::uint16_t L = FromKeypadNavigation(AKeysym)) return L;
  // The other keypad keys are named by their position, as on X11, whatever the layout says.
  if (AKeysym >= XKB_KEY_KP_Space && AKeysym <= XKB_KEY_KP_Equal)
    if (std::uint16_t L = FromCode(AEvdevCode)) return L;
  // On an AZERTY layout the key at KEY_Q yields the keysym for a, so the result is 'A', where the
  // code table would say 'Q'.
  std::uint16_t LKey = FromCharacter(AKeysym);
  if (!LKey) LKey = FromFunctionKey(AKeysym);
  // The first digit key of AZERTY yields an ampersand unshifted, which neither keysym lookup
  // knows; KEY_1 then gives '1'.
  if (!LKey) LKey = FromCode(AEvdevCode);
  // Keeps unknown keys distinct from each other: code 200, absent from the table, gives
  // vk::Unassigned + 200. Code 0 is excluded so that the result stays 0.
  if (!LKey && AEvdevCode > 0 && AEvdevCode < KCodeCount) LKey = static_cast<std::uint16_t>(vk::Unassigned + AEvdevCode);
  return LKey;
}
