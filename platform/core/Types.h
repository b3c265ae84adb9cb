#pragma once
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>

class TObject;

struct TPoint {
  int X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};

// Left and Top inclusive, Right and Bottom exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  static TRect Bounds(int ALeft, int ATop, int AWidth, int AHeight) {
    return {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
  }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  bool Contains(const TRect& R) const {
    return R.Left >= Left && R.Top >= Top && R.Right <= Right && R.Bottom <= Bottom;
  }
  TRect Intersect(const TRect& R) const {
    TRect L{std::max(Left, R.Left), std::max(Top, R.Top), std::min(Right, R.Right), std::min(Bottom, R.Bottom)};
    if (L.IsEmpty()) return {};
    return L;
  }
  TRect Union(const TRect& R) const {
    if (IsEmpty()) return R;
    if (R.IsEmpty()) return *this;
    return {std::min(Left, R.Left), std::min(Top, R.Top), std::max(Right, R.Right), std::max(Bottom, R.Bottom)};
  }
  TRect Offset(int DX, int DY) const { return {Left + DX, Top + DY, Right + DX, Bottom + DY}; }
  bool operator==(const TRect&) const = default;
  // Layout units to device pixels, covering every pixel the rectangle touches.
  TRect ScaledOut(double AScale) const {
    if (AScale == 1) return *this;
    return {int(std::floor(Left * AScale)), int(std::floor(Top * AScale)), int(std::ceil(Right * AScale)),
            int(std::ceil(Bottom * AScale))};
  }
  // Scaled edge by edge to the nearest pixel (a window's bounds one way or the other).
  TRect ScaledNearest(double AScale) const {
    if (AScale == 1) return *this;
    return {int(std::lround(Left * AScale)), int(std::lround(Top * AScale)), int(std::lround(Right * AScale)),
            int(std::lround(Bottom * AScale))};
  }
};

enum TShiftStateFlag : std::uint16_t {
  ssShift = 1 << 0,
  ssAlt = 1 << 1,
  ssCtrl = 1 << 2,
  ssLeft = 1 << 3,
  ssRight = 1 << 4,
  ssMiddle = 1 << 5,
  ssDouble = 1 << 6,
  ssTouch = 1 << 7,
  ssPen = 1 << 8,
};
using TShiftState = std::uint16_t;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// Virtual key codes the platform speaks.
namespace vk {
constexpr std::uint16_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Pause = 19,
                        Capital = 20, Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36,
                        Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46, LWin = 91, RWin = 92,
                        Apps = 93, Numpad0 = 96, Multiply = 106, Add = 107, Subtract = 109, Decimal = 110,
                        Divide = 111, F1 = 112, NumLock = 144, Scroll = 145, LShift = 160, RShift = 161,
                        LControl = 162, RControl = 163, LMenu = 164, RMenu = 165, Oem1 = 186, OemPlus = 187,
                        OemComma = 188, OemMinus = 189, OemPeriod = 190, Oem2 = 191, Oem3 = 192, Oem4 = 219,
                        Oem5 = 220, Oem6 = 221, Oem7 = 222, Oem102 = 226;
constexpr std::uint16_t Cancel = 3, Clear = 12, Kana = 0x15, Kanji = 0x19, Convert = 0x1C, NonConvert = 0x1D,
                        Select = 0x29, Execute = 0x2B, Snapshot = 0x2C, Help = 0x2F, Sleep = 0x5F,
                        Separator = 0x6C, OemNecEqual = 0x92, BrowserBack = 0xA6, BrowserForward = 0xA7,
                        BrowserRefresh = 0xA8, BrowserStop = 0xA9, BrowserSearch = 0xAA, BrowserFavorites = 0xAB,
                        BrowserHome = 0xAC, VolumeMute = 0xAD, VolumeDown = 0xAE, VolumeUp = 0xAF,
                        MediaNextTrack = 0xB0, MediaPrevTrack = 0xB1, MediaStop = 0xB2, MediaPlayPause = 0xB3,
                        LaunchMail = 0xB4, LaunchMediaSelect = 0xB5, LaunchApp1 = 0xB6, LaunchApp2 = 0xB7,
                        DbeKatakana = 0xF1, DbeHiragana = 0xF2, DbeSbcsChar = 0xF3, CrSel = 0xF7, ExSel = 0xF8;
// A key without a code of its own still reaches the key handlers, numbered
// from here by its evdev code (Wayland, and X11 keys SDL passes over), or from
// UnassignedSdl by SDL's scancode (X11 keys SDL names); evdev codes stay below 0x300.
constexpr std::uint16_t Unassigned = 0x100, UnassignedSdl = 0x400;
}

// Standard gesture identifiers.
enum TStandardGestureID : int {
  sgiNoGesture = 0, sgiLeft = 1, sgiRight = 2, sgiUp = 3, sgiDown = 4,
  sgiUpLeft = 5, sgiUpRight = 6, sgiDownLeft = 7, sgiDownRight = 8
};
enum TInteractiveGestureID : int { igiPan = 261 };
enum TGestureEventFlag : unsigned { gfBegin = 1, gfInertia = 2, gfEnd = 4 };

struct TGestureEventInfo {
  int GestureID = sgiNoGesture;
  TPoint Location;       // where the stroke began, in the receiving form's coordinates
  unsigned Flags = 0;
  TPoint Distance;       // for pans: the movement since the last event
};

using TGestureEvent = std::function<void(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled)>;
