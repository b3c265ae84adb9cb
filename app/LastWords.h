#pragma once

// Whatever ends the process still leaves one line "quenlo: ..." on standard
// error: a library's fatal message (GLib aborts when it cannot start a
// thread or allocate), an exception nobody caught. A standard error whose
// reader is gone costs the line, never the process (SIGPIPE is ignored).
namespace LastWords {
void Install();
}
