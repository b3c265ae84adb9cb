// Keys SDL drops on X11: it names a key by the scancode its own tables give
// the X keycode, and passes over a press whose keycode has none (a pause or
// file-manager key, a key a program mapped at run time). The raw press then
// stands alone in the queue, not followed by SDL's own key event.
#include "platform/backend/sdl/SdlEvents.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/backend/XkbKeyMap.h"
#include "platform/backend/sdl/SdlWindows.h"

bool TSdlEvents::TranslateMissedKey(const void* AXEvent, TBackendEvent& AEvent) const {
  const XEvent& E = *static_cast<const XEvent*>(AXEvent);
  if (E.type != KeyPress || !FWindows.X11()) return false;
  // SDL queues its key event right after the raw one it came from.
  SDL_Event LNext;
  if (SDL_PeepEvents(&LNext, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      (LNext.type == SDL_KEYDOWN || LNext.type == SDL_KEYUP))
    return false;
  const TWindowId LWindow = FWindows.IdOfX(E.xkey.window);
  if (!LWindow) return false;
  XKeyEvent LKey = E.xkey;
  KeySym LSym = NoSymbol;
  XLookupString(&LKey, nullptr, 0, &LSym, nullptr);
  // X keycodes are evdev codes plus 8, as in xkb.
  const std::uint16_t LVirtual =
      XkbKeyToVirtualKey(static_cast<std::uint32_t>(LSym), E.xkey.keycode >= 8 ? E.xkey.keycode - 8 : 0);
  if (!LVirtual) return false;
  AEvent.Kind = TEventKind::KeyDown;
  AEvent.Window = LWindow;
  AEvent.Key = LVirtual;
  if (E.xkey.state & ShiftMask) AEvent.Shift |= ssShift;
  if (E.xkey.state & ControlMask) AEvent.Shift |= ssCtrl;
  if (E.xkey.state & Mod1Mask) AEvent.Shift |= ssAlt;
  return true;
}
