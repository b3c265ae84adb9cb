#pragma once

// Whatever ends the process still leaves one line "quenlo: ..." on standard
// error: a library's fatal message (GLib aborts when it cannot start a
// thread or allocate), an exception nobody caught, a crash. Where the
// address space is limited, the line says so. A standard error whose reader
// is gone costs the line, never the process (SIGPIPE is ignored).
namespace LastWords {
void Install();
// Throws EBackendError unless ACount more files can be opened: a limit of
// open files too small to start with is named as such, not as a missing
// display or font.
void RequireFreeFiles(int ACount);
// Throws EBackendError when the address space is limited (ulimit -v) below
// AMegabytes: below about 90 MB the libraries fail at random, some by
// crashing, so a limit that small is named at once.
void RequireAddressSpace(unsigned AMegabytes);
}  // namespace LastWords
