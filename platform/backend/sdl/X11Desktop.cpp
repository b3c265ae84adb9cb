/*
 * Questions to the X server about a window's place and visibility, and the timestamps and message
 * needed to have a window activated. The geometry calls wait for the server's answer and return a
 * default TRect when it fails. X11InputTime reads a time from an event, while X11ServerTime has
 * the server produce one; either kind fits the ATime of X11RequestActivation.
 */
#include "platform/backend/sdl/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <chrono>

TRect X11ClientBounds(Display* D, Window AWindow) {
  Window LRoot, LChild;
  int LX, LY, LRootX = 0, LRootY = 0;
  unsigned LWidth, LHeight, LBorder, LDepth;
  if (!XGetGeometry(D, AWindow, &LRoot, &LX, &LY, &LWidth, &LHeight, &LBorder, &LDepth)) return {};
  // XGetGeometry's position is relative to the parent, which may be a window manager's frame, so
  // the window's own origin is translated to root coordinates instead.
  if (!XTranslateCoordinates(D, AWindow, LRoot, 0, 0, &LRootX, &LRootY, &LChild)) return {};
  return TRect::Bounds(LRootX, LRootY, int(LWidth), int(LHeight));
}

// Climbs from parent to parent until the next one is the root; a window without a frame is its own
// top. The top's position is then already in root coordinates. Borders count on both sides: width
// 800 with border 2 gives 804.
TRect X11FrameBounds(Display* D, Window AWindow) {
  Window LTop = AWindow;
  for (;;) {
    Window LRoot, LParent, *LChildren = nullptr;
    unsigned LCount = 0;
    if (!XQueryTree(D, LTop, &LRoot, &LParent, &LChildren, &LCount)) return {};
    if (LChildren) XFree(LChildren);
    if (LParent == LRoot || LParent == 0) break;
    LTop = LParent;
  }
  Window LRoot;
  int LX, LY;
  unsigned LWidth, LHeight, LBorder, LDepth;
  if (!XGetGeometry(D, LTop, &LRoot, &LX, &LY, &LWidth, &LHeight, &LBorder, &LDepth)) return {};
  return TRect::Bounds(LX, LY, int(LWidth + 2 * LBorder), int(LHeight + 2 * LBorder));
}

bool X11Viewable(Display* D, Window AWindow) {
  XWindowAttributes A;
  return XGetWindowAttributes(D, AWindow, &A) && A.map_state == IsViewable;
}

namespace {
struct TPropertyWait {
  Window Win;
  Atom Property;
};
Bool IsOurPropertyNotify(Display*, XEvent* AEvent, XPointer AWait) {
  const auto* W = reinterpret_cast<const TPropertyWait*>(AWait);
  return AEvent->type == PropertyNotify && AEvent->xproperty.window == W->Win && AEvent->xproperty.atom == W->Property;
}
}  // namespace

Time X11ServerTime(Display* D, Window AWindow, Atom AProperty) {
  // Appending no data leaves the property's value as it was but still makes the server send a
  // PropertyNotify with its time. AWindow must have PropertyChangeMask selected, or the wait below
  // runs out and CurrentTime is returned.
  XChangeProperty(D, AWindow, AProperty, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  XSync(D, False);
  TPropertyWait LWait{AWindow, AProperty};
  XEvent E;
  // The server sends the notification before it answers the sync, so it is
  // normally queued already; a short wait covers a slow queue.
  const auto LEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Takes only the matching event out of the queue; the others stay in order for the normal event
  // loop.
  while (!XCheckIfEvent(D, &E, IsOurPropertyNotify, reinterpret_cast<XPointer>(&LWait))) {
    if (std::chrono::steady_clock::now() >= LEnd) return CurrentTime;
    pollfd LPoll{ConnectionNumber(D), POLLIN, 0};
    // Waits at most 10 ms a turn, so the deadline is checked even when nothing arrives.
    poll(&LPoll, 1, 10);
    XEventsQueued(D, QueuedAfterReading);
  }
  return E.xproperty.time;
}

void X11RequestActivation(Display* D, Window ARoot, Window AWindow, Time ATime, Window ACurrent) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = AWindow;
  E.xclient.message_type = XInternAtom(D, "_NET_ACTIVE_WINDOW", False);
  E.xclient.format = 32;
  E.xclient.data.l[0] = 1;  // from an application
  E.xclient.data.l[1] = long(ATime);
  E.xclient.data.l[2] = long(ACurrent);
  // Goes to the root with these masks because that is where a window manager listens. It is only
  // buffered here and leaves with the next flush.
  XSendEvent(D, ARoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
}

// Returns 0 for events that are not presses, releases or touch begin and end; pointer motion is
// among them.
Time X11InputTime(const XEvent& E, int AInputOpcode) {
  switch (E.type) {
    case ButtonPress:
    case ButtonRelease: return E.xbutton.time;
    case KeyPress:
    case KeyRelease: return E.xkey.time;
    case GenericEvent:
      // The cookie's data is null until XGetEventData has fetched it, and an opcode of 0 turns the
      // XInput branch off.
      if (AInputOpcode && E.xcookie.extension == AInputOpcode && E.xcookie.data) {
        switch (E.xcookie.evtype) {
          case XI_ButtonPress: case XI_ButtonRelease: case XI_KeyPress: case XI_KeyRelease:
          case XI_TouchBegin: case XI_TouchEnd:
            return static_cast<const XIEvent*>(E.xcookie.data)->time;
          default: break;
        }
      }
      return 0;
    default: return 0;
  }
}
