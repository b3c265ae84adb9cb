#pragma once

class TAccessHost;
class TAccessLink;

// The accessibility bridge: AT-SPI2 through ATK and libatk-bridge. It starts
// once an assistive technology asks for it on the session bus
// (org.a11y.Status IsEnabled or ScreenReaderEnabled), now or later, and the
// accessibility bus answers; it stops when that bus goes, and starts again
// when one comes back, also on a session bus that comes back at the same
// address. Every question goes out without waiting, through GLib's default
// main context, which the backend's poll runs. NO_AT_BRIDGE=1 keeps it off;
// so does a process with no session bus, without waiting for one. AHost
// outlives the bridge (until StopAccessibility).
void WatchAccessibility(TAccessHost& AHost);
// Stops the bridge and the watch (the program ends).
void StopAccessibility();
// Starts the bridge at once over the bus ALink is connected to; true once it runs.
bool StartAccessBridge(TAccessHost& AHost, TAccessLink& ALink);
// Stops the bridge alone (its bus went); the keys it held go on to the program.
void StopAccessBridge();
// Ends the watch alone (StopAccessibility does, first).
void StopAccessibilityWatch();
// Where the bridge is, for the state report: "off" (no watch), "asking"
// (the session bus not reached yet), "idle" (nobody wants it, or no bus for
// it), "linking" (connecting to the accessibility bus), "started" (no tool
// listens yet), "listened", "stalled" (the bus did not answer a key in time).
const char* AccessState();
// Keys that waited for the registry's answer until they gave up on it, since the start.
int AccessLateKeys();
// The watch's part of it: "off", "asking", "idle" or "linking".
const char* AccessWatchState();
