/*
 * Turns the seat's pointer, keyboard and touch input into TBackendEvents and hands them to Push.
 * The seat announces its devices through OnSeatCapabilities, which creates or drops them; their
 * listeners then keep the window under the pointer, the window with the keyboard and the window of
 * each finger, and stamp events with these. Scrolling goes through FScrolling and returns through
 * the handler set in the constructor. Key repeat is made here: OnKey arms it, RepeatWaitMs says
 * how long to wait, and Repeat sends the next press. Start comes before any keymap can be read,
 * Close before the connection ends.
 */
#include "platform/backend/wayland/WaylandSeat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/backend/XkbKeyMap.h"
#include "platform/backend/wayland/WaylandDisplay.h"
#include "platform/core/Exception.h"

TWaylandSeat::TWaylandSeat() {
  FScrolling.Scale = [this] { return Scale ? Scale() : 1.0; };
  // Scroll events come without a place; they get the pointer's last one, and are dropped while it
  // is over none of our windows.
  FScrolling.OnEvent = [this](TBackendEvent E) {
    if (!FPointerWindow) return;
    E.Window = FPointerWindow;
    E.X = FPointerX;
    E.Y = FPointerY;
    E.Shift = Modifiers() | FButtons;
    Push(E);
  };
}

bool TWaylandSeat::Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface,
                        std::uint32_t AVersion) {
  static const wl_seat_listener KSeatListener = {OnSeatCapabilities, OnSeatName};
  // Scrolling is offered the global first, for its gestures. A second seat is left unbound, as all
  // state here is for one.
  if (FScrolling.Bind(ARegistry, AName, AInterface, AVersion)) return true;
  if (AInterface != wl_seat_interface.name || FSeat) return false;
  // Version 8 is the first with axis_value120; the cap also keeps out later events whose listener
  // fields are left null.
  FSeat = static_cast<wl_seat*>(wl_registry_bind(ARegistry, AName, &wl_seat_interface, std::min<std::uint32_t>(AVersion, 8)));
  wl_seat_add_listener(FSeat, &KSeatListener, this);
  return true;
}

void TWaylandSeat::Start(wl_compositor* ACompositor, wl_shm* AShm) {
  FXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!FXkb) throw EBackendError("Cannot start xkbcommon");
  const char* LTheme = std::getenv("XCURSOR_THEME");
  const char* LSize = std::getenv("XCURSOR_SIZE");
  // A missing, non-numeric or non-positive size falls back to 24. The theme is loaded in buffer
  // pixels, so 24 at scale 2 asks for 48.
  const int LCursorSize = LSize && std::atoi(LSize) > 0 ? std::atoi(LSize) : 24;
  FCursorTheme = wl_cursor_theme_load(LTheme, LCursorSize * OutputScale(), AShm);
  // A theme that fails to load is no error: there is then no cursor surface either, and SetCursor
  // does nothing.
  if (FCursorTheme) FCursorSurface = wl_compositor_create_surface(ACompositor);
}

void TWaylandSeat::Close() {
  if (FXkbState) xkb_state_unref(std::exchange(FXkbState, nullptr));
  if (FKeymap) xkb_keymap_unref(std::exchange(FKeymap, nullptr));
  if (FXkb) xkb_context_unref(std::exchange(FXkb, nullptr));
  // The surface goes before the theme, which owns the buffer attached to it.
  if (FCursorSurface) wl_surface_destroy(std::exchange(FCursorSurface, nullptr));
  if (FCursorTheme) wl_cursor_theme_destroy(std::exchange(FCursorTheme, nullptr));
  // The hold gesture was made from the pointer, so it is released first.
  FScrolling.Close();
  if (FPointer) wl_pointer_destroy(std::exchange(FPointer, nullptr));
  if (FKeyboard) wl_keyboard_destroy(std::exchange(FKeyboard, nullptr));
  if (FTouch) wl_touch_destroy(std::exchange(FTouch, nullptr));
  if (FSeat) wl_seat_destroy(std::exchange(FSeat, nullptr));
}

void TWaylandSeat::WindowHidden(TWindowId AWindow) {
  // The window keeps the keyboard until the compositor says otherwise; just the held key stops
  // repeating into it.
  if (FKeyboardWindow == AWindow) StopRepeat();
}

// Clears every place that names the window, so that no later event is sent to it. Its fingers are
// forgotten without a FingerCancel; their further motion and lifting find no entry and are
// ignored.
void TWaylandSeat::WindowGone(TWindowId AWindow) {
  if (FPointerWindow == AWindow) FPointerWindow = 0;
  if (FKeyboardWindow == AWindow) {
    FKeyboardWindow = 0;
    StopRepeat();
  }
  std::erase_if(FTouchWindows, [AWindow](const auto& P) { return P.second.Window == AWindow; });
}

int TWaylandSeat::RepeatWaitMs(std::uint64_t ANowMs) const {
  // -1 means no limit, as for TWaylandDisplay::Poll. With the next repeat at 5040, a call at 5000
  // gives 40 and one at 5050 gives 0.
  if (!Repeating()) return -1;
  return static_cast<int>(FRepeatNext > ANowMs ? FRepeatNext - ANowMs : 0);
}

void TWaylandSeat::Repeat(std::uint64_t ANowMs) {
  // Counted from now, not from when it was due, so a late call does not set off a burst. A rate of
  // 25 gives 40 ms; rates above 1000 are held at 1 ms. The rate must not be 0 here, as it is the
  // divisor.
  FRepeatNext = ANowMs + std::max<std::uint64_t>(1, 1000 / static_cast<std::uint64_t>(FRepeatRate));
  KeyEvent(FRepeatCode, true);
}

// ACaps is the whole present set, not a change, so it is compared with the devices we hold. A
// repeated announcement creates nothing twice.
void TWaylandSeat::OnSeatCapabilities(void* AData, wl_seat* ASeat, std::uint32_t ACaps) {
  static const wl_pointer_listener KPointerListener = [] {
    wl_pointer_listener L{};
    L.enter = OnPointerEnter;
    L.leave = OnPointerLeave;
    L.motion = OnPointerMotion;
    L.button = OnPointerButton;
    L.axis = OnPointerAxis;
    L.frame = OnPointerFrame;
    L.axis_source = OnPointerAxisSource;
    L.axis_stop = OnPointerAxisStop;
    L.axis_discrete = OnPointerAxisDiscrete;
    L.axis_value120 = OnPointerAxisValue120;
    return L;
  }();
  static const wl_keyboard_listener KKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                         OnKey,    OnModifiers,     OnRepeatInfo};
  static const wl_touch_listener KTouchListener = {OnTouchDown,   OnTouchUp,    OnTouchMotion,     OnTouchFrame,
                                                   OnTouchCancel, OnTouchShape, OnTouchOrientation};
  auto* Self = static_cast<TWaylandSeat*>(AData);
  const bool LPointer = ACaps & WL_SEAT_CAPABILITY_POINTER, LKeyboard = ACaps & WL_SEAT_CAPABILITY_KEYBOARD,
             LTouch = ACaps & WL_SEAT_CAPABILITY_TOUCH;
  if (LPointer && !Self->FPointer) {
    Self->FPointer = wl_seat_get_pointer(ASeat);
    wl_pointer_add_listener(Self->FPointer, &KPointerListener, Self);
    Self->FScrolling.AttachPointer(Self->FPointer);
  } else if (!LPointer && Self->FPointer) {
    // Detached before the pointer is destroyed, since FScrolling holds a gesture made from it.
    Self->FScrolling.AttachPointer(nullptr);
    wl_pointer_destroy(std::exchange(Self->FPointer, nullptr));
  }
  if (LKeyboard && !Self->FKeyboard) {
    Self->FKeyboard = wl_seat_get_keyboard(ASeat);
    wl_keyboard_add_listener(Self->FKeyboard, &KKeyboardListener, Self);
  } else if (!LKeyboard && Self->FKeyboard) {
    wl_keyboard_destroy(std::exchange(Self->FKeyboard, nullptr));
    // The release of a held key can no longer arrive to end its repeat.
    Self->StopRepeat();
  }
  if (LTouch && !Self->FTouch) {
    Self->FTouch = wl_seat_get_touch(ASeat);
    wl_touch_add_listener(Self->FTouch, &KTouchListener, Self);
  } else if (!LTouch && Self->FTouch) {
    wl_touch_destroy(std::exchange(Self->FTouch, nullptr));
  }
}

// Wanted at each enter: the cursor's image is undefined until the client sets it, and the
// compositor checks the serial against that enter.
void TWaylandSeat::SetCursor(std::uint32_t ASerial) {
  if (!FPointer) return;
  wl_cursor* LCursor = nullptr;
  if (FCursorTheme) {
    LCursor = wl_cursor_theme_get_cursor(FCursorTheme, "left_ptr");
    // Themes differ in what they call the plain arrow, so a second name is tried.
    if (!LCursor) LCursor = wl_cursor_theme_get_cursor(FCursorTheme, "default");
  }
  if (!LCursor || LCursor->image_count == 0 || !FCursorSurface) return;
  wl_cursor_image* LImage = LCursor->images[0];
  // The buffer belongs to the theme and must not be destroyed here.
  wl_buffer* LBuffer = wl_cursor_image_get_buffer(LImage);
  if (!LBuffer) return;
  const int LScale = OutputScale();
  // The hotspot is given in surface units while the image counts pixels: 8 at scale 2 becomes 4.
  wl_pointer_set_cursor(FPointer, ASerial, FCursorSurface, static_cast<int32_t>(LImage->hotspot_x) / LScale,
                        static_cast<int32_t>(LImage->hotspot_y) / LScale);
  wl_surface_set_buffer_scale(FCursorSurface, LScale);
  wl_surface_attach(FCursorSurface, LBuffer, 0, 0);
  wl_surface_damage_buffer(FCursorSurface, 0, 0, static_cast<int32_t>(LImage->width),
                           static_cast<int32_t>(LImage->height));
  // Scale, buffer and damage are pending state and take effect together with this commit.
  wl_surface_commit(FCursorSurface);
}

void TWaylandSeat::OnPointerEnter(void* AData, wl_pointer*, std::uint32_t ASerial, wl_surface* ASurface, int32_t AX,
                                  int32_t AY) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FPointerWindow = Self->WindowOf(ASurface);
  // Enter brings a position of its own, so a click or a scroll before the first motion already has
  // the right place.
  Self->FPointerX = Self->ToBuffer(AX);
  Self->FPointerY = Self->ToBuffer(AY);
  Self->SetCursor(ASerial);
}

void TWaylandSeat::OnPointerLeave(void* AData, wl_pointer*, std::uint32_t, wl_surface*) {
  // The position and the held buttons stay; without a window, motion, button and scroll events are
  // no longer passed on.
  static_cast<TWaylandSeat*>(AData)->FPointerWindow = 0;
}

void TWaylandSeat::OnPointerMotion(void* AData, wl_pointer*, std::uint32_t, int32_t AX, int32_t AY) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FPointerX = Self->ToBuffer(AX);
  Self->FPointerY = Self->ToBuffer(AY);
  if (!Self->FPointerWindow) return;
  TBackendEvent E;
  E.Kind = TEventKind::MouseMove;
  E.Window = Self->FPointerWindow;
  E.X = Self->FPointerX;
  E.Y = Self->FPointerY;
  E.Shift = Self->Modifiers() | Self->FButtons;
  Self->Push(E);
}

void TWaylandSeat::OnPointerButton(void* AData, wl_pointer*, std::uint32_t ASerial, std::uint32_t,
                                   std::uint32_t AButton, std::uint32_t AState) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  // Noted before the button is looked at, so presses of buttons that give no event count as well.
  if (AState == WL_POINTER_BUTTON_STATE_PRESSED) Self->FInputSerial = ASerial;
  TBackendEvent E;
  TShiftState LFlag;
  switch (AButton) {
    case BTN_LEFT: E.Button = TMouseButton::mbLeft; LFlag = ssLeft; break;
    case BTN_RIGHT: E.Button = TMouseButton::mbRight; LFlag = ssRight; break;
    case BTN_MIDDLE: E.Button = TMouseButton::mbMiddle; LFlag = ssMiddle; break;
    // Other buttons yield no event and leave FButtons alone.
    default: return;
  }
  const bool LDown = AState == WL_POINTER_BUTTON_STATE_PRESSED;
  // Done before the window check, so that a release with no window still clears its bit. A
  // MouseDown therefore carries its own button in Shift, and a MouseUp no longer does.
  if (LDown) Self->FButtons |= LFlag; else Self->FButtons &= static_cast<TShiftState>(~LFlag);
  if (!Self->FPointerWindow) return;
  E.Kind = LDown ? TEventKind::MouseDown : TEventKind::MouseUp;
  E.Window = Self->FPointerWindow;
  E.X = Self->FPointerX;
  E.Y = Self->FPointerY;
  E.Shift = Self->Modifiers() | Self->FButtons;
  Self->Push(E);
}

void TWaylandSeat::OnPointerAxis(void* AData, wl_pointer*, std::uint32_t ATime, std::uint32_t AAxis, int32_t AValue) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  // wl_fixed has 8 fractional bits: 2560 is 10.0. Scrolling and touch share FInputClock, so their
  // times can be compared.
  Self->FScrolling.Axis(AAxis, wl_fixed_to_double(AValue), Self->FInputClock.Map(ATime, WaylandMonotonicMs()));
}

void TWaylandSeat::OnPointerAxisStop(void* AData, wl_pointer*, std::uint32_t ATime, std::uint32_t AAxis) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FScrolling.Stop(AAxis, Self->FInputClock.Map(ATime, WaylandMonotonicMs()));
}

// The descriptor is ours once it arrives, and each path closes it. A keymap that cannot be mapped
// or compiled leaves the earlier one in use.
void TWaylandSeat::OnKeymap(void* AData, wl_keyboard*, std::uint32_t AFormat, int32_t AFd, std::uint32_t ASize) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  if (AFormat != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(AFd);
    return;
  }
  // Private, because from wl_keyboard version 7 on a shared mapping may be refused.
  void* LMap = mmap(nullptr, ASize, PROT_READ, MAP_PRIVATE, AFd, 0);
  // The mapping outlives the descriptor.
  close(AFd);
  if (LMap == MAP_FAILED) return;
  xkb_keymap* LKeymap = xkb_keymap_new_from_string(Self->FXkb, static_cast<const char*>(LMap),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(LMap, ASize);
  if (!LKeymap) return;
  xkb_state* LState = xkb_state_new(LKeymap);
  if (!LState) {
    xkb_keymap_unref(LKeymap);
    return;
  }
  // The old pair is let go only now that both new ones exist, so keymap and state always match.
  // The new state starts with no modifiers until OnModifiers fills it.
  if (Self->FXkbState) xkb_state_unref(Self->FXkbState);
  if (Self->FKeymap) xkb_keymap_unref(Self->FKeymap);
  Self->FKeymap = LKeymap;
  Self->FXkbState = LState;
}

// The array of keys already held is ignored: they give no KeyDown in the window that gains the
// keyboard.
void TWaylandSeat::OnKeyboardEnter(void* AData, wl_keyboard*, std::uint32_t, wl_surface* ASurface, wl_array*) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FKeyboardWindow = Self->WindowOf(ASurface);
  TBackendEvent E;
  E.Kind = TEventKind::KeyboardFocus;
  E.Window = Self->FKeyboardWindow;
  Self->Push(E);
}

void TWaylandSeat::OnKeyboardLeave(void* AData, wl_keyboard*, std::uint32_t, wl_surface*) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FKeyboardWindow = 0;
  Self->StopRepeat();
  TBackendEvent E;
  E.Kind = TEventKind::KeyboardFocus;
  // No window is set: this tells that the keyboard left. Going from one of our windows to another
  // gives this event first, then the one from OnKeyboardEnter.
  Self->Push(E);
}

TShiftState TWaylandSeat::Modifiers() const {
  if (!FXkbState) return 0;
  TShiftState L = 0;
  // Compared with 0 because xkb answers -1 for a modifier the keymap lacks. Effective covers held,
  // latched and locked ones alike.
  if (xkb_state_mod_name_is_active(FXkbState, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) L |= ssShift;
  if (xkb_state_mod_name_is_active(FXkbState, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) L |= ssCtrl;
  if (xkb_state_mod_name_is_active(FXkbState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) L |= ssAlt;
  return L;
}

// Serves real keys and repeats. A repeat is translated afresh, so it takes the modifiers of that
// moment and not those of the first press.
void TWaylandSeat::KeyEvent(std::uint32_t AKey, bool ADown) {
  if (!FXkbState || !FKeyboardWindow) return;
  // Wayland names keys by their evdev code; xkb counts from 8.
  const xkb_keycode_t LCode = AKey + 8;
  const std::uint16_t LVirtual = XkbKeyToVirtualKey(xkb_state_key_get_one_sym(FXkbState, LCode), AKey);
  // Keys without a virtual key are dropped.
  if (!LVirtual) return;
  TBackendEvent E;
  E.Kind = ADown ? TEventKind::KeyDown : TEventKind::KeyUp;
  E.Window = FKeyboardWindow;
  E.Key = LVirtual;
  E.Shift = Modifiers();
  Push(E);
}

void TWaylandSeat::OnKey(void* AData, wl_keyboard*, std::uint32_t ASerial, std::uint32_t, std::uint32_t AKey,
                         std::uint32_t AState) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  const bool LDown = AState == WL_KEYBOARD_KEY_STATE_PRESSED;
  if (LDown) Self->FInputSerial = ASerial;
  Self->KeyEvent(AKey, LDown);
  // The keymap decides which keys repeat, and usually modifiers do not, so pressing Shift leaves a
  // running repeat alone. A newly pressed key that repeats takes over from the one before.
  if (LDown && Self->FKeymap && Self->FRepeatRate > 0 && xkb_keymap_key_repeats(Self->FKeymap, AKey + 8)) {
    Self->FRepeatCode = AKey;
    Self->FRepeatNext = WaylandMonotonicMs() + static_cast<std::uint64_t>(Self->FRepeatDelay);
  } else if (!LDown && Self->FRepeatCode == AKey) {
    Self->StopRepeat();
  }
}

void TWaylandSeat::OnModifiers(void* AData, wl_keyboard*, std::uint32_t, std::uint32_t ADepressed,
                               std::uint32_t ALatched, std::uint32_t ALocked, std::uint32_t AGroup) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  // The compositor tracks the modifiers and sends ready masks, so key presses are not fed to the
  // state. The zeros are the held and latched layouts; AGroup goes in as the locked one.
  if (Self->FXkbState) xkb_state_update_mask(Self->FXkbState, ADepressed, ALatched, ALocked, 0, 0, AGroup);
}

// The rate is in keys per second and the delay in ms. A rate of 0 turns repeating off, also for a
// key held at that moment.
void TWaylandSeat::OnRepeatInfo(void* AData, wl_keyboard*, int32_t ARate, int32_t ADelay) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FRepeatRate = std::max(0, ARate);
  Self->FRepeatDelay = std::max(0, ADelay);
  if (Self->FRepeatRate == 0) Self->StopRepeat();
}

void TWaylandSeat::OnTouchDown(void* AData, wl_touch*, std::uint32_t ASerial, std::uint32_t ATime,
                               wl_surface* ASurface, int32_t AId, int32_t AX, int32_t AY) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  Self->FInputSerial = ASerial;
  const TWindowId LWindow = Self->WindowOf(ASurface);
  // The finger is not recorded, so its motion and lifting are ignored too.
  if (!LWindow) return;
  TBackendEvent E;
  E.Kind = TEventKind::FingerDown;
  E.TimeMs = Self->FInputClock.Map(ATime, WaylandMonotonicMs());
  E.Window = LWindow;
  E.X = Self->ToBuffer(AX);
  E.Y = Self->ToBuffer(AY);
  // Later events of a touch name the finger but no surface. This entry supplies the window and,
  // for lifting and cancelling, the last place.
  Self->FTouchWindows[AId] = {LWindow, E.X, E.Y};
  E.FingerId = AId;
  E.Shift = Self->Modifiers() | ssTouch;
  Self->Push(E);
}

void TWaylandSeat::OnTouchMotion(void* AData, wl_touch*, std::uint32_t ATime, int32_t AId, int32_t AX, int32_t AY) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  auto It = Self->FTouchWindows.find(AId);
  if (It == Self->FTouchWindows.end()) return;
  TBackendEvent E;
  E.Kind = TEventKind::FingerMove;
  E.TimeMs = Self->FInputClock.Map(ATime, WaylandMonotonicMs());
  // The window is the one first touched, even when the finger has moved beyond its edge.
  E.Window = It->second.Window;
  E.X = It->second.X = Self->ToBuffer(AX);
  E.Y = It->second.Y = Self->ToBuffer(AY);
  E.FingerId = AId;
  E.Shift = Self->Modifiers() | ssTouch;
  Self->Push(E);
}

void TWaylandSeat::OnTouchUp(void* AData, wl_touch*, std::uint32_t, std::uint32_t ATime, int32_t AId) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  auto It = Self->FTouchWindows.find(AId);
  if (It == Self->FTouchWindows.end()) return;
  TBackendEvent E;
  E.Kind = TEventKind::FingerUp;
  E.TimeMs = Self->FInputClock.Map(ATime, WaylandMonotonicMs());
  E.Window = It->second.Window;
  // Touch up carries no place: the finger leaves where it last was.
  E.X = It->second.X;
  E.Y = It->second.Y;
  E.FingerId = AId;
  E.Shift = Self->Modifiers() | ssTouch;
  // Everything needed was copied into E above; It is invalid from here on. The compositor may give
  // the id to another finger later.
  Self->FTouchWindows.erase(It);
  Self->Push(E);
}

// Cancelling covers all fingers at once and names none, so each recorded one gets its own event at
// its last place. The protocol gives no time here, and TimeMs is left unset.
void TWaylandSeat::OnTouchCancel(void* AData, wl_touch*) {
  auto* Self = static_cast<TWaylandSeat*>(AData);
  for (auto [LId, LPoint] : Self->FTouchWindows) {
    TBackendEvent E;
    E.Kind = TEventKind::FingerCancel;
    E.Window = LPoint.Window;
    E.X = LPoint.X;
    E.Y = LPoint.Y;
    E.FingerId = LId;
    E.Shift = ssTouch;
    Self->Push(E);
  }
  // The touches are over without any lifting, so no entry may stay behind to meet a reused id.
  Self->FTouchWindows.clear();
}
