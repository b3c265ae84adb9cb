#include "platform/backend/wayland/WaylandWindows.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/backend/wayland/WaylandDisplay.h"
#include "platform/backend/wayland/WaylandScale.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

bool TWaylandWindows::Fractional() const { return FDisplay.Viewporter() != nullptr; }

int TWaylandWindows::Scale120() const {
  return Fractional() && FFraction > 0 ? FFraction : FDisplay.OutputScale() * FractionalScaleBase;
}

double TWaylandWindows::Scale() const { return double(Scale120()) / FractionalScaleBase; }

int TWaylandWindows::ToBuffer(int AFixed) const {
  return FractionalDevicePosition(wl_fixed_to_double(AFixed), Scale120());
}

int TWaylandWindows::WholeBuffer(int ASize) const {
  const int LScale = FDisplay.OutputScale();
  return (std::max(1, ASize) + LScale - 1) / LScale * LScale;
}

TWaylandWindows::TWindow* TWaylandWindows::Find(TWindowId AWindow) {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

TWindowId TWaylandWindows::OfSurface(wl_surface* ASurface) const {
  if (!ASurface) return 0;
  for (const auto& [LId, W] : FWindows)
    if (W.Surface == ASurface) return LId;
  return 0;
}

void TWaylandWindows::Push(TEventKind AKind, TWindowId AWindow) {
  TBackendEvent E;
  E.Kind = AKind;
  E.Window = AWindow;
  OnEvent(E);
}

void TWaylandWindows::Close() {
  for (auto& [LId, W] : FWindows) Hide(W);
  FWindows.clear();
}

TRect TWaylandWindows::WorkArea() const {
  const int LOutputWidth = FDisplay.OutputWidth(), LOutputHeight = FDisplay.OutputHeight();
  if (Fractional()) {
    auto LDevice = [this](int AWidth, int AHeight) {
      return TRect::Bounds(0, 0, FractionalBufferSide(AWidth, Scale120()), FractionalBufferSide(AHeight, Scale120()));
    };
    if (FWorkWidth > 0 && FWorkHeight > 0) return LDevice(FWorkWidth, FWorkHeight);
    if (LOutputWidth > 0 && LOutputHeight > 0) return TRect::Bounds(0, 0, LOutputWidth, LOutputHeight);
    return LDevice(1024, 768);
  }
  const int LScale = FDisplay.OutputScale();
  if (FWorkWidth > 0 && FWorkHeight > 0) return TRect::Bounds(0, 0, FWorkWidth * LScale, FWorkHeight * LScale);
  if (LOutputWidth > 0 && LOutputHeight > 0) return TRect::Bounds(0, 0, LOutputWidth, LOutputHeight);
  return TRect::Bounds(0, 0, 1024 * LScale, 768 * LScale);
}

TWindowId TWaylandWindows::Create(const TWindowParams& AParams) {
  const TWindowId LId = FNextId++;
  TWindow& W = FWindows[LId];
  W.Id = LId;
  W.Owner = this;
  W.Params = AParams;
  if (Fractional()) {
    SetLogicalSize(W, FractionalLogicalSide(AParams.Bounds.Width(), Scale120()),
                   FractionalLogicalSide(AParams.Bounds.Height(), Scale120()));
  } else {
    W.Width = WholeBuffer(AParams.Bounds.Width());
    W.Height = WholeBuffer(AParams.Bounds.Height());
  }
  // A window the size of the usable area is a maximised one.
  const TRect LArea = WorkArea();
  W.Maximized = W.Width >= LArea.Width() && W.Height >= LArea.Height();
  return LId;
}

void TWaylandWindows::SetLogicalSize(TWindow& W, int ALogicalWidth, int ALogicalHeight) {
  W.LogicalWidth = ALogicalWidth;
  W.LogicalHeight = ALogicalHeight;
  W.Width = FractionalBufferSide(ALogicalWidth, Scale120());
  W.Height = FractionalBufferSide(ALogicalHeight, Scale120());
}

// One scale for the layer above: the latest any surface preferred. Every
// window keeps its logical size and repaints at the new one.
void TWaylandWindows::SetFraction(int AScale120) {
  if (AScale120 <= 0) return;
  const int LOld = Scale120();
  FFraction = AScale120;
  if (Scale120() == LOld) return;
  for (auto& [LId, W] : FWindows) {
    const int LWidth = W.Width, LHeight = W.Height;
    SetLogicalSize(W, W.LogicalWidth, W.LogicalHeight);
    if (W.Width != LWidth || W.Height != LHeight) Resized(W);
    if (W.Configured) Push(TEventKind::WindowExposed, W.Id);
  }
}

void TWaylandWindows::OnPreferredScale(void* AData, wp_fractional_scale_v1*, std::uint32_t AScale) {
  auto& W = *static_cast<TWindow*>(AData);
  W.Owner->SetFraction(static_cast<int>(std::min<std::uint32_t>(AScale, 16 * FractionalScaleBase)));  // past any screen
}

bool TWaylandWindows::Destroy(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W) return false;
  // Children lose their parent first, as the protocol asks.
  for (auto& [LId, C] : FWindows)
    if (C.Params.Owner == AWindow) {
      C.Params.Owner = 0;
      if (C.Toplevel) xdg_toplevel_set_parent(C.Toplevel, nullptr);
    }
  Hide(*W);
  FWindows.erase(AWindow);
  return true;
}

void TWaylandWindows::Show(TWindow& W) {
  static const xdg_surface_listener KXdgSurfaceListener = {OnXdgSurfaceConfigure};
  static const xdg_toplevel_listener KToplevelListener = [] {
    xdg_toplevel_listener L{};
    L.configure = OnToplevelConfigure;
    L.close = OnToplevelClose;
    return L;
  }();
  if (W.Toplevel) return;
  W.Surface = wl_compositor_create_surface(FDisplay.Compositor());
  // A form paints every pixel of its window: the compositor need draw nothing
  // beneath it (the parent a maximised child covers), nor blend it.
  wl_region* LOpaque = wl_compositor_create_region(FDisplay.Compositor());
  wl_region_add(LOpaque, 0, 0, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max());
  wl_surface_set_opaque_region(W.Surface, LOpaque);
  wl_region_destroy(LOpaque);
  if (Fractional()) {
    static const wp_fractional_scale_v1_listener KFractionalListener = {OnPreferredScale};
    W.Viewport = wp_viewporter_get_viewport(FDisplay.Viewporter(), W.Surface);
    W.FractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(FDisplay.FractionalManager(), W.Surface);
    wp_fractional_scale_v1_add_listener(W.FractionalScale, &KFractionalListener, &W);
  }
  W.XdgSurface = xdg_wm_base_get_xdg_surface(FDisplay.WmBase(), W.Surface);
  xdg_surface_add_listener(W.XdgSurface, &KXdgSurfaceListener, &W);
  W.Toplevel = xdg_surface_get_toplevel(W.XdgSurface);
  xdg_toplevel_add_listener(W.Toplevel, &KToplevelListener, &W);
  xdg_toplevel_set_title(W.Toplevel, W.Params.Caption.c_str());
  if (!W.Params.AppId.empty()) xdg_toplevel_set_app_id(W.Toplevel, W.Params.AppId.c_str());
  if (TWindow* P = Find(W.Params.Owner); P && P->Toplevel) xdg_toplevel_set_parent(W.Toplevel, P->Toplevel);
  if (W.Maximized) xdg_toplevel_set_maximized(W.Toplevel);
  TWindow* LParent = Find(W.Params.Owner);
  W.Decoration = FDecorations.Decorate(W.Toplevel, W.Surface, W.Maximized && !LParent);
  W.FullscreenAboveParent = W.Maximized && LParent && TWaylandDecorations::Fullscreen(LParent->Decoration);
  if (W.FullscreenAboveParent) xdg_toplevel_set_fullscreen(W.Toplevel, nullptr);
  W.Configured = false;
  wl_surface_commit(W.Surface);  // no buffer yet: asks for the first configure
  FDisplay.Flush();
}

void TWaylandWindows::Hide(TWindow& W) {
  if (W.Frame) wl_callback_destroy(std::exchange(W.Frame, nullptr));
  for (auto& [LId, C] : FWindows)
    if (C.Params.Owner == W.Id && C.Toplevel) xdg_toplevel_set_parent(C.Toplevel, nullptr);
  // The parent takes the fullscreen back before the child goes, so that it is never seen framed.
  if (TWindow* P = Find(W.Params.Owner); W.FullscreenAboveParent && P && P->Toplevel)
    xdg_toplevel_set_fullscreen(P->Toplevel, nullptr);
  W.FullscreenAboveParent = false;
  W.Decoration.reset();
  if (W.Toplevel) xdg_toplevel_destroy(std::exchange(W.Toplevel, nullptr));
  if (W.XdgSurface) xdg_surface_destroy(std::exchange(W.XdgSurface, nullptr));
  if (W.FractionalScale) wp_fractional_scale_v1_destroy(std::exchange(W.FractionalScale, nullptr));
  if (W.Viewport) wp_viewport_destroy(std::exchange(W.Viewport, nullptr));
  // A hidden window gives its surface up, so that the compositor hands the
  // keyboard on to the window beneath.
  if (W.Surface) wl_surface_destroy(std::exchange(W.Surface, nullptr));
  W.Configured = false;
  W.Buffers.Release();
}

bool TWaylandWindows::SetVisible(TWindowId AWindow, bool AVisible) {
  TWindow* W = Find(AWindow);
  if (!W) return false;
  if (AVisible)
    Show(*W);
  else
    Hide(*W);
  return true;
}

void TWaylandWindows::SetBounds(TWindowId AWindow, const TRect& ABounds) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  // Where a toplevel goes is the compositor's choice; its size is ours
  // unless the compositor gave it one.
  if (Fractional()) {
    const int LLogicalWidth = FractionalLogicalSide(ABounds.Width(), Scale120());
    const int LLogicalHeight = FractionalLogicalSide(ABounds.Height(), Scale120());
    if (LLogicalWidth == W->LogicalWidth && LLogicalHeight == W->LogicalHeight) return;
    SetLogicalSize(*W, LLogicalWidth, LLogicalHeight);
    if (W->Buffers.Painting() || W->Buffers.Shown()) W->Buffers.Release();
    return;
  }
  const int LWidth = WholeBuffer(ABounds.Width()), LHeight = WholeBuffer(ABounds.Height());
  if (LWidth == W->Width && LHeight == W->Height) return;
  W->Width = LWidth;
  W->Height = LHeight;
  if (W->Buffers.Painting() || W->Buffers.Shown()) W->Buffers.Release();
}

void TWaylandWindows::SetCaption(TWindowId AWindow, const std::string& ACaption) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  W->Params.Caption = ACaption;
  if (W->Toplevel) {
    xdg_toplevel_set_title(W->Toplevel, ACaption.c_str());
    FDisplay.Flush();
  }
}

TWindowSurface TWaylandWindows::Lock(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W || !W->Toplevel) return {};
  if (W->Buffers.Painting()) return W->Buffers.Back();
  int LPick;
  bool LNew;
  while ((LPick = W->Buffers.Pick(LNew)) == TWaylandBuffers::None) {
    // Both held: wait for the compositor to let one go.
    if (!FDisplay.DispatchBlocking()) return {};
    W = Find(AWindow);
    if (!W || !W->Toplevel) return {};
  }
  return W->Buffers.Take(LPick, LNew, FDisplay.Shm(), W->Width, W->Height);
}

void TWaylandWindows::Present(TWindowId AWindow, const std::vector<TRect>& ARects) {
  TWindow* W = Find(AWindow);
  if (!W || !W->Buffers.Painting()) return;
  W->Buffers.AddDamage(ARects);
  // Nothing goes faster than the compositor shows: a pending frame keeps
  // the buffer open and the damage adds up until it is done.
  if (W->Configured && !W->Frame) Commit(*W);
}

void TWaylandWindows::Commit(TWindow& W) {
  static const wl_callback_listener KFrameListener = {OnFrameDone};
  if (!W.Buffers.Painting() || W.Buffers.Damage().empty()) return;
  wl_surface_attach(W.Surface, W.Buffers.BackHandle(), 0, 0);
  // The buffer's pixels are the device's either way: a fraction is said by
  // the viewport's logical size instead of a buffer scale.
  if (W.Viewport)
    wp_viewport_set_destination(W.Viewport, W.LogicalWidth, W.LogicalHeight);
  else
    wl_surface_set_buffer_scale(W.Surface, FDisplay.OutputScale());
  for (const TRect& R : W.Buffers.Damage())
    wl_surface_damage_buffer(W.Surface, R.Left, R.Top, R.Width(), R.Height());
  W.Frame = wl_surface_frame(W.Surface);
  wl_callback_add_listener(W.Frame, &KFrameListener, &W);
  wl_surface_commit(W.Surface);
  W.Buffers.Committed();
  FDisplay.Flush();
}

void TWaylandWindows::OnXdgSurfaceConfigure(void* AData, xdg_surface* ASurface, std::uint32_t ASerial) {
  auto& W = *static_cast<TWindow*>(AData);
  TWaylandWindows* Self = W.Owner;
  xdg_surface_ack_configure(ASurface, ASerial);
  const bool LFirst = !W.Configured;
  W.Configured = true;
  bool LResize;
  if (Self->Fractional()) {
    LResize = W.PendingLogicalWidth > 0 && W.PendingLogicalHeight > 0 &&
              (W.PendingLogicalWidth != W.LogicalWidth || W.PendingLogicalHeight != W.LogicalHeight);
    if (LResize) Self->SetLogicalSize(W, W.PendingLogicalWidth, W.PendingLogicalHeight);
  } else {
    LResize = W.PendingWidth > 0 && W.PendingHeight > 0 && (W.PendingWidth != W.Width || W.PendingHeight != W.Height);
    if (LResize) {
      W.Width = W.PendingWidth;
      W.Height = W.PendingHeight;
    }
  }
  if (LResize) {
    // The layer above hears of the new size, repaints, and the buffers follow.
    Self->Resized(W);
    return;
  }
  if (W.Buffers.Painting() && !W.Frame) {
    Self->Commit(W);
  } else if (LFirst) {
    Self->Push(TEventKind::WindowExposed, W.Id);
  } else if (W.Buffers.Shown()) {
    // Nothing to show anew, but the ack counts only from a commit, which some
    // compositors wait for before they go on.
    wl_surface_commit(W.Surface);
    Self->FDisplay.Flush();
  }
}

void TWaylandWindows::OnToplevelConfigure(void* AData, xdg_toplevel*, int32_t AWidth, int32_t AHeight,
                                          wl_array* AStates) {
  auto& W = *static_cast<TWindow*>(AData);
  bool LMaximized = false;
  unsigned LTiled = 0;
  for (auto* S = static_cast<std::uint32_t*>(AStates->data);
       reinterpret_cast<char*>(S) < static_cast<char*>(AStates->data) + AStates->size; ++S) {
    if (*S == XDG_TOPLEVEL_STATE_MAXIMIZED || *S == XDG_TOPLEVEL_STATE_FULLSCREEN) LMaximized = true;
    if (*S >= XDG_TOPLEVEL_STATE_TILED_LEFT && *S <= XDG_TOPLEVEL_STATE_TILED_BOTTOM)
      LTiled |= 1u << (*S - XDG_TOPLEVEL_STATE_TILED_LEFT);
  }
  // A window tiled on every side fills what a tiling compositor gives it.
  if (LTiled == 15) LMaximized = true;
  TWaylandWindows* Self = W.Owner;
  const int LScale = Self->FDisplay.OutputScale();
  // Floating, a maximised window takes the usable area itself: the size of
  // a window in no constrained state is only a suggestion.
  W.FreeSize = !LMaximized && LTiled == 0;
  if (W.FreeSize && W.Maximized && Self->FWorkWidth > 0 && Self->FWorkHeight > 0) {
    AWidth = Self->FWorkWidth;
    AHeight = Self->FWorkHeight;
  }
  W.PendingWidth = AWidth * LScale;
  W.PendingHeight = AHeight * LScale;
  W.PendingLogicalWidth = AWidth;
  W.PendingLogicalHeight = AHeight;
  if (LMaximized && AWidth > 0 && AHeight > 0 && (AWidth != Self->FWorkWidth || AHeight != Self->FWorkHeight)) {
    Self->FWorkWidth = AWidth;
    Self->FWorkHeight = AHeight;
    Self->FitFreeWindows();
  }
}

// Floating windows hear of no change of the usable area: the maximised ones
// follow it themselves.
void TWaylandWindows::FitFreeWindows() {
  const int LScale = FDisplay.OutputScale();
  for (auto& [LId, W] : FWindows) {
    if (!W.Toplevel || !W.Configured || !W.FreeSize || !W.Maximized) continue;
    const int LWidth = W.Width, LHeight = W.Height;
    if (Fractional())
      SetLogicalSize(W, FWorkWidth, FWorkHeight);
    else {
      W.Width = FWorkWidth * LScale;
      W.Height = FWorkHeight * LScale;
    }
    if (W.Width != LWidth || W.Height != LHeight) Resized(W);
  }
}

void TWaylandWindows::Resized(TWindow& W) {
  W.Buffers.Release();
  TBackendEvent E;
  E.Kind = TEventKind::WindowResized;
  E.Window = W.Id;
  E.Width = W.Width;
  E.Height = W.Height;
  OnEvent(E);
}

void TWaylandWindows::OnToplevelClose(void* AData, xdg_toplevel*) {
  auto& W = *static_cast<TWindow*>(AData);
  W.Owner->Push(TEventKind::WindowClose, W.Id);
}

void TWaylandWindows::OnFrameDone(void* AData, wl_callback* ACallback, std::uint32_t) {
  auto& W = *static_cast<TWindow*>(AData);
  wl_callback_destroy(ACallback);
  W.Frame = nullptr;
  if (W.Buffers.Painting() && !W.Buffers.Damage().empty()) W.Owner->Commit(W);
  if (std::exchange(W.WantFrame, false)) W.Owner->Push(TEventKind::FrameReady, W.Id);
}

bool TWaylandWindows::RequestFrame(TWindowId AWindow) {
  static const wl_callback_listener KFrameListener = {OnFrameDone};
  TWindow* W = Find(AWindow);
  if (!W || !W->Toplevel || !W->Configured || !W->Buffers.Shown()) return false;
  W->WantFrame = true;
  // Nothing new was shown: an empty commit asks for the callback alone.
  if (!W->Frame) {
    W->Frame = wl_surface_frame(W->Surface);
    wl_callback_add_listener(W->Frame, &KFrameListener, W);
    wl_surface_commit(W->Surface);
    FDisplay.Flush();
  }
  return true;
}
