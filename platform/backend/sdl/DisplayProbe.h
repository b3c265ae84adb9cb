#pragma once

#include <iosfwd>
#include <memory>
#include <string>

// How long an X server may take to answer a new connection.
constexpr int DisplayProbeTimeoutMs = 5000;

// What the probe's connection found, so that the start need not ask again.
struct TDisplayProbe {
  bool Connected = false;
  bool HasResources = false;
  std::string Resources;  // the server's resource database (Xft.dpi and the like)
  // The probe's connection stays open while this is held: until SDL's own
  // is there, so that the server cannot reset and forget the atoms the probe
  // interned for it (X11AtomsAhead).
  std::shared_ptr<void> Hold;
};

// When the X11 window system is the one SDL will try first, connects to the
// server DISPLAY names, on a thread of its own so that a server that accepts
// the connection and never answers cannot hang us. Throws EBackendError
// ("No display: ...") when no answer comes within ATimeoutMs; any other
// failure is left for SDL to report. Once it has answered, the thread goes
// on to make the first window's frame memory (TSharedMemory::MakeAhead)
// while SDL starts.
TDisplayProbe ProbeDisplay(int ATimeoutMs = DisplayProbeTimeoutMs);

// How long the session bus may take to answer a new connection.
constexpr int SessionBusProbeTimeoutMs = 5000;

// SDL's start registers on the session bus (for input methods and the screen
// saver, neither of which the program uses) and waits for the bus without a
// time limit. When the X11 window system is the one SDL will try first and the
// bus that DBUS_SESSION_BUS_ADDRESS names takes a connection but answers
// nothing within ATimeoutMs, that bus is hidden from the rest of the process,
// with one line on AErrors. Returns whether it was.
bool ProbeSessionBus(std::ostream& AErrors, int ATimeoutMs = SessionBusProbeTimeoutMs);
