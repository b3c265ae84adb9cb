// Provokes X protocol errors of several kinds while the SDL backend runs a
// shown window, and prints how many were passed over; the process must live
// through them. With "activations", prints instead each _NET_ACTIVE_WINDOW
// request sent to the root as "WINDOW TIME" (hex window, server time) until
// it is ended. usage: x_error_probe [activations]
#include <cstring>
#include <iostream>

#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/sdl/X11Errors.h"
#include "platform/core/Exception.h"
// Last: its macros clash with the platform's names.
#include <X11/Xlib.h>

namespace {
int WatchActivations() {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return 2;
  const Atom LActive = XInternAtom(D, "_NET_ACTIVE_WINDOW", False);
  // Requests to the window manager reach every client that selects this on the root.
  XSelectInput(D, DefaultRootWindow(D), SubstructureNotifyMask);
  std::cout << "watching" << std::endl;
  for (;;) {
    XEvent E;
    XNextEvent(D, &E);
    if (E.type == ClientMessage && E.xclient.message_type == LActive)
      std::cout << "0x" << std::hex << E.xclient.window << std::dec << " " << E.xclient.data.l[1] << std::endl;
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "activations") == 0) return WatchActivations();
  std::unique_ptr<TBackend> LBackend;
  try {
    LBackend = CreateSdlBackend();
  } catch (const Exception& E) {
    std::cerr << "x_error_probe: " << E.Message() << std::endl;
    return 1;
  }
  TWindowParams LParams;
  LParams.Caption = "XErrorProbe";
  LParams.Bounds = TRect::Bounds(0, 0, 200, 100);
  const TWindowId LWindow = LBackend->CreateWindow(LParams);
  LBackend->SetWindowVisible(LWindow, true);
  LBackend->LockSurface(LWindow);
  LBackend->PresentSurface(LWindow, {TRect::Bounds(0, 0, 200, 100)});
  TBackendEvent LEvent;
  while (LBackend->WaitEvent(LEvent, 200)) {
  }
  // Xlib's error handler is the process's: errors on a connection of our own
  // reach the same one SDL's connection uses.
  Display* D = XOpenDisplay(nullptr);
  if (!D) return 2;
  const Window LUnmapped = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 10, 10, 0, 0, 0);
  XSetInputFocus(D, LUnmapped, RevertToParent, CurrentTime);          // BadMatch: not viewable
  XFreePixmap(D, XCreatePixmap(D, LUnmapped, 4, 4, 5));               // BadValue, then BadPixmap
  XDestroyWindow(D, LUnmapped);
  XMapWindow(D, LUnmapped);                                           // BadWindow: already gone
  XSync(D, False);
  while (LBackend->WaitEvent(LEvent, 100)) {
  }
  std::cout << "passed " << X11ErrorsPassed() << std::endl;
  XCloseDisplay(D);
  LBackend->DestroyWindow(LWindow);
  return 0;
}
