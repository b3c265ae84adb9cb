#include "app/LastWords.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

namespace {

void Say(const std::string& AText) {
  std::string L = "quenlo: ";
  for (char C : AText) L += static_cast<unsigned char>(C) < ' ' ? ' ' : C;
  L += '\n';
  [[maybe_unused]] ssize_t LIgnored = write(STDERR_FILENO, L.data(), L.size());
}

GLogWriterOutput WriteLog(GLogLevelFlags ALevel, const GLogField* AFields, gsize ACount, gpointer AData) {
  if (!(ALevel & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR))) return g_log_writer_default(ALevel, AFields, ACount, AData);
  std::string LDomain, LMessage;
  for (gsize I = 0; I < ACount; ++I) {
    const GLogField& F = AFields[I];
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

}  // namespace

namespace LastWords {
void Install() {
  signal(SIGPIPE, SIG_IGN);
  g_log_set_writer_func(WriteLog, nullptr, nullptr);
  std::set_terminate([] {
    std::string LWhat = "terminated by an unexpected error";
    try {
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
}
}  // namespace LastWords
