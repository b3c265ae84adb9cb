#include "platform/access/AccessLink.h"

#include <map>

namespace {
// The calls in flight by number: one that ends after its link closed finds
// nothing here (and a call the loop never finishes, at exit, leaves nothing).
std::map<unsigned, std::pair<const TAccessLink*, TAccessLink::TKeyDone>> GCalls;
unsigned GNextCall = 1;
// What the registry has for a keyboard listener's answer to come back in.
constexpr int KeyCallTimeoutMs = 10000;
}  // namespace

void TAccessLink::Open(GDBusConnection* ASession, std::function<void()> AReady, std::function<void()> ALost) {
  Close();
  FReady = std::move(AReady);
  FLost = std::move(ALost);
  FCancel = g_cancellable_new();
  // No time limit: a launcher that is stopped answers once it goes on (given
  // up, nothing would ask it again), and the bus answers for one that ends.
  g_dbus_connection_call(ASession, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                         G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, FCancel, OnAddress, this);
}

void TAccessLink::Close() {
  if (FCancel) {
    g_cancellable_cancel(FCancel);
    g_object_unref(FCancel);
    FCancel = nullptr;
  }
  std::erase_if(GCalls, [this](const auto& L) { return L.second.first == this; });
  if (FBus) {
    g_signal_handler_disconnect(FBus, FClosedHandler);
    g_dbus_connection_close(FBus, nullptr, nullptr, nullptr);
    g_object_unref(FBus);
    FBus = nullptr;
  }
  FReady = nullptr;
  FLost = nullptr;
}

void TAccessLink::OnAddress(GObject* ASource, GAsyncResult* AResult, gpointer AData) {
  GError* LError = nullptr;
  GVariant* LReply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(ASource), AResult, &LError);
  const bool LCancelled = LError && g_error_matches(LError, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&LError);
  if (LCancelled) return;
  auto* Self = static_cast<TAccessLink*>(AData);
  if (!LReply) {
    if (Self->FLost) Self->FLost();
    return;
  }
  const gchar* LAddress = nullptr;
  g_variant_get(LReply, "(&s)", &LAddress);
  g_dbus_connection_new_for_address(
      LAddress,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, Self->FCancel, OnConnected, Self);
  g_variant_unref(LReply);
}

void TAccessLink::OnConnected(GObject*, GAsyncResult* AResult, gpointer AData) {
  GError* LError = nullptr;
  GDBusConnection* LBus = g_dbus_connection_new_for_address_finish(AResult, &LError);
  const bool LCancelled = LError && g_error_matches(LError, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&LError);
  if (LCancelled) {
    if (LBus) g_object_unref(LBus);
    return;
  }
  auto* Self = static_cast<TAccessLink*>(AData);
  if (!LBus) {
    if (Self->FLost) Self->FLost();
    return;
  }
  Self->FBus = LBus;
  g_dbus_connection_set_exit_on_close(LBus, FALSE);
  Self->FClosedHandler = g_signal_connect(LBus, "closed", G_CALLBACK(OnClosed), Self);
  if (Self->FReady) Self->FReady();
}

void TAccessLink::OnClosed(GDBusConnection*, gboolean, GError*, gpointer AData) {
  auto* Self = static_cast<TAccessLink*>(AData);
  std::function<void()> LLost = Self->FLost;
  Self->Close();
  if (LLost) LLost();
}

void TAccessLink::NotifyKey(const TKey& AKey, TKeyDone ADone) {
  if (!FBus) return;
  // A printable character is text to the registry's listeners.
  const gunichar LFirst = AKey.Text.empty() ? 0 : g_utf8_get_char_validated(AKey.Text.c_str(), -1);
  const gboolean LIsText = LFirst > 0 && LFirst != gunichar(-1) && LFirst != gunichar(-2) && g_unichar_isprint(LFirst);
  GVariant* LEvent =
      g_variant_new("((uinnisb))", AKey.Press ? 0u : 1u, gint32(AKey.KeySym), gint16(0), gint16(AKey.Modifiers),
                    gint32(AKey.TimeMs), AKey.Text.c_str(), LIsText);
  const unsigned LId = GNextCall++;
  GCalls[LId] = {this, std::move(ADone)};
  g_dbus_connection_call(FBus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
                         "org.a11y.atspi.DeviceEventController", "NotifyListenersSync", LEvent, G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, KeyCallTimeoutMs, FCancel, OnKeyDone, GUINT_TO_POINTER(LId));
}

void TAccessLink::OnKeyDone(GObject* ASource, GAsyncResult* AResult, gpointer AData) {
  const unsigned LId = GPOINTER_TO_UINT(AData);
  GError* LError = nullptr;
  GVariant* LReply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(ASource), AResult, &LError);
  TKeyDone LDone;
  if (auto It = GCalls.find(LId); It != GCalls.end()) {
    LDone = std::move(It->second.second);
    GCalls.erase(It);
  }
  // A remote error is an answer too: the bus is there.
  const bool LAnswered = LReply || (LError && LError->domain != G_IO_ERROR);
  gboolean LTaken = FALSE;
  if (LReply) {
    g_variant_get(LReply, "(b)", &LTaken);
    g_variant_unref(LReply);
  }
  g_clear_error(&LError);
  if (LDone) LDone(LAnswered, LTaken);
}
