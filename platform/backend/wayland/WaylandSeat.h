#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/wayland/WaylandScroll.h"

struct wl_array;
struct wl_compositor;
struct wl_cursor_theme;
struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wl_touch;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// The seat: the pointer with its cursor and scrolling, the keyboard through
// xkbcommon with the compositor's key repeat, and touch. Its events name the
// window the input went to, in buffer pixels.
class TWaylandSeat {
public:
  TWaylandSeat();
  ~TWaylandSeat() { Close(); }
  TWaylandSeat(const TWaylandSeat&) = delete;
  TWaylandSeat& operator=(const TWaylandSeat&) = delete;

  std::function<void(TBackendEvent)> OnEvent;
  // Which of our windows a surface is; 0: none.
  std::function<TWindowId(wl_surface*)> WindowOf;
  // A surface-local position (wl_fixed_t) to buffer pixels.
  std::function<int(int)> ToBuffer;
  // The window system's scale at the moment, for scrolling.
  std::function<double()> Scale;
  // The output's integer scale, which the cursor is drawn at.
  std::function<int()> OutputScale;

  // Binds a global that is ours (the first seat, the pointer gestures); false for any other.
  bool Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface, std::uint32_t AVersion);
  // Once the globals are bound: xkbcommon and the cursor. Throws EBackendError.
  void Start(wl_compositor* ACompositor, wl_shm* AShm);
  wl_seat* Handle() const { return FSeat; }
  // The latest key, button or touch press: what owning a selection is asked with.
  std::uint32_t InputSerial() const { return FInputSerial; }
  // The window is hidden or gone: no repeat for it.
  void WindowHidden(TWindowId AWindow);
  // The window is gone: no input names it any more.
  void WindowGone(TWindowId AWindow);
  // Key repeat: whether a repeat is due at ANowMs, how long until the next
  // (-1: none repeating), and the repeat itself.
  bool RepeatDue(std::uint64_t ANowMs) const { return Repeating() && ANowMs >= FRepeatNext; }
  int RepeatWaitMs(std::uint64_t ANowMs) const;
  void Repeat(std::uint64_t ANowMs);
  void Close();

private:
  static void OnSeatCapabilities(void* AData, wl_seat* ASeat, std::uint32_t ACaps);
  static void OnSeatName(void*, wl_seat*, const char*) {}
  static void OnPointerEnter(void* AData, wl_pointer*, std::uint32_t ASerial, wl_surface* ASurface, int32_t AX,
                             int32_t AY);
  static void OnPointerLeave(void* AData, wl_pointer*, std::uint32_t, wl_surface*);
  static void OnPointerMotion(void* AData, wl_pointer*, std::uint32_t, int32_t AX, int32_t AY);
  static void OnPointerButton(void* AData, wl_pointer*, std::uint32_t ASerial, std::uint32_t, std::uint32_t AButton,
                              std::uint32_t AState);
  static void OnPointerAxis(void* AData, wl_pointer*, std::uint32_t ATime, std::uint32_t AAxis, int32_t AValue);
  static void OnPointerFrame(void* AData, wl_pointer*) { static_cast<TWaylandSeat*>(AData)->FScrolling.Frame(); }
  static void OnPointerAxisSource(void* AData, wl_pointer*, std::uint32_t ASource) {
    static_cast<TWaylandSeat*>(AData)->FScrolling.Source(ASource);
  }
  static void OnPointerAxisStop(void* AData, wl_pointer*, std::uint32_t ATime, std::uint32_t AAxis);
  static void OnPointerAxisDiscrete(void* AData, wl_pointer*, std::uint32_t AAxis, int32_t ANotches) {
    static_cast<TWaylandSeat*>(AData)->FScrolling.Discrete(AAxis, ANotches);
  }
  static void OnPointerAxisValue120(void* AData, wl_pointer*, std::uint32_t AAxis, int32_t AValue) {
    static_cast<TWaylandSeat*>(AData)->FScrolling.Value120(AAxis, AValue);
  }
  static void OnKeymap(void* AData, wl_keyboard*, std::uint32_t AFormat, int32_t AFd, std::uint32_t ASize);
  static void OnKeyboardEnter(void* AData, wl_keyboard*, std::uint32_t, wl_surface* ASurface, wl_array*);
  static void OnKeyboardLeave(void* AData, wl_keyboard*, std::uint32_t, wl_surface*);
  static void OnKey(void* AData, wl_keyboard*, std::uint32_t ASerial, std::uint32_t, std::uint32_t AKey,
                    std::uint32_t AState);
  static void OnModifiers(void* AData, wl_keyboard*, std::uint32_t, std::uint32_t ADepressed, std::uint32_t ALatched,
                          std::uint32_t ALocked, std::uint32_t AGroup);
  static void OnRepeatInfo(void* AData, wl_keyboard*, int32_t ARate, int32_t ADelay);
  static void OnTouchDown(void* AData, wl_touch*, std::uint32_t ASerial, std::uint32_t ATime, wl_surface* ASurface,
                          int32_t AId, int32_t AX, int32_t AY);
  static void OnTouchUp(void* AData, wl_touch*, std::uint32_t, std::uint32_t ATime, int32_t AId);
  static void OnTouchMotion(void* AData, wl_touch*, std::uint32_t ATime, int32_t AId, int32_t AX, int32_t AY);
  static void OnTouchFrame(void*, wl_touch*) {}
  static void OnTouchCancel(void* AData, wl_touch*);
  static void OnTouchShape(void*, wl_touch*, int32_t, int32_t, int32_t) {}
  static void OnTouchOrientation(void*, wl_touch*, int32_t, int32_t) {}

  TShiftState Modifiers() const;
  void KeyEvent(std::uint32_t AKey, bool ADown);
  bool Repeating() const { return FRepeatCode && FKeyboardWindow; }
  void StopRepeat() { FRepeatCode = 0; }
  void SetCursor(std::uint32_t ASerial);
  void Push(const TBackendEvent& AEvent) {
    if (OnEvent) OnEvent(AEvent);
  }

  wl_seat* FSeat = nullptr;
  wl_pointer* FPointer = nullptr;
  wl_keyboard* FKeyboard = nullptr;
  wl_touch* FTouch = nullptr;
  wl_cursor_theme* FCursorTheme = nullptr;
  wl_surface* FCursorSurface = nullptr;
  xkb_context* FXkb = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FXkbState = nullptr;
  TWaylandScrolling FScrolling;
  TWaylandEventClock FInputClock;  // touches' and scrolls' own times
  std::uint32_t FInputSerial = 0;

  TWindowId FPointerWindow = 0, FKeyboardWindow = 0;
  int FPointerX = 0, FPointerY = 0;
  TShiftState FButtons = 0;
  struct TTouchPoint {
    TWindowId Window = 0;
    int X = 0, Y = 0;
  };
  std::map<int32_t, TTouchPoint> FTouchWindows;

  int FRepeatRate = 25, FRepeatDelay = 600;  // compositor's word; rate 0: no repeat
  std::uint32_t FRepeatCode = 0;
  std::uint64_t FRepeatNext = 0;
};
