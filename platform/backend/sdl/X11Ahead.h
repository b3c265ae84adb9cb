#pragma once

#include <xcb/xcb.h>

// SDL asks the server for some fifty atoms and ten extensions one round
// trip each as it starts and makes a window. The probe's connection asks for
// them all at once instead, and since both are the server's, the same
// through every connection, Xlib's XInternAtom and XQueryExtension then
// answer them from here for the same display. Only while a connection of
// ours is open, so that the server cannot reset and forget them: the
// probe's stays until SDL's is there.
namespace X11Ahead {
// Sends the requests, then takes the replies; on the probe's thread, before
// it says the server answered.
void Ask(xcb_connection_t* C);
void Collect(xcb_connection_t* C, const char* ADisplayName);
}  // namespace X11Ahead
