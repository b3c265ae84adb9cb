#pragma once
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>

// The program's own connection to the accessibility bus, beside the one
// libatk-bridge makes: it carries keys to the registry without waiting
// (the bridge's own forwarding runs a nested loop for up to half a second a
// key when the bus hangs), and it hears when the bus goes away.
class TAccessLink {
public:
  // A key as the registry's device event controller takes it.
  struct TKey {
    bool Press = true;
    std::uint32_t KeySym = 0;
    std::uint16_t Modifiers = 0;
    std::uint32_t TimeMs = 0;
    std::string Text;
  };
  // AAnswered: the bus answered (false: it did not in time, or is gone);
  // ATaken: a listener took the key.
  using TKeyDone = std::function<void(bool AAnswered, bool ATaken)>;

  ~TAccessLink() { Close(); }
  // Asks the launcher on ASession for the bus and connects; AReady once
  // connected, ALost when the connection ends later. Neither runs after Close.
  void Open(GDBusConnection* ASession, std::function<void()> AReady, std::function<void()> ALost);
  void Close();
  bool Opening() const { return FCancel && !FBus; }
  bool Ready() const { return FBus != nullptr; }
  // ADone runs once, from the main context, unless the link closes first.
  void NotifyKey(const TKey& AKey, TKeyDone ADone);

private:
  static void OnAddress(GObject* ASource, GAsyncResult* AResult, gpointer AData);
  static void OnConnected(GObject* ASource, GAsyncResult* AResult, gpointer AData);
  static void OnClosed(GDBusConnection* ABus, gboolean ARemote, GError* AError, gpointer AData);
  static void OnKeyDone(GObject* ASource, GAsyncResult* AResult, gpointer AData);

  GCancellable* FCancel = nullptr;
  GDBusConnection* FBus = nullptr;
  gulong FClosedHandler = 0;
  std::function<void()> FReady, FLost;
};
