#include "platform/access/AccessLink.h"

#include <memory>

namespace {
// A call in flight: the link it belongs to may close before it ends, and
// then the cancellable it shares says so.
struct TCall {
  TAccessLink* Link;
  GCancellable* Cancel;
  TAccessLink::TKeyDone Done;
};
// What the registry has for a keyboard listener's answer to come back in.
constexpr int KeyCallTimeoutMs = 10000;
}  // namespace

void TAccessLink::Open(GDBusConnection* ASession, std::function<void()> AReady, std::function<void()> ALost) {
  Close();
  FReady = std::move(AReady);
  FLost = std::move(ALost);
  FCancel = g_cancellable_new();
  g_dbus_connection_call(ASession, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                         G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, FCancel, OnAddress, this);
}

void TAccessLink::Close() {
  if (FCancel) {
    g_cancellable_cancel(FCancel);
    g_object_unref(FCancel);
    FCancel = nullptr;
  }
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
  auto* LCall = new TCall{this, FCancel, std::move(ADone)};
  g_object_ref(LCall->Cancel);
  g_dbus_connection_call(FBus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
                         "org.a11y.atspi.DeviceEventController", "NotifyListenersSync", LEvent, G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, KeyCallTimeoutMs, LCall->Cancel, OnKeyDone, LCall);
}

void TAccessLink::OnKeyDone(GObject* ASource, GAsyncResult* AResult, gpointer AData) {
  std::unique_ptr<TCall> LCall(static_cast<TCall*>(AData));
  GError* LError = nullptr;
  GVariant* LReply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(ASource), AResult, &LError);
  const bool LGone = g_cancellable_is_cancelled(LCall->Cancel);
  g_object_unref(LCall->Cancel);
  // A remote error is an answer too: the bus is there.
  const bool LAnswered = LReply || (LError && LError->domain != G_IO_ERROR);
  gboolean LTaken = FALSE;
  if (LReply) {
    g_variant_get(LReply, "(b)", &LTaken);
    g_variant_unref(LReply);
  }
  g_clear_error(&LError);
  if (!LGone && LCall->Done) LCall->Done(LAnswered, LTaken);
}
