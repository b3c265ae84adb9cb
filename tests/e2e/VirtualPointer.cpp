// A pointer for a wlroots compositor that has none (headless): reads lines
// "move X Y", "down", "up" or "click X Y" from stdin, in pixels of a screen
// WIDTH x HEIGHT, and answers each with "ok" once the compositor has it.
// One device for the whole run, so that clients keep their wl_pointer.
// usage: virtual_pointer WIDTH HEIGHT
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "virtual-pointer-client-protocol.h"

namespace {
// Both are filled in by OnGlobal during the first roundtrip in main, and stay null when the
// compositor does not announce such a global.
wl_seat* GSeat = nullptr;
zwlr_virtual_pointer_manager_v1* GManager = nullptr;

// Runs inside wl_display_roundtrip, once for each global. The first seat is kept when there are
// several, and both interfaces are bound at version 1.
void OnGlobal(void*, wl_registry* ARegistry, std::uint32_t AName, const char* AInterface, std::uint32_t) {
  if (std::strcmp(AInterface, wl_seat_interface.name) == 0 && !GSeat)
    GSeat = static_cast<wl_seat*>(wl_registry_bind(ARegistry, AName, &wl_seat_interface, 1));
  else if (std::strcmp(AInterface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    GManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(ARegistry, AName, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: virtual_pointer WIDTH HEIGHT" << std::endl;
    return 2;
  }
  const unsigned LWidth = std::strtoul(argv[1], nullptr, 10), LHeight = std::strtoul(argv[2], nullptr, 10);
  wl_display* D = wl_display_connect(nullptr);
  if (!D) {
    std::cerr << "virtual_pointer: no compositor" << std::endl;
    return 1;
  }
  // libwayland keeps the pointer to this table, not a copy, so it must outlive the registry.
  static const wl_registry_listener KListener = {OnGlobal, OnGlobalRemove};
  wl_registry* R = wl_display_get_registry(D);
  wl_registry_add_listener(R, &KListener, nullptr);
  wl_display_roundtrip(D);
  // A missing seat is let through: the protocol accepts a null seat when the pointer is created.
  if (!GManager) {
    std::cerr << "virtual_pointer: the compositor offers no virtual pointers" << std::endl;
    return 1;
  }
  zwlr_virtual_pointer_v1* P = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(GManager, GSeat);
  wl_display_roundtrip(D);
  // Event times come from a plain counter, not a clock, so each event is stamped later than the
  // one before.
  std::uint32_t LTime = 1;
  // The position is sent as a share of the extent: with 1280 x 720, "move 640 360" lands in the
  // middle of the screen.
  auto Move = [&](unsigned AX, unsigned AY) {
    zwlr_virtual_pointer_v1_motion_absolute(P, LTime++, AX, AY, LWidth, LHeight);
    // The frame closes the group of events; clients act on motion or a button once it arrives.
    zwlr_virtual_pointer_v1_frame(P);
  };
  auto Button = [&](bool ADown) {
    zwlr_virtual_pointer_v1_button(P, LTime++, BTN_LEFT, ADown ? WL_POINTER_BUTTON_STATE_PRESSED
                                                              : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(P);
  };
  // This first "ok" answers no command: it says that the device exists and input can be sent.
  std::cout << "ok" << std::endl;
  std::string LLine;
  while (std::getline(std::cin, LLine)) {
    char LVerb[16] = {};
    unsigned LX = 0, LY = 0;
    // 15 characters and the end mark fill LVerb. "down" gives 1, "move 10 20" gives 3; "move 10"
    // gives 2 and falls through to the error branch.
    const int LGot = std::sscanf(LLine.c_str(), "%15s %u %u", LVerb, &LX, &LY);
    if (LGot >= 3 && std::strcmp(LVerb, "move") == 0) {
      Move(LX, LY);
    } else if (LGot >= 3 && std::strcmp(LVerb, "click") == 0) {
      Move(LX, LY);
      // Lets the compositor place the pointer first, so that the press goes to whatever lies under
      // the new position.
      wl_display_roundtrip(D);
      Button(true);
      Button(false);
    } else if (LGot >= 1 && std::strcmp(LVerb, "down") == 0) {
      Button(true);
    } else if (LGot >= 1 && std::strcmp(LVerb, "up") == 0) {
      Button(false);
    } else {
      std::cerr << "virtual_pointer: cannot read: " << LLine << std::endl;
      // A bad line gets no "ok" and leaves the device as it was.
      continue;
    }
    if (wl_display_roundtrip(D) < 0) return 1;
    std::cout << "ok" << std::endl;
  }
  zwlr_virtual_pointer_v1_destroy(P);
  // Requests are only queued until flushed; this gets the destroy across before the connection
  // closes.
  wl_display_roundtrip(D);
  wl_display_disconnect(D);
  return 0;
}
