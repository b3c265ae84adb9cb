#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/wayland/WaylandDecorations.h"
#include "platform/backend/wayland/WaylandShm.h"

class TWaylandDisplay;
struct wl_array;
struct wl_callback;
struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;

// The program's windows as xdg-shell toplevels: their configures, the
// usable area that maximised ones are given, the output's or the preferred
// fractional scale, and frame callbacks that pace presenting.
class TWaylandWindows {
public:
  TWaylandWindows(TWaylandDisplay& ADisplay, TWaylandDecorations& ADecorations)
      : FDisplay(ADisplay), FDecorations(ADecorations) {}
  ~TWaylandWindows() { Close(); }
  TWaylandWindows(const TWaylandWindows&) = delete;
  TWaylandWindows& operator=(const TWaylandWindows&) = delete;

  std::function<void(TBackendEvent)> OnEvent;

  // Buffers are drawn at the output's scale, or at the compositor's
  // preferred fraction where it offers one: window sizes, the work area and
  // input reach the layer above in buffer pixels.
  double Scale() const;
  int Scale120() const;
  // A surface-local position (wl_fixed_t) to buffer pixels.
  int ToBuffer(int AFixed) const;
  TRect WorkArea() const;

  TWindowId Create(const TWindowParams& AParams);
  // False when there is no such window.
  bool Destroy(TWindowId AWindow);
  bool SetVisible(TWindowId AWindow, bool AVisible);
  void SetBounds(TWindowId AWindow, const TRect& ABounds);
  void SetCaption(TWindowId AWindow, const std::string& ACaption);
  TWindowSurface Lock(TWindowId AWindow);
  void Present(TWindowId AWindow, const std::vector<TRect>& ARects);
  bool RequestFrame(TWindowId AWindow);
  TWindowId OfSurface(wl_surface* ASurface) const;
  void Close();

private:
  struct TWindow {
    TWindowId Id = 0;
    TWaylandWindows* Owner = nullptr;
    TWindowParams Params;
    wl_surface* Surface = nullptr;
    xdg_surface* XdgSurface = nullptr;
    xdg_toplevel* Toplevel = nullptr;
    wp_viewport* Viewport = nullptr;  // fractional scaling only
    wp_fractional_scale_v1* FractionalScale = nullptr;
    wl_callback* Frame = nullptr;
    TWaylandDecorations::THandle Decoration;
    bool WantFrame = false;  // the layer above waits for FrameReady
    bool Maximized = false;
    bool FreeSize = false;               // floating: the compositor leaves the size to us
    bool FullscreenAboveParent = false;  // shown fullscreen in place of its fullscreen parent
    bool Configured = false;
    int Width = 0, Height = 0;                // the size the layer above knows
    int PendingWidth = 0, PendingHeight = 0;  // from the last toplevel configure
    // Fractional scaling: the surface's size for the compositor, which the
    // buffer's follows at every scale.
    int LogicalWidth = 0, LogicalHeight = 0;
    int PendingLogicalWidth = 0, PendingLogicalHeight = 0;
    TWaylandBuffers Buffers;
  };

  static void OnXdgSurfaceConfigure(void* AData, xdg_surface* ASurface, std::uint32_t ASerial);
  static void OnToplevelConfigure(void* AData, xdg_toplevel*, int32_t AWidth, int32_t AHeight, wl_array* AStates);
  static void OnToplevelClose(void* AData, xdg_toplevel*);
  static void OnFrameDone(void* AData, wl_callback* ACallback, std::uint32_t);
  static void OnPreferredScale(void* AData, wp_fractional_scale_v1*, std::uint32_t AScale);

  bool Fractional() const;
  TWindow* Find(TWindowId AWindow);
  void Show(TWindow& W);
  void Hide(TWindow& W);
  // The window's buffers no longer fit: let them go and tell the layer above.
  void Resized(TWindow& W);
  void Commit(TWindow& W);
  void SetLogicalSize(TWindow& W, int ALogicalWidth, int ALogicalHeight);
  void FitFreeWindows();
  void SetFraction(int AScale120);
  void Push(TEventKind AKind, TWindowId AWindow);
  // A scaled buffer's sides must be whole multiples of the scale.
  int WholeBuffer(int ASize) const;

  TWaylandDisplay& FDisplay;
  TWaylandDecorations& FDecorations;
  std::map<TWindowId, TWindow> FWindows;
  TWindowId FNextId = 1;
  int FFraction = 0;                    // the last preferred scale in 120ths; 0 until one comes
  int FWorkWidth = 0, FWorkHeight = 0;  // the size maximised windows were given
};
