#pragma once

struct wl_display;

namespace WaylandStart {
enum class TRoundTrip { Done, TimedOut, Broken };
// wl_display_roundtrip that gives up after ATimeoutMs: a compositor that
// accepts and never answers, or answers with what never makes a message,
// must not hold the program for ever.
TRoundTrip RoundTripWithin(wl_display* ADisplay, int ATimeoutMs);
// While connecting, libwayland's own complaints about a broken peer stay
// unsaid: the program says in one line what happened. Afterwards they go
// to standard error as before.
void QuietLog(bool AQuiet);
}  // namespace WaylandStart
