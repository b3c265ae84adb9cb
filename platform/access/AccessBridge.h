#pragma once

class TAccessHost;

// The accessibility bridge: AT-SPI2 through ATK and libatk-bridge. It starts
// once an assistive technology asks for it on the session bus
// (org.a11y.Status IsEnabled or ScreenReaderEnabled), now or later; the
// question goes out without waiting, through GLib's default main context,
// which the backend's poll runs. NO_AT_BRIDGE=1 keeps it off; so does a
// process with no session bus, without waiting for one. AHost outlives the
// bridge (until StopAccessibility).
void WatchAccessibility(TAccessHost& AHost);
// Stops the bridge and the watch (the program ends).
void StopAccessibility();
// Starts the bridge at once (the watch's answer was yes); true once it runs.
bool StartAccessBridge(TAccessHost& AHost);
// Ends the watch alone (StopAccessibility does, first).
void StopAccessibilityWatch();
// Where the bridge is, for the state report: "off" (no watch), "asking"
// (the session bus not reached yet), "idle" (nobody wants it), "joining"
// (started, the registry not answered yet), "on".
const char* AccessState();
// The watch's part of it: "off", "asking" or "idle".
const char* AccessWatchState();
