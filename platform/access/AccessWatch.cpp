// Whether an assistive technology wants the bridge: org.a11y.Status on the
// session bus, asked and watched without blocking.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/access/AccessBridge.h"
#include "platform/backend/MainContextPoll.h"

namespace {
struct TWatch {
  TAccessHost* Host = nullptr;
  GCancellable* Cancel = nullptr;
  GDBusConnection* Bus = nullptr;
  guint Subscription = 0;
  guint NameWatch = 0;
};
TWatch* GWatch = nullptr;

void Decide(GVariant* AProperties) {
  if (!AProperties) return;
  gboolean LEnabled = FALSE, LReader = FALSE;
  g_variant_lookup(AProperties, "IsEnabled", "b", &LEnabled);
  g_variant_lookup(AProperties, "ScreenReaderEnabled", "b", &LReader);
  if ((LEnabled || LReader) && GWatch) StartAccessBridge(*GWatch->Host);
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
  g_dbus_connection_call(ABus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, GWatch->Cancel, OnProperties, nullptr);
}

void OnBus(GObject*, GAsyncResult* AResult, gpointer) {
  GError* LError = nullptr;
  GDBusConnection* LBus = g_bus_get_finish(AResult, &LError);
  if (!LBus) {
    g_clear_error(&LError);
    return;
  }
  if (!GWatch) {
    g_object_unref(LBus);
    return;
  }
  GWatch->Bus = LBus;
  g_dbus_connection_set_exit_on_close(LBus, FALSE);
  GWatch->Subscription = g_dbus_connection_signal_subscribe(
      LBus, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus",
      "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, OnChanged, nullptr, nullptr);
  // Asked whenever the bus launcher is there: a launcher started for someone
  // who sets IsEnabled at once may not announce that change. None is started
  // for us.
  GWatch->NameWatch = g_bus_watch_name_on_connection(LBus, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE, OnAppeared,
                                                     nullptr, nullptr, nullptr);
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
  TMainContextPoll::Activate();
  if (!TMainContextPoll::Active()) return;
  GWatch = new TWatch;
  GWatch->Host = &AHost;
  GWatch->Cancel = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, GWatch->Cancel, OnBus, nullptr);
}

const char* AccessWatchState() { return !GWatch ? "off" : GWatch->Bus ? "idle" : "asking"; }

void StopAccessibilityWatch() {
  if (!GWatch) return;
  g_cancellable_cancel(GWatch->Cancel);
  if (GWatch->NameWatch) g_bus_unwatch_name(GWatch->NameWatch);
  if (GWatch->Bus && GWatch->Subscription) g_dbus_connection_signal_unsubscribe(GWatch->Bus, GWatch->Subscription);
  if (GWatch->Bus) g_object_unref(GWatch->Bus);
  g_object_unref(GWatch->Cancel);
  delete GWatch;
  GWatch = nullptr;
}
