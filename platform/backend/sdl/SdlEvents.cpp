/*
 * Turns SDL events, and the raw X11 events SDL carries inside them, into the backend's own events.
 * FilterX11 decides, as SDL is about to queue an event, whether a raw one is worth keeping.
 * Translate later takes one event at a time and either fills in a backend event and returns true,
 * or returns false. Desktop news goes to the shared TSdlWindows, which also maps SDL's window ids
 * to the program's and may hand pointer input to another window.
 */
#include "platform/backend/sdl/SdlEvents.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>

#include "platform/backend/sdl/KeyMap.h"
#include "platform/backend/sdl/SdlWindows.h"
#include "platform/backend/sdl/X11Session.h"

namespace {

// Left and right keys count alike, as each mask covers both: KMOD_LSHIFT alone gives ssShift.
TShiftState ModifierState(std::uint16_t AMod) {
  TShiftState L = 0;
  if (AMod & KMOD_SHIFT) L |= ssShift;
  if (AMod & KMOD_CTRL) L |= ssCtrl;
  if (AMod & KMOD_ALT) L |= ssAlt;
  return L;
}

TShiftState ButtonState(std::uint32_t AMask) {
  TShiftState L = 0;
  if (AMask & SDL_BUTTON_LMASK) L |= ssLeft;
  if (AMask & SDL_BUTTON_RMASK) L |= ssRight;
  if (AMask & SDL_BUTTON_MMASK) L |= ssMiddle;
  return L;
}

// Any button but these three gives false and leaves AResult and AFlag untouched, so test the
// result before using either.
bool MapButton(std::uint8_t AButton, TMouseButton& AResult, TShiftState& AFlag) {
  switch (AButton) {
    case SDL_BUTTON_LEFT: AResult = TMouseButton::mbLeft; AFlag = ssLeft; return true;
    case SDL_BUTTON_RIGHT: AResult = TMouseButton::mbRight; AFlag = ssRight; return true;
    case SDL_BUTTON_MIDDLE: AResult = TMouseButton::mbMiddle; AFlag = ssMiddle; return true;
    default: return false;
  }
}

// SDL stamps events with 32-bit ticks; widen them against the 64-bit clock.
std::uint64_t WidenTicks(std::uint32_t ATicks) {
  // The age is taken modulo 2^32, so it survives the 32-bit wrap: at 0x100000005 a stamp of
  // 0xFFFFFFFE is 7 ms old and widens to 0xFFFFFFFE. A stamp ahead of the clock would count as
  // almost 2^32 ms old.
  const std::uint64_t LNow = SDL_GetTicks64();
  return LNow - static_cast<std::uint32_t>(static_cast<std::uint32_t>(LNow) - ATicks);
}

}  // namespace

void TSdlEvents::FilterX11() {
  // Raw X11 events tell of windows destroyed from outside and of desktop changes.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_SetEventFilter(
      [](void* ASelf, SDL_Event* AEvent) -> int {
        if (AEvent->type != SDL_SYSWMEVENT) return 1;
        const SDL_SysWMmsg* M = AEvent->syswm.msg;
        TX11Session* X = static_cast<TSdlEvents*>(ASelf)->FWindows.X11();
        // The session exists only once an X11 window has been made; until then raw events are
        // dropped.
        if (!M || M->subsystem != SDL_SYSWM_X11 || !X) return 0;
        const XEvent& E = M->msg.x11.event;
        // Served here, and kept so that a wait ends and heeds a new transfer's time limit.
        if (X->Filter(E, SDL_GetTicks64())) return 1;
        // Only what TranslateX11 looks at is queued.
        return E.type == DestroyNotify || E.type == ConfigureNotify || E.type == KeyPress ||
               (E.type == PropertyNotify && E.xproperty.window == X->Root());
      },
      this);
}

// SDL holds a bare pointer to this object while the filter is set, so this must run before the
// object goes.
void TSdlEvents::StopFilter() { SDL_SetEventFilter(nullptr, nullptr); }

// AEvent is cleared first but may be partly filled when the result is false; use it only after
// true.
bool TSdlEvents::Translate(const SDL_Event& E, TBackendEvent& AEvent) {
  AEvent = {};
  AEvent.TimeMs = WidenTicks(E.common.timestamp);
  switch (E.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      TShiftState LFlag;
      // Mouse events SDL makes up from touches are dropped, since the finger cases below report
      // the same touch.
      if (E.button.which == SDL_TOUCH_MOUSEID || !MapButton(E.button.button, AEvent.Button, LFlag)) return false;
      const bool LDown = E.type == SDL_MOUSEBUTTONDOWN;
      AEvent.Kind = LDown ? TEventKind::MouseDown : TEventKind::MouseUp;
      AEvent.Window = FWindows.IdOfSdl(E.button.windowID);
      AEvent.X = E.button.x;
      AEvent.Y = E.button.y;
      // Needs the window and position already set, and may rewrite all three to name an owned
      // window and a point inside it.
      FWindows.RetargetPointer(AEvent.Window, AEvent.X, AEvent.Y);
      // SDL's button mask is read when events are pumped, so it may run ahead
      // of this event; the event's own button is set or cleared by hand.
      TShiftState LButtons = ButtonState(SDL_GetMouseState(nullptr, nullptr));
      // If a press and its release were pumped together, the mask is already empty when the press
      // is translated; the OR puts its button back.
      LButtons = LDown ? (LButtons | LFlag) : (LButtons & ~LFlag);
      AEvent.Shift = ModifierState(SDL_GetModState()) | LButtons;
      if (LDown && E.button.clicks >= 2) AEvent.Shift |= ssDouble;
      return true;
    }
    case SDL_MOUSEMOTION:
      if (E.motion.which == SDL_TOUCH_MOUSEID) return false;
      AEvent.Kind = TEventKind::MouseMove;
      AEvent.Window = FWindows.IdOfSdl(E.motion.windowID);
      AEvent.X = E.motion.x;
      AEvent.Y = E.motion.y;
      FWindows.RetargetPointer(AEvent.Window, AEvent.X, AEvent.Y);
      // A motion event carries its own button mask, so no correction is needed here.
      AEvent.Shift = ModifierState(SDL_GetModState()) | ButtonState(E.motion.state);
      return true;
    case SDL_MOUSEWHEEL: {
      if (E.wheel.which == SDL_TOUCH_MOUSEID) return false;
      AEvent.Kind = TEventKind::MouseWheel;
      AEvent.Window = FWindows.IdOfSdl(E.wheel.windowID);
#if SDL_VERSION_ATLEAST(2, 0, 18)
      float LX = E.wheel.preciseX, LY = E.wheel.preciseY;
#else
      float LX = static_cast<float>(E.wheel.x), LY = static_cast<float>(E.wheel.y);
#endif
      // Undoes the system's reversed scrolling, so that a sign means the same direction on every
      // desktop.
      if (E.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        LX = -LX;
        LY = -LY;
      }
      AEvent.WheelX = LX;
      AEvent.WheelY = LY;
#if SDL_VERSION_ATLEAST(2, 26, 0)
      AEvent.X = E.wheel.mouseX;
      AEvent.Y = E.wheel.mouseY;
#else
      SDL_GetMouseState(&AEvent.X, &AEvent.Y);
#endif
      FWindows.RetargetPointer(AEvent.Window, AEvent.X, AEvent.Y);
      AEvent.Shift = ModifierState(SDL_GetModState()) | ButtonState(SDL_GetMouseState(nullptr, nullptr));
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      AEvent.Key = SdlKeyToVirtualKey(E.key.keysym.sym, E.key.keysym.scancode, E.key.keysym.mod);
      // Key 0 means no mapping, and the event is dropped. Auto-repeat is not told apart: each
      // repeat is another KeyDown.
      if (!AEvent.Key) return false;
      AEvent.Kind = E.type == SDL_KEYDOWN ? TEventKind::KeyDown : TEventKind::KeyUp;
      AEvent.Window = FWindows.IdOfSdl(E.key.windowID);
      AEvent.Shift = ModifierState(E.key.keysym.mod);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // A touch may name no window. The fallbacks are the window under the mouse, the one with the
      // keyboard, then the program's only window.
      SDL_Window* LHandle = E.tfinger.windowID ? SDL_GetWindowFromID(E.tfinger.windowID) : nullptr;
      if (!LHandle) LHandle = SDL_GetMouseFocus();
      if (!LHandle) LHandle = SDL_GetKeyboardFocus();
      if (TSdlWindow* LOnly = FWindows.Single(); !LHandle && LOnly) LHandle = LOnly->Handle;
      if (!LHandle || !FWindows.IdOfSdl(SDL_GetWindowID(LHandle))) return false;
      int LWidth, LHeight;
      SDL_GetWindowSize(LHandle, &LWidth, &LHeight);
      AEvent.Kind = E.type == SDL_FINGERDOWN ? TEventKind::FingerDown
                    : E.type == SDL_FINGERUP ? TEventKind::FingerUp
                                             : TEventKind::FingerMove;
      AEvent.Window = FWindows.IdOfSdl(SDL_GetWindowID(LHandle));
      // Touch positions are fractions of the window: 0.5 of 801 pixels is 400.5, giving 400.
      // Rounding down keeps a point just left of the window outside, as -0.8 becomes -1 and not 0.
      AEvent.X = static_cast<int>(std::floor(E.tfinger.x * LWidth));
      AEvent.Y = static_cast<int>(std::floor(E.tfinger.y * LHeight));
      FWindows.RetargetPointer(AEvent.Window, AEvent.X, AEvent.Y);
      AEvent.FingerId = E.tfinger.fingerId;
      AEvent.Shift = ModifierState(SDL_GetModState()) | ssTouch;
      return true;
    }
    case SDL_WINDOWEVENT:
      AEvent.Window = FWindows.IdOfSdl(E.window.windowID);
      switch (E.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          AEvent.Kind = TEventKind::WindowResized;
          AEvent.Width = E.window.data1;
          AEvent.Height = E.window.data2;
          // FitToWorkArea compares against this size before reporting a resize itself, so it must
          // follow what is reported here.
          if (TSdlWindow* W = FWindows.Find(AEvent.Window)) {
            W->Width = AEvent.Width;
            W->Height = AEvent.Height;
          }
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          // Asked before anything is reported because the call also fits and focuses the window;
          // false means the server already shows the current pixels.
          if (!FWindows.Exposed(AEvent.Window, AEvent.TimeMs)) return false;
          AEvent.Kind = TEventKind::WindowExposed;
          return true;
        case SDL_WINDOWEVENT_CLOSE: AEvent.Kind = TEventKind::WindowClose; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          FWindows.StackingChanged();
          AEvent.Kind = TEventKind::KeyboardFocus;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          AEvent.Kind = TEventKind::KeyboardFocus;
          // Window 0 says that none of our windows has the keyboard.
          AEvent.Window = 0;
          return true;
        default: return false;
      }
    case SDL_QUIT:
      AEvent.Kind = TEventKind::Quit;
      return true;
    case SDL_DISPLAYEVENT:
      FWindows.WorkAreaChanged();
      return false;
    case SDL_SYSWMEVENT:
      if (!E.syswm.msg || E.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
      // Tried first, because a key press SDL missed is the one raw event that becomes a backend
      // event here. The others only update the windows, hence the false below.
      if (TranslateMissedKey(&E.syswm.msg->msg.x11.event, AEvent)) return true;
      TranslateX11(&E.syswm.msg->msg.x11.event, AEvent.TimeMs);
      return false;
    default:
      return false;  // among them our signal wake-up: the flag is read before each wait
  }
}

void TSdlEvents::TranslateX11(const void* AXEvent, std::uint64_t ATimeMs) {
  const XEvent& E = *static_cast<const XEvent*>(AXEvent);
  TX11Session* X = FWindows.X11();
  if (!X) return;
  // Changes on the root window end here, so the checks below see only events that RootEvent did
  // not take.
  if (TX11Session::TRootChange LChange; X->RootEvent(E, LChange)) {
    if (LChange.WorkArea) FWindows.WorkAreaChanged();
    if (LChange.Stacking) FWindows.StackingChanged();
    return;
  }
  if (E.type == ConfigureNotify) FWindows.XConfigured(E.xconfigure.window);
  // The time is passed on because losing an owned window pushes a WindowClose stamped with it.
  if (E.type == DestroyNotify) FWindows.XDestroyed(E.xdestroywindow.window, ATimeMs);
}
