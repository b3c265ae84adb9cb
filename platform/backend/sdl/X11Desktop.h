#pragma once
#include "platform/core/Types.h"
// After the platform's headers: its macros clash with their names.
#include <X11/Xlib.h>

// What our windows ask of the window manager and learn from the server,
// with no request that depends on the window manager having acted already.

// The window's own area in root coordinates.
TRect X11ClientBounds(Display* ADisplay, Window AWindow);
// The area of the window manager's frame around the window (the window
// itself where it is not reparented), in root coordinates.
TRect X11FrameBounds(Display* ADisplay, Window AWindow);
bool X11Viewable(Display* ADisplay, Window AWindow);
// The server's current time, by a zero-length change to a property of the
// window and the PropertyNotify it brings; 0 (CurrentTime) when none comes.
// The window must select PropertyChangeMask.
Time X11ServerTime(Display* ADisplay, Window AWindow, Atom AProperty);
// Asks the window manager to activate the window on behalf of input at
// ATime; ACurrent is the requestor's active window (0: none).
void X11RequestActivation(Display* ADisplay, Window ARoot, Window AWindow, Time ATime, Window ACurrent);
// The time of the last user input, carried by these events; 0 for others.
// AInputOpcode is the XInput extension's (0: none).
Time X11InputTime(const XEvent& AEvent, int AInputOpcode);
