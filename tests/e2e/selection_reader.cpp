// A requestor of an X selection that misbehaves on purpose, for the fault tests.
// usage: selection_reader vanish|stall|read CLIPBOARD|PRIMARY
//   vanish: asks for the text and exits without waiting for the answer
//   stall:  asks, takes the INCR answer and one increment, reads no more for
//           7 s, then asks for the next: prints "stalled after N bytes" and
//           "given up" when none came within 2 s, else "served after the stall"
//   read:   reads the whole text (increments too) to standard output
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool NextEvent(Display* ADisplay, XEvent& AEvent, int ATimeoutMs) {
  while (!XPending(ADisplay)) {
    pollfd L{ConnectionNumber(ADisplay), POLLIN, 0};
    if (poll(&L, 1, ATimeoutMs) <= 0) return false;
  }
  XNextEvent(ADisplay, &AEvent);
  return true;
}

// Reads and deletes the property; false when there is none.
bool Take(Display* ADisplay, Window AWindow, Atom AProperty, Atom& AType, std::string& AData) {
  Atom LType;
  int LFormat;
  unsigned long LCount, LAfter;
  unsigned char* LData = nullptr;
  if (XGetWindowProperty(ADisplay, AWindow, AProperty, 0, 0x7FFFFFFF, True, AnyPropertyType, &LType, &LFormat,
                         &LCount, &LAfter, &LData) != Success)
    return false;
  AType = LType;
  AData.assign(reinterpret_cast<char*>(LData), LData ? LCount * (LFormat / 8) : 0);
  if (LData) XFree(LData);
  return LType != None;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: selection_reader vanish|stall|read CLIPBOARD|PRIMARY\n");
    return 2;
  }
  const std::string LMode = argv[1];
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "selection_reader: no display\n");
    return 2;
  }
  const Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(D, W, PropertyChangeMask);
  const Atom LSelection = XInternAtom(D, argv[2], False), LUtf8 = XInternAtom(D, "UTF8_STRING", False),
             LIncr = XInternAtom(D, "INCR", False), LProperty = XInternAtom(D, "QUENLO_TEST_READ", False);
  XConvertSelection(D, LSelection, LUtf8, LProperty, W, CurrentTime);
  if (LMode == "vanish") {
    XCloseDisplay(D);
    return 0;
  }
  XEvent E;
  do {
    if (!NextEvent(D, E, 5000)) {
      std::fprintf(stderr, "selection_reader: no answer within 5 s\n");
      return 1;
    }
  } while (E.type != SelectionNotify);
  if (E.xselection.property == None) {
    std::fprintf(stderr, "selection_reader: the owner refused\n");
    return 1;
  }
  Atom LType;
  std::string LData, LText;
  if (!Take(D, W, LProperty, LType, LData)) return 1;
  if (LType != LIncr) {
    if (LMode == "stall") {
      std::fprintf(stderr, "selection_reader: answered at once (%zu bytes), not in increments\n", LData.size());
      return 1;
    }
    std::fwrite(LData.data(), 1, LData.size(), stdout);
    return 0;
  }
  // Each deletion asks for the next increment; an empty one ends the text.
  XFlush(D);
  for (;;) {
    if (!NextEvent(D, E, 5000)) {
      std::fprintf(stderr, "selection_reader: an increment did not come within 5 s\n");
      return 1;
    }
    if (E.type != PropertyNotify || E.xproperty.atom != LProperty || E.xproperty.state != PropertyNewValue) continue;
    if (!Take(D, W, LProperty, LType, LData)) return 1;
    XFlush(D);
    if (LData.empty()) break;
    LText += LData;
    if (LMode == "stall") {
      std::printf("stalled after %zu bytes\n", LText.size());
      std::fflush(stdout);
      sleep(7);
      // What came during the sleep is not an answer to what follows.
      XSync(D, False);
      while (XPending(D)) XNextEvent(D, &E);
      XDeleteProperty(D, W, LProperty);
      XFlush(D);
      bool LServed = false;
      while (!LServed && NextEvent(D, E, 2000))
        LServed = E.type == PropertyNotify && E.xproperty.atom == LProperty && E.xproperty.state == PropertyNewValue;
      std::printf("%s\n", LServed ? "served after the stall" : "given up");
      return 0;
    }
  }
  std::fwrite(LText.data(), 1, LText.size(), stdout);
  XCloseDisplay(D);
  return 0;
}
