// Another program's clipboard on a Wayland compositor, as toolkits make it:
// the data device at version 3 (or the compositor's highest below), a
// selection owned from a keyboard focus of its own, then the focus given
// back. It keeps every offer it is made, as those toolkits do.
// Prints "owned" once the compositor offers its selection back, "sent TYPE"
// for each reader served and "cancelled" when its source is taken away
// (then exits 0).
// usage: selection_source TEXT
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

// Offered last, so that the compositor's own copy (of the first type) is
// told apart from this source.
const char* const KMarker = "application/x-quenlo-test-source";
// The order is the order of the offers. OnSend writes the same text whichever of these a reader
// asks for.
const char* const KTypes[] = {"text/plain;charset=utf-8", "text/plain", KMarker};

// The state shared by every callback, passed to each as its user data. It lives in main for the
// whole run; the callbacks fill it while main dispatches, all on one thread.
struct TClient {
  std::string Text;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  wl_seat* Seat = nullptr;
  wl_data_device_manager* Manager = nullptr;
  std::uint32_t ManagerVersion = 0;
  xdg_wm_base* Shell = nullptr;
  wl_keyboard* Keyboard = nullptr;
  wl_data_device* Device = nullptr;
  wl_data_source* Source = nullptr;
  wl_surface* Surface = nullptr;
  xdg_surface* ShellSurface = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  wl_buffer* Buffer = nullptr;
  // Set: the selection was requested, which happens once. Owned: the compositor offered it back.
  // Cancelled: it was replaced or refused. The loops in main wait on the last two.
  bool Set = false, Owned = false, Cancelled = false;
  // The offer being announced, and whether it carries the marker.
  wl_data_offer* Announced = nullptr;
  bool AnnouncedOurs = false;
};

// Runs during the first roundtrip. Everything but the data device manager is bound at version 1,
// which also limits the events that can arrive later.
void OnGlobal(void* AData, wl_registry* ARegistry, std::uint32_t AName, const char* AInterface,
              std::uint32_t AVersion) {
  auto* C = static_cast<TClient*>(AData);
  if (std::strcmp(AInterface, wl_compositor_interface.name) == 0)
    C->Compositor = static_cast<wl_compositor*>(wl_registry_bind(ARegistry, AName, &wl_compositor_interface, 1));
  else if (std::strcmp(AInterface, wl_shm_interface.name) == 0)
    C->Shm = static_cast<wl_shm*>(wl_registry_bind(ARegistry, AName, &wl_shm_interface, 1));
  else if (std::strcmp(AInterface, wl_seat_interface.name) == 0 && !C->Seat)
    C->Seat = static_cast<wl_seat*>(wl_registry_bind(ARegistry, AName, &wl_seat_interface, 1));
  else if (std::strcmp(AInterface, wl_data_device_manager_interface.name) == 0) {
    // Binding above the announced version is a protocol error: a compositor at 2 gives 2, one at 4
    // gives 3.
    C->ManagerVersion = std::min<std::uint32_t>(AVersion, 3);
    C->Manager = static_cast<wl_data_device_manager*>(
        wl_registry_bind(ARegistry, AName, &wl_data_device_manager_interface, C->ManagerVersion));
  } else if (std::strcmp(AInterface, xdg_wm_base_interface.name) == 0)
    C->Shell = static_cast<xdg_wm_base*>(wl_registry_bind(ARegistry, AName, &xdg_wm_base_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// A client that leaves pings unanswered may be treated as hung by the compositor.
void OnPing(void*, xdg_wm_base* AShell, std::uint32_t ASerial) { xdg_wm_base_pong(AShell, ASerial); }

// A reader asked for the text: the compositor hands over the write end of its pipe, which is ours
// to close.
void OnSend(void* AData, wl_data_source*, const char* AType, int32_t AFd) {
  auto* C = static_cast<TClient*>(AData);
  std::size_t LDone = 0;
  // A pipe may take less than was asked, so each pass goes on from where the last write stopped.
  while (LDone < C->Text.size()) {
    const ssize_t L = write(AFd, C->Text.data() + LDone, C->Text.size() - LDone);
    if (L <= 0) break;
    LDone += static_cast<std::size_t>(L);
  }
  // The reader knows the text is complete only by the end of file this causes.
  close(AFd);
  std::printf("sent %s\n", AType);
  std::fflush(stdout);
}
// The flag ends whichever loop in main is running, and with it the program.
void OnCancelled(void* AData, wl_data_source*) {
  static_cast<TClient*>(AData)->Cancelled = true;
  std::printf("cancelled\n");
  std::fflush(stdout);
}
// The empty handlers are needed: libwayland aborts when an event arrives whose listener entry is
// null.
void IgnoreTarget(void*, wl_data_source*, const char*) {}
void IgnoreSourceEvent(void*, wl_data_source*) {}
void IgnoreAction(void*, wl_data_source*, std::uint32_t) {}

// Called once for each type of an offer, after OnDataOffer and before OnSelection names that
// offer.
void OnOfferType(void* AData, wl_data_offer* AOffer, const char* AType) {
  auto* C = static_cast<TClient*>(AData);
  if (AOffer == C->Announced && std::strcmp(AType, KMarker) == 0) C->AnnouncedOurs = true;
}
void IgnoreOfferActions(void*, wl_data_offer*, std::uint32_t) {}

// Introduces a new offer before its types are sent, so the listener has to be attached here or
// they would be missed. Clearing the mark keeps an earlier offer's marker from counting for this
// one.
void OnDataOffer(void* AData, wl_data_device*, wl_data_offer* AOffer) {
  static const wl_data_offer_listener KOfferListener = {OnOfferType, IgnoreOfferActions, IgnoreOfferActions};
  auto* C = static_cast<TClient*>(AData);
  C->Announced = AOffer;
  C->AnnouncedOurs = false;
  wl_data_offer_add_listener(AOffer, &KOfferListener, C);
}
// A null offer means that the clipboard is empty. Ownership is taken as proven only when the offer
// just announced carries the marker and our own request has gone out.
void OnSelection(void* AData, wl_data_device*, wl_data_offer* AOffer) {
  auto* C = static_cast<TClient*>(AData);
  if (C->Set && AOffer && AOffer == C->Announced && C->AnnouncedOurs) C->Owned = true;
}
void IgnoreEnter(void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {}
void IgnoreDevice(void*, wl_data_device*) {}
void IgnoreMotion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}

// The keymap is not used, but its descriptor was passed to this process and would stay open
// otherwise.
void OnKeymap(void*, wl_keyboard*, std::uint32_t, int32_t AFd, std::uint32_t) { close(AFd); }
// A selection needs the serial of an input event, and this focus supplies it. That is why the
// program opens a window at all. Later entries are ignored, so one source serves the whole run.
void OnKeyboardEnter(void* AData, wl_keyboard*, std::uint32_t ASerial, wl_surface* ASurface, wl_array*) {
  static const wl_data_source_listener KSourceListener = {IgnoreTarget,      OnSend,            OnCancelled,
                                                          IgnoreSourceEvent, IgnoreSourceEvent, IgnoreAction};
  auto* C = static_cast<TClient*>(AData);
  if (C->Set || ASurface != C->Surface) return;
  C->Source = wl_data_device_manager_create_data_source(C->Manager);
  wl_data_source_add_listener(C->Source, &KSourceListener, C);
  // The types must be complete before the source is used in the next request.
  for (const char* L : KTypes) wl_data_source_offer(C->Source, L);
  wl_data_device_set_selection(C->Device, C->Source, ASerial);
  C->Set = true;
}
void IgnoreKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void IgnoreKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void IgnoreModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) {}
void IgnoreRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

// xdg-shell allows a buffer only after the first configure is acknowledged. Later configures are
// acknowledged too, but the buffer is made and attached just once.
void OnConfigure(void* AData, xdg_surface* ASurface, std::uint32_t ASerial) {
  auto* C = static_cast<TClient*>(AData);
  xdg_surface_ack_configure(ASurface, ASerial);
  if (C->Buffer) return;
  const int LFd = memfd_create("selection-source", MFD_CLOEXEC);
  // One pixel of 4 bytes, so size and stride are both 4. The new memory reads as zeros, which in
  // ARGB is fully transparent.
  if (LFd < 0 || ftruncate(LFd, 4) != 0) return;
  wl_shm_pool* LPool = wl_shm_create_pool(C->Shm, LFd, 4);
  C->Buffer = wl_shm_pool_create_buffer(LPool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory alive, so both the pool and the descriptor can go now.
  wl_shm_pool_destroy(LPool);
  close(LFd);
  wl_surface_attach(C->Surface, C->Buffer, 0, 0);
  wl_surface_damage(C->Surface, 0, 0, 1, 1);
  // This commit maps the window, so that the compositor can give it the keyboard focus
  // OnKeyboardEnter waits for.
  wl_surface_commit(C->Surface);
}
void IgnoreToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void IgnoreClose(void*, xdg_toplevel*) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: selection_source TEXT\n");
    return 2;
  }
  TClient C;
  C.Text = argv[1];
  wl_display* D = wl_display_connect(nullptr);
  if (!D) {
    std::fprintf(stderr, "selection_source: no compositor\n");
    return 1;
  }
  static const wl_registry_listener KRegistryListener = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(wl_display_get_registry(D), &KRegistryListener, &C);
  // Globals are announced in here; before it returns the pointers checked below are still null.
  wl_display_roundtrip(D);
  if (!C.Compositor || !C.Shm || !C.Seat || !C.Manager || !C.Shell) {
    std::fprintf(stderr, "selection_source: the compositor lacks a global this needs\n");
    return 1;
  }
  static const xdg_wm_base_listener KShellListener = {OnPing};
  xdg_wm_base_add_listener(C.Shell, &KShellListener, &C);
  static const wl_data_device_listener KDeviceListener = {OnDataOffer, IgnoreEnter,  IgnoreDevice,
                                                          IgnoreMotion, IgnoreDevice, OnSelection};
  // The device and keyboard are set up before the window, so that their listeners are in place
  // when focus and offers arrive.
  C.Device = wl_data_device_manager_get_data_device(C.Manager, C.Seat);
  wl_data_device_add_listener(C.Device, &KDeviceListener, &C);
  static const wl_keyboard_listener KKeyboardListener = {OnKeymap,  OnKeyboardEnter, IgnoreKeyboardLeave,
                                                         IgnoreKey, IgnoreModifiers, IgnoreRepeat};
  C.Keyboard = wl_seat_get_keyboard(C.Seat);
  wl_keyboard_add_listener(C.Keyboard, &KKeyboardListener, &C);

  C.Surface = wl_compositor_create_surface(C.Compositor);
  C.ShellSurface = xdg_wm_base_get_xdg_surface(C.Shell, C.Surface);
  static const xdg_surface_listener KSurfaceListener = {OnConfigure};
  xdg_surface_add_listener(C.ShellSurface, &KSurfaceListener, &C);
  C.Toplevel = xdg_surface_get_toplevel(C.ShellSurface);
  // Set by name, since newer protocol headers add members. Those stay null, and version 1 of the
  // shell sends only these two events.
  static const xdg_toplevel_listener KToplevelListener = [] {
    xdg_toplevel_listener L{};
    L.configure = IgnoreToplevelConfigure;
    L.close = IgnoreClose;
    return L;
  }();
  xdg_toplevel_add_listener(C.Toplevel, &KToplevelListener, &C);
  xdg_toplevel_set_title(C.Toplevel, "selection_source");
  // A commit without a buffer: it asks for the first configure, which OnConfigure answers with the
  // pixel.
  wl_surface_commit(C.Surface);

  // Each dispatch blocks for events and runs the callbacks: configure, focus, selection, then the
  // offer coming back.
  while (!C.Owned && !C.Cancelled)
    if (wl_display_dispatch(D) < 0) return 1;
  // The focus goes back to whoever had it.
  xdg_toplevel_destroy(C.Toplevel);
  // The role goes first, then the shell surface, then the surface itself; xdg-shell requires this
  // order.
  xdg_surface_destroy(C.ShellSurface);
  wl_surface_destroy(C.Surface);
  // Waits until the compositor has handled the removal, so that "owned" is printed after the
  // window is gone.
  wl_display_roundtrip(D);
  if (C.Owned) {
    std::printf("owned\n");
    std::fflush(stdout);
  }
  // The source needs no window. Dispatching goes on so that OnSend can serve readers until another
  // selection replaces this one.
  while (!C.Cancelled)
    if (wl_display_dispatch(D) < 0) return 1;
  return 0;
}
