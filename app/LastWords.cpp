/*
 * Makes a process that ends abruptly say why in one line on standard error. Install hooks GLib's
 * log, uncaught exceptions and crash signals; the first two go through Say and leave with
 * _exit(1), while the crash handler builds its line in a local buffer and raises the signal again.
 * Both routes add the address-space hint. The two Require functions check limits and throw
 * EBackendError instead, leaving the report to whoever catches it.
 */
#include "app/LastWords.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/Exception.h"

namespace {

// Only async-signal-safe calls: a crash handler uses it too.
std::size_t AppendLimitHint(char* ABuffer, std::size_t AAt, std::size_t ASize) {
  rlimit L;
  if (getrlimit(RLIMIT_AS, &L) != 0 || L.rlim_cur == RLIM_INFINITY) return AAt;
  char LDigits[24];
  int N = 0;
  // Digits are stored lowest first and written out backwards below: a limit of 512 MB is stored as
  // 2, 1, 5. The N == 0 test makes a limit under 1 MB print as 0.
  for (rlim_t V = L.rlim_cur / (1024 * 1024); N == 0 || V > 0; V /= 10) LDigits[N++] = static_cast<char>('0' + V % 10);
  const char* const KParts[] = {" (the address space is limited to ", nullptr, " MB)"};
  for (const char* P : KParts) {
    if (!P) {
      while (N > 0 && AAt < ASize) ABuffer[AAt++] = LDigits[--N];
      continue;
    }
    for (; *P && AAt < ASize; ++P) ABuffer[AAt++] = *P;
  }
  // The text is cut at ASize and gets no terminating zero, so callers must go by the returned
  // length.
  return AAt;
}

void Say(const std::string& AText) {
  char LHint[128];
  const std::size_t LHintSize = AppendLimitHint(LHint, 0, sizeof LHint);
  std::string L = "quenlo: ";
  // Control characters such as newlines become spaces to keep the message on one line. The cast
  // keeps UTF-8 bytes, negative where char is signed, from being replaced too.
  for (char C : AText) L += static_cast<unsigned char>(C) < ' ' ? ' ' : C;
  L.append(LHint, LHintSize);
  L += '\n';
  [[maybe_unused]] ssize_t LIgnored = write(STDERR_FILENO, L.data(), L.size());
}

GLogWriterOutput WriteLog(GLogLevelFlags ALevel, const GLogField* AFields, gsize ACount, gpointer AData) {
  if (!(ALevel & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR))) return g_log_writer_default(ALevel, AFields, ACount, AData);
  std::string LDomain, LMessage;
  for (gsize I = 0; I < ACount; ++I) {
    const GLogField& F = AFields[I];
    // A negative length marks a zero-terminated value; otherwise the value may lack a terminator
    // and its length must be used.
    const std::string LValue =
        F.length < 0 ? std::string(static_cast<const char*>(F.value))
                     : std::string(static_cast<const char*>(F.value), static_cast<std::size_t>(F.length));
    if (std::strcmp(F.key, "GLIB_DOMAIN") == 0) LDomain = LValue;
    if (std::strcmp(F.key, "MESSAGE") == 0) LMessage = LValue;
  }
  // GLib would abort next and leave a core; the line says why instead.
  Say((LDomain.empty() ? "" : LDomain + ": ") + LMessage);
  _exit(1);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool KSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool KSanitized = true;
#else
constexpr bool KSanitized = false;
#endif
#else
constexpr bool KSanitized = false;
#endif

const int KCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Says which signal stops the process, then lets it go on to its default
// action, core included.
extern "C" void OnCrash(int ASignal) {
  // A local array, as std::string may allocate, which is not async-signal-safe.
  char L[256];
  std::size_t N = 0;
  const char* LName = ASignal == SIGSEGV ? "a segmentation fault"
                      : ASignal == SIGBUS ? "a bus error"
                      : ASignal == SIGILL ? "an illegal instruction"
                      : ASignal == SIGFPE ? "an arithmetic fault"
                                          : "an abort";
  for (const char* P : {"quenlo: stopped by ", LName})
    for (; *P && N < sizeof L - 2; ++P) L[N++] = *P;
  // The bound of sizeof L - 1 keeps a byte free for the newline even when the hint is cut.
  N = AppendLimitHint(L, N, sizeof L - 1);
  L[N++] = '\n';
  [[maybe_unused]] ssize_t LIgnored = write(STDERR_FILENO, L, N);
  signal(ASignal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and takes the default
  // action once the handler returns.
  raise(ASignal);
}

}  // namespace

namespace LastWords {
// Changes process-wide state and is to be called once, early: GLib accepts a writer function a
// single time.
void Install() {
  signal(SIGPIPE, SIG_IGN);
  g_log_set_writer_func(WriteLog, nullptr, nullptr);
  std::set_terminate([] {
    std::string LWhat = "terminated by an unexpected error";
    try {
      // Rethrowing lets the catch clauses sort the exception by type. With no current exception,
      // or one not derived from std::exception, the general text stays.
      if (std::exception_ptr L = std::current_exception()) std::rethrow_exception(L);
    } catch (const std::bad_alloc&) {
      LWhat = "out of memory";
    } catch (const std::exception& E) {
      LWhat = E.what();
    } catch (...) {
    }
    Say(LWhat);
    _exit(1);
  });
  // The sanitizers report crashes themselves, better.
  if (KSanitized) return;
  // Its own stack, so that a stack overflow is reported too.
  static char GStack[64 * 1024];
  stack_t LStack{};
  // The stack must be static because it stays in use after Install returns.
  LStack.ss_sp = GStack;
  LStack.ss_size = sizeof GStack;
  sigaltstack(&LStack, nullptr);
  struct sigaction LAction {};
  LAction.sa_handler = OnCrash;
  sigemptyset(&LAction.sa_mask);
  LAction.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int S : KCrashSignals) sigaction(S, &LAction, nullptr);
}

// Finds out by trying: opens ACount descriptors, then closes them all before deciding. Running out
// per process (EMFILE) or system-wide (ENFILE) throws; other open errors are let pass.
void RequireFreeFiles(int ACount) {
  std::vector<int> LFds;
  int LError = 0;
  for (int I = 0; I < ACount; ++I) {
    const int L = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (L < 0) {
      LError = errno;
      break;
    }
    LFds.push_back(L);
  }
  for (int L : LFds) close(L);
  if (LError != EMFILE && LError != ENFILE) return;
  rlimit LLimit{};
  getrlimit(RLIMIT_NOFILE, &LLimit);
  throw EBackendError("Too many open files to start: the program needs " + std::to_string(ACount) +
                      " more, and the limit (ulimit -n) is " + std::to_string(LLimit.rlim_cur));
}

void RequireAddressSpace(unsigned AMegabytes) {
  rlimit L{};
  // The cast to rlim_t comes first so that the product is not computed in unsigned. For 128 MB the
  // bound is 134217728 bytes, and a limit of just that passes.
  if (getrlimit(RLIMIT_AS, &L) != 0 || L.rlim_cur == RLIM_INFINITY || L.rlim_cur >= rlim_t(AMegabytes) * 1024 * 1024)
    return;
  throw EBackendError("Not enough memory to start: the address space is limited to " +
                      std::to_string(L.rlim_cur / (1024 * 1024)) + " MB (ulimit -v), and the program needs " +
                      std::to_string(AMegabytes) + " MB");
}
}  // namespace LastWords
