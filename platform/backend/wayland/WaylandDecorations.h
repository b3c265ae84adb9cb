#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct wl_registry;
struct wl_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct org_kde_kwin_server_decoration_manager;
struct org_kde_kwin_server_decoration;

// Our windows draw everything themselves: each toplevel asks the compositor
// for no decorations of its own, through xdg-decoration where it is offered,
// else through the older server-decoration protocol. A compositor that
// frames such a window anyway (sway frames every tiled one) leaves it only
// one frameless state: a maximised window asks to be fullscreen there, and
// so do its children while they are shown (the compositor keeps only one
// fullscreen window, and puts the keyboard there).
class TWaylandDecorations {
public:
  struct TState;
  // Destroys the window's request with it.
  struct TRelease {
    void operator()(TState* AState) const;
  };
  // One window's request; empty where the compositor offers neither. Let
  // go before the toplevel is destroyed.
  using THandle = std::unique_ptr<TState, TRelease>;

  TWaylandDecorations() = default;
  ~TWaylandDecorations() { Close(); }
  TWaylandDecorations(const TWaylandDecorations&) = delete;
  TWaylandDecorations& operator=(const TWaylandDecorations&) = delete;

  // Binds a global that is ours; false for any other.
  bool Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface, std::uint32_t AVersion);
  // Before the toplevel's first commit.
  THandle Decorate(xdg_toplevel* AToplevel, wl_surface* ASurface, bool AMaximized);
  // Whether the window went fullscreen for want of a frameless state.
  static bool Fullscreen(const THandle& AHandle);
  void Close();

private:
  zxdg_decoration_manager_v1* FXdg = nullptr;
  org_kde_kwin_server_decoration_manager* FKde = nullptr;
};
