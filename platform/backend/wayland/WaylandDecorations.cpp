/*
 * Asks the compositor to leave window frames to the program, through xdg-decoration where it is
 * offered and KDE's protocol otherwise. Bind collects the managers, and Decorate then makes one
 * state per window, which hears the compositor's answer. If the answer is a frame drawn by the
 * compositor and the window was made maximised, the window is switched to fullscreen, where
 * compositors normally draw none.
 */
#include "platform/backend/wayland/WaylandDecorations.h"

#include <wayland-client.h>

#include <utility>

#include "server-decoration-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

bool TWaylandDecorations::Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface,
                               std::uint32_t) {
  if (AInterface == zxdg_decoration_manager_v1_interface.name) {
    if (!FXdg)
      FXdg = static_cast<zxdg_decoration_manager_v1*>(
          wl_registry_bind(ARegistry, AName, &zxdg_decoration_manager_v1_interface, 1));
    return true;
  }
  if (AInterface == org_kde_kwin_server_decoration_manager_interface.name) {
    if (!FKde)
      FKde = static_cast<org_kde_kwin_server_decoration_manager*>(
          wl_registry_bind(ARegistry, AName, &org_kde_kwin_server_decoration_manager_interface, 1));
    return true;
  }
  return false;
}

// The listener's data, so it stays at one heap address until TRelease has destroyed the protocol
// object.
struct TWaylandDecorations::TState {
  zxdg_toplevel_decoration_v1* Xdg = nullptr;
  org_kde_kwin_server_decoration* Kde = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  // As given to Decorate; it is not updated afterwards.
  bool Maximized = false;
  bool Fullscreen = false;

  void Framed() {
    // The flag makes this a single request, however often the compositor repeats its mode.
    if (!Maximized || Fullscreen) return;
    Fullscreen = true;
    // The null output leaves the choice of screen to the compositor.
    xdg_toplevel_set_fullscreen(Toplevel, nullptr);
  }
  static void OnXdgMode(void* AData, zxdg_toplevel_decoration_v1*, std::uint32_t AMode) {
    if (AMode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE) static_cast<TState*>(AData)->Framed();
  }
  static void OnKdeMode(void* AData, org_kde_kwin_server_decoration*, std::uint32_t AMode) {
    if (AMode == ORG_KDE_KWIN_SERVER_DECORATION_MANAGER_MODE_SERVER) static_cast<TState*>(AData)->Framed();
  }
};

TWaylandDecorations::THandle TWaylandDecorations::Decorate(xdg_toplevel* AToplevel, wl_surface* ASurface,
                                                           bool AMaximized) {
  static const zxdg_toplevel_decoration_v1_listener KXdgListener = {TState::OnXdgMode};
  static const org_kde_kwin_server_decoration_listener KKdeListener = {TState::OnKdeMode};
  // A null handle is a valid result, for which Fullscreen answers false.
  if (!FXdg && !FKde) return nullptr;
  THandle L(new TState);
  L->Toplevel = AToplevel;
  L->Maximized = AMaximized;
  // One protocol per window, even with both managers bound.
  if (FXdg) {
    L->Xdg = zxdg_decoration_manager_v1_get_toplevel_decoration(FXdg, AToplevel);
    zxdg_toplevel_decoration_v1_add_listener(L->Xdg, &KXdgListener, L.get());
    zxdg_toplevel_decoration_v1_set_mode(L->Xdg, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
  } else {
    L->Kde = org_kde_kwin_server_decoration_manager_create(FKde, ASurface);
    org_kde_kwin_server_decoration_add_listener(L->Kde, &KKdeListener, L.get());
    org_kde_kwin_server_decoration_request_mode(L->Kde, ORG_KDE_KWIN_SERVER_DECORATION_MANAGER_MODE_CLIENT);
  }
  return L;
}

bool TWaylandDecorations::Fullscreen(const THandle& AHandle) { return AHandle && AHandle->Fullscreen; }

void TWaylandDecorations::TRelease::operator()(TState* AState) const {
  // The protocol object goes first, so that no event can reach a freed state. The xdg one must
  // also go before its toplevel.
  if (AState->Xdg) zxdg_toplevel_decoration_v1_destroy(AState->Xdg);
  if (AState->Kde) org_kde_kwin_server_decoration_release(AState->Kde);
  delete AState;
}

// Lets go of the managers alone; the windows' handles are released by their owners.
void TWaylandDecorations::Close() {
  if (FXdg) zxdg_decoration_manager_v1_destroy(std::exchange(FXdg, nullptr));
  if (FKde) org_kde_kwin_server_decoration_manager_destroy(std::exchange(FKde, nullptr));
}
