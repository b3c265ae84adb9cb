#pragma once

// X protocol errors never end the program. Most come from racing the window
// manager or another client (a window not yet viewable, already gone,
// reparented, a requestor that left); each request's failure leaves nothing
// to undo, so every error, of any request, is passed over. Installed before
// SDL opens its connections, so that SDL chains to it. Only a broken
// connection ends the program: one line on stderr, exit code 1.
void InstallX11ErrorHandlers();
// Protocol errors passed over since start, for tests and diagnostics.
unsigned long X11ErrorsPassed();
