/*
 * Replaces Xlib's default handlers, which both end the program: protocol errors are merely
 * counted, and a lost connection leaves one line on stderr and exits.
 */
#include "platform/backend/sdl/X11Errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<unsigned long> GPassed{0};

int PassError(Display*, XErrorEvent*) {
  GPassed.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Xlib calls this when the connection breaks; it must not return.
int OnDisplayLost(Display*) {
  static const char KText[] = ": lost the connection to the display\n";
  const char* LName = program_invocation_short_name;
  [[maybe_unused]] ssize_t LIgnored = write(STDERR_FILENO, LName, std::strlen(LName));
  LIgnored = write(STDERR_FILENO, KText, sizeof(KText) - 1);
  // Unlike exit, this runs no atexit handlers or static destructors, which might still use the
  // dead display.
  _exit(1);
}

}  // namespace

void InstallX11ErrorHandlers() {
  XSetErrorHandler(PassError);
  XSetIOErrorHandler(OnDisplayLost);
}

unsigned long X11ErrorsPassed() { return GPassed.load(std::memory_order_relaxed); }
