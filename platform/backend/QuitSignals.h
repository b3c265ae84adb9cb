#pragma once

// SIGINT, SIGTERM and SIGHUP (the terminal or session gone) as a request to quit: the handler marks it and writes a
// byte to a pipe a backend's wait watches, and the wait turns it into Quit.
// A second signal before the first was taken ends the process at once.
namespace QuitSignals {
// Installs the handlers, which then write to AWriteFd (non-blocking).
void Install(int AWriteFd);
// Puts back the handlers from before Install; nothing is written after it.
void Remove();
bool Pending();
// True once for each request to quit.
bool Take();
}  // namespace QuitSignals
