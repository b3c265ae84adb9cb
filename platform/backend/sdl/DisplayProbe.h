#pragma once

// How long an X server may take to answer a new connection.
constexpr int DisplayProbeTimeoutMs = 5000;

// When the X11 window system is the one SDL will try first, connects to the
// server DISPLAY names, in a child process so that a server that accepts
// the connection and never answers cannot hang us. Throws EBackendError
// ("No display: ...") when no answer comes within ATimeoutMs; any other
// failure is left for SDL to report.
void ProbeDisplay(int ATimeoutMs = DisplayProbeTimeoutMs);
