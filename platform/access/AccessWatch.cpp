// Whether an assistive technology wants the bridge: org.a11y.Status on the
// session bus, asked and watched without blocking; and the buses followed
// as they go and come back.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/access/AccessBridge.h"
#include "platform/access/AccessLink.h"
#include "platform/backend/MainContextPoll.h"

namespace {
struct TWatch {
  TAccessHost* Host = nullptr;
  std::string Address;
  GCancellable* Cancel = nullptr;
  GDBusConnection* Bus = nullptr;
  gulong ClosedHandler = 0;
  guint Subscription = 0;
  guint NameWatch = 0;
  // Where a session bus that went is looked for again.
  GFileMonitor* Monitor = nullptr;
  // A connection under way, and whether its path changed meanwhile.
  bool Connecting = false, Again = false;
  TAccessLink Link;
};
TWatch* GWatch = nullptr;

void Connect();

void OnLinkLost() {
  StopAccessBridge();
  if (GWatch) GWatch->Link.Close();
}

void OnLinkReady() {
  if (GWatch && !StartAccessBridge(*GWatch->Host, GWatch->Link)) GWatch->Link.Close();
}

void Decide(GVariant* AProperties) {
  if (!AProperties || !GWatch || !GWatch->Bus) return;
  gboolean LEnabled = FALSE, LReader = FALSE;
  g_variant_lookup(AProperties, "IsEnabled", "b", &LEnabled);
  g_variant_lookup(AProperties, "ScreenReaderEnabled", "b", &LReader);
  if (!LEnabled && !LReader) return;
  // The bridge goes on only over a bus that answers: its own start would wait for one that does not.
  if (!GWatch->Link.Ready() && !GWatch->Link.Opening()) GWatch->Link.Open(GWatch->Bus, OnLinkReady, OnLinkLost);
}

void OnChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* AParameters,
               gpointer) {
  const gchar* LInterface = nullptr;
  GVariant* LChanged = nullptr;
  g_variant_get(AParameters, "(&s@a{sv}as)", &LInterface, &LChanged, nullptr);
  if (LInterface && std::string(LInterface) == "org.a11y.Status") Decide(LChanged);
  if (LChanged) g_variant_unref(LChanged);
}

void OnProperties(GObject* ASource, GAsyncResult* AResult, gpointer) {
  GError* LError = nullptr;
  GVariant* LReply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(ASource), AResult, &LError);
  if (!LReply) {
    g_clear_error(&LError);
    return;
  }
  GVariant* LProperties = nullptr;
  g_variant_get(LReply, "(@a{sv})", &LProperties);
  Decide(LProperties);
  if (LProperties) g_variant_unref(LProperties);
  g_variant_unref(LReply);
}

void OnAppeared(GDBusConnection* ABus, const gchar*, const gchar*, gpointer) {
  if (!GWatch) return;
  // No time limit, as for the link: a stopped launcher answers once it goes on.
  g_dbus_connection_call(ABus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, GWatch->Cancel, OnProperties, nullptr);
}

// The session bus: its watch of the launcher ends, and so does the bridge.
void DropSession() {
  if (GWatch->NameWatch) g_bus_unwatch_name(GWatch->NameWatch);
  GWatch->NameWatch = 0;
  if (GWatch->Bus) {
    if (GWatch->Subscription) g_dbus_connection_signal_unsubscribe(GWatch->Bus, GWatch->Subscription);
    g_signal_handler_disconnect(GWatch->Bus, GWatch->ClosedHandler);
    g_object_unref(GWatch->Bus);
  }
  GWatch->Subscription = 0;
  GWatch->Bus = nullptr;
  GWatch->Link.Close();
  StopAccessBridge();
}

// One connection at a time; a change of the path while one is under way
// asks again should that one fail.
void TryConnect() {
  if (GWatch->Bus) return;
  if (GWatch->Connecting) {
    GWatch->Again = true;
    return;
  }
  GWatch->Connecting = true;
  GWatch->Again = false;
  Connect();
}

std::string SessionPath() { return GWatch->Address.substr(10, GWatch->Address.find(',') - 10); }

// A bus daemon binds its socket (created), listens, then opens its mode
// (attributes changed): a connection on the first may be refused.
void OnMonitor(GFileMonitor*, GFile* AFile, GFile*, GFileMonitorEvent AEvent, gpointer) {
  if (!GWatch || GWatch->Bus ||
      (AEvent != G_FILE_MONITOR_EVENT_CREATED && AEvent != G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED))
    return;
  gchar* LPath = g_file_get_path(AFile);
  const bool LOurs = LPath && SessionPath() == LPath;
  g_free(LPath);
  if (LOurs) TryConnect();
}

// A bus at a path of its own may come back there (a session that restarts
// it); one with a generated address cannot be found again.
// ARecheck: the bus may have come back before its end was heard here (a
// busy machine), so a socket there now is tried once.
void WaitForSession(bool ARecheck) {
  if (GWatch->Address.rfind("unix:path=", 0) != 0) return;
  const std::string LPath = SessionPath();
  if (!GWatch->Monitor) {
    GFile* LFile = g_file_new_for_path(LPath.c_str());
    GFile* LFolder = g_file_get_parent(LFile);
    if (LFolder) GWatch->Monitor = g_file_monitor_directory(LFolder, G_FILE_MONITOR_NONE, nullptr, nullptr);
    if (GWatch->Monitor) g_signal_connect(GWatch->Monitor, "changed", G_CALLBACK(OnMonitor), nullptr);
    if (LFolder) g_object_unref(LFolder);
    g_object_unref(LFile);
  }
  struct stat LStat;
  if (ARecheck && GWatch->Monitor && stat(LPath.c_str(), &LStat) == 0 && S_ISSOCK(LStat.st_mode)) TryConnect();
}

void OnSessionClosed(GDBusConnection*, gboolean, GError*, gpointer) {
  if (!GWatch) return;
  DropSession();
  WaitForSession(true);
}

void OnBus(GObject*, GAsyncResult* AResult, gpointer) {
  GError* LError = nullptr;
  GDBusConnection* LBus = g_dbus_connection_new_for_address_finish(AResult, &LError);
  const bool LCancelled = LError && g_error_matches(LError, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&LError);
  if (GWatch && !LCancelled) GWatch->Connecting = false;
  if (!LBus) {
    if (LCancelled || !GWatch) return;
    if (GWatch->Again)
      TryConnect();
    else
      WaitForSession(false);
    return;
  }
  if (!GWatch || GWatch->Bus) {
    g_object_unref(LBus);
    return;
  }
  GWatch->Bus = LBus;
  g_dbus_connection_set_exit_on_close(LBus, FALSE);
  GWatch->ClosedHandler = g_signal_connect(LBus, "closed", G_CALLBACK(OnSessionClosed), nullptr);
  GWatch->Subscription = g_dbus_connection_signal_subscribe(
      LBus, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus",
      "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, OnChanged, nullptr, nullptr);
  // Asked whenever the bus launcher is there: a launcher started for someone
  // who sets IsEnabled at once may not announce that change, and one started
  // again after the last went is a new accessibility bus. None is started for us.
  GWatch->NameWatch = g_bus_watch_name_on_connection(LBus, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE, OnAppeared,
                                                     nullptr, nullptr, nullptr);
}

void Connect() {
  g_dbus_connection_new_for_address(
      GWatch->Address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, GWatch->Cancel, OnBus, nullptr);
}

// A session bus this process can reach without starting one.
bool HasSessionBus() {
  const char* LAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (LAddress && *LAddress) return true;
  const char* LRuntime = std::getenv("XDG_RUNTIME_DIR");
  if (!LRuntime || !*LRuntime) return false;
  struct stat LStat;
  return stat((std::string(LRuntime) + "/bus").c_str(), &LStat) == 0 && S_ISSOCK(LStat.st_mode);
}
}  // namespace

void WatchAccessibility(TAccessHost& AHost) {
  if (GWatch) return;
  const char* LOptOut = std::getenv("NO_AT_BRIDGE");
  if (LOptOut && std::string(LOptOut) == "1") return;
  if (!HasSessionBus()) return;
  gchar* LAddress = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!LAddress) return;
  TMainContextPoll::Activate();
  if (!TMainContextPoll::Active()) {
    g_free(LAddress);
    return;
  }
  GWatch = new TWatch;
  GWatch->Host = &AHost;
  GWatch->Address = LAddress;
  g_free(LAddress);
  GWatch->Cancel = g_cancellable_new();
  TryConnect();
}

const char* AccessWatchState() {
  if (!GWatch) return "off";
  if (!GWatch->Bus) return "asking";
  return GWatch->Link.Opening() ? "linking" : "idle";
}

void StopAccessibilityWatch() {
  if (!GWatch) return;
  g_cancellable_cancel(GWatch->Cancel);
  DropSession();
  if (GWatch->Monitor) g_object_unref(GWatch->Monitor);
  g_object_unref(GWatch->Cancel);
  delete GWatch;
  GWatch = nullptr;
}
