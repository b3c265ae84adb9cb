#include "platform/backend/wayland/WaylandBackend.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <string>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/backend/QuitSignals.h"
#include "platform/backend/wayland/WaylandStart.h"
#include "platform/backend/wayland/WaylandClipboard.h"
#include "platform/backend/wayland/WaylandDecorations.h"
#include "platform/backend/wayland/WaylandScale.h"
#include "platform/backend/wayland/WaylandScroll.h"
#include "platform/backend/XkbKeyMap.h"
#include "platform/backend/MainContextPoll.h"
#include "platform/core/Exception.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

std::uint64_t MonotonicMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::uint64_t>(T.tv_sec) * 1000 + static_cast<std::uint64_t>(T.tv_nsec) / 1000000;
}

constexpr std::size_t MaxStaleRects = 16;
// As long as X11 waits for its server.
constexpr int ConnectTimeoutMs = 5000;

// One wl_shm buffer over its own memory file.
struct TShmBuffer {
  wl_buffer* Handle = nullptr;
  std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  int Width = 0, Height = 0, Stride = 0;
  bool Busy = false;  // the compositor holds it
  // What other buffers presented since this one was last shown.
  std::vector<TRect> Stale;

  void Destroy() {
    if (Handle) wl_buffer_destroy(Handle);
    if (Data) munmap(Data, Size);
    *this = TShmBuffer{};
  }
};

void OnBufferRelease(void* AData, wl_buffer*) { static_cast<TShmBuffer*>(AData)->Busy = false; }
const wl_buffer_listener KBufferListener = {OnBufferRelease};

class TWaylandBackend : public TBackend {
public:
  TWaylandBackend();
  ~TWaylandBackend() override;
  TWaylandBackend(const TWaylandBackend&) = delete;
  TWaylandBackend& operator=(const TWaylandBackend&) = delete;

  const char* Name() const override { return "wayland"; }
  TRect WorkArea() override;
  TWindowId CreateWindow(const TWindowParams& AParams) override;
  void DestroyWindow(TWindowId AWindow) override;
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override;
  void RaiseWindow(TWindowId AWindow) override { (void)AWindow; }  // the compositor decides
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override;
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override;
  TWindowSurface LockSurface(TWindowId AWindow) override;
  void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) override;
  bool RequestFrame(TWindowId AWindow) override;
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override;
  bool RunsMainContext() override { return true; }
  bool ConnectionLost() const override { return FFailed; }
  std::uint64_t NowMs() override { return MonotonicMs(); }
  void SetClipboardText(const std::string& AText, bool APrimary) override;

  // Buffers are drawn at the output's scale, or at the compositor's
  // preferred fraction where it offers one: window sizes, the work area and
  // input reach the layer above in buffer pixels.
  double Scale() override { return double(Scale120()) / FractionalScaleBase; }
  int Scale120() const { return FFractional && FFraction > 0 ? FFraction : FScale * FractionalScaleBase; }
  int ToBuffer(wl_fixed_t AValue) const { return FractionalDevicePosition(wl_fixed_to_double(AValue), Scale120()); }
  // A scaled buffer's sides must be whole multiples of the scale.
  int WholeBuffer(int ASize) const { return (std::max(1, ASize) + FScale - 1) / FScale * FScale; }

private:
  struct TWindow {
    TWindowId Id = 0;
    TWaylandBackend* Owner = nullptr;
    TWindowParams Params;
    wl_surface* Surface = nullptr;
    xdg_surface* XdgSurface = nullptr;
    xdg_toplevel* Toplevel = nullptr;
    wp_viewport* Viewport = nullptr;                  // fractional scaling only
    wp_fractional_scale_v1* FractionalScale = nullptr;
    wl_callback* Frame = nullptr;
    TWaylandDecorations::THandle Decoration;
    bool WantFrame = false;  // the layer above waits for FrameReady
    bool Maximized = false;
    bool FreeSize = false;  // floating: the compositor leaves the size to us
    bool FullscreenAboveParent = false;  // shown fullscreen in place of its fullscreen parent
    bool Configured = false;
    int Width = 0, Height = 0;                 // the size the layer above knows
    int PendingWidth = 0, PendingHeight = 0;   // from the last toplevel configure
    // Fractional scaling: the surface's size for the compositor, which the
    // buffer's follows at every scale.
    int LogicalWidth = 0, LogicalHeight = 0;
    int PendingLogicalWidth = 0, PendingLogicalHeight = 0;
    TShmBuffer Buffers[2];
    int Back = -1, Front = -1;                 // being painted; last shown
    std::vector<TRect> Damage;                 // painted, not yet committed
  };

  static void OnRegistryGlobal(void* AData, wl_registry* ARegistry, std::uint32_t AName, const char* AInterface,
                               std::uint32_t AVersion);
  static void OnRegistryRemove(void*, wl_registry*, std::uint32_t) {}
  static void OnPing(void*, xdg_wm_base* ABase, std::uint32_t ASerial) { xdg_wm_base_pong(ABase, ASerial); }
  static void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                               const char*, int32_t) {}
  static void OnOutputMode(void* AData, wl_output*, std::uint32_t AFlags, int32_t AWidth, int32_t AHeight, int32_t);
  static void OnOutputDone(void*, wl_output*) {}
  static void OnOutputScale(void* AData, wl_output*, int32_t AFactor);
  static void OnXdgSurfaceConfigure(void* AData, xdg_surface* ASurface, std::uint32_t ASerial);
  static void OnToplevelConfigure(void* AData, xdg_toplevel*, int32_t AWidth, int32_t AHeight, wl_array* AStates);
  static void OnToplevelClose(void* AData, xdg_toplevel*);
  static void OnFrameDone(void* AData, wl_callback* ACallback, std::uint32_t);
  static void OnPreferredScale(void* AData, wp_fractional_scale_v1*, std::uint32_t AScale);
  static void OnSeatCapabilities(void* AData, wl_seat* ASeat, std::uint32_t ACaps);
  static void OnSeatName(void*, wl_seat*, const char*) {}
  static void OnPointerEnter(void* AData, wl_pointer*, std::uint32_t ASerial, wl_surface* ASurface, wl_fixed_t AX,
                             wl_fixed_t AY);
  static void OnPointerLeave(void* AData, wl_pointer*, std::uint32_t, wl_surface*);
  static void OnPointerMotion(void* AData, wl_pointer*, std::uint32_t, wl_fixed_t AX, wl_fixed_t AY);
  static void OnPointerButton(void* AData, wl_pointer*, std::uint32_t ASerial, std::uint32_t, std::uint32_t AButton,
                              std::uint32_t AState);
  static void OnPointerAxis(void* AData, wl_pointer*, std::uint32_t ATime, std::uint32_t AAxis, wl_fixed_t AValue) {
    auto* Self = static_cast<TWaylandBackend*>(AData);
    Self->FScrolling.Axis(AAxis, wl_fixed_to_double(AValue), Self->FInputClock.Map(ATime, MonotonicMs()));
  }
  static void OnPointerFrame(void* AData, wl_pointer*) { static_cast<TWaylandBackend*>(AData)->FScrolling.Frame(); }
  static void OnPointerAxisSource(void* AData, wl_pointer*, std::uint32_t ASource) {
    static_cast<TWaylandBackend*>(AData)->FScrolling.Source(ASource);
  }
  static void OnPointerAxisStop(void* AData, wl_pointer*, std::uint32_t ATime, std::uint32_t AAxis) {
    auto* Self = static_cast<TWaylandBackend*>(AData);
    Self->FScrolling.Stop(AAxis, Self->FInputClock.Map(ATime, MonotonicMs()));
  }
  static void OnPointerAxisDiscrete(void* AData, wl_pointer*, std::uint32_t AAxis, int32_t ANotches) {
    static_cast<TWaylandBackend*>(AData)->FScrolling.Discrete(AAxis, ANotches);
  }
  static void OnPointerAxisValue120(void* AData, wl_pointer*, std::uint32_t AAxis, int32_t AValue) {
    static_cast<TWaylandBackend*>(AData)->FScrolling.Value120(AAxis, AValue);
  }
  static void OnKeymap(void* AData, wl_keyboard*, std::uint32_t AFormat, int32_t AFd, std::uint32_t ASize);
  static void OnKeyboardEnter(void* AData, wl_keyboard*, std::uint32_t, wl_surface* ASurface, wl_array*);
  static void OnKeyboardLeave(void* AData, wl_keyboard*, std::uint32_t, wl_surface*);
  static void OnKey(void* AData, wl_keyboard*, std::uint32_t ASerial, std::uint32_t, std::uint32_t AKey,
                    std::uint32_t AState);
  static void OnModifiers(void* AData, wl_keyboard*, std::uint32_t, std::uint32_t ADepressed, std::uint32_t ALatched,
                          std::uint32_t ALocked, std::uint32_t AGroup);
  static void OnRepeatInfo(void* AData, wl_keyboard*, int32_t ARate, int32_t ADelay);
  static void OnTouchDown(void* AData, wl_touch*, std::uint32_t ASerial, std::uint32_t ATime, wl_surface* ASurface,
                          int32_t AId, wl_fixed_t AX, wl_fixed_t AY);
  static void OnTouchUp(void* AData, wl_touch*, std::uint32_t, std::uint32_t ATime, int32_t AId);
  static void OnTouchMotion(void* AData, wl_touch*, std::uint32_t ATime, int32_t AId, wl_fixed_t AX, wl_fixed_t AY);
  static void OnTouchFrame(void*, wl_touch*) {}
  static void OnTouchCancel(void* AData, wl_touch*);
  static void OnTouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
  static void OnTouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}

  void Close();
  TWindow* Find(TWindowId AWindow);
  TWindow* OfSurface(wl_surface* ASurface);
  void ShowToplevel(TWindow& W);
  void HideToplevel(TWindow& W);
  void ReleaseBuffers(TWindow& W);
  // The window's buffers no longer fit: let them go and tell the layer above.
  void Resized(TWindow& W);
  bool MakeBuffer(TShmBuffer& B, int AWidth, int AHeight);
  void Commit(TWindow& W);
  void SetLogicalSize(TWindow& W, int ALogicalWidth, int ALogicalHeight);
  void FitFreeWindows();
  void SetFraction(int AScale120);
  void Push(TBackendEvent AEvent);
  TShiftState Modifiers() const;
  void KeyEvent(std::uint32_t AKey, bool ADown);
  void StopRepeat() { FRepeatCode = 0; }
  void SetCursor(std::uint32_t ASerial);
  void Flush();
  void ReadWaiting();
  void TookInput(std::uint32_t ASerial) { FInputSerial = ASerial; }

  wl_display* FDisplay = nullptr;
  wl_registry* FRegistry = nullptr;
  wl_compositor* FCompositor = nullptr;
  wl_shm* FShm = nullptr;
  xdg_wm_base* FWmBase = nullptr;
  wp_viewporter* FViewporter = nullptr;
  wp_fractional_scale_manager_v1* FFractionalManager = nullptr;
  wl_seat* FSeat = nullptr;
  wl_output* FOutput = nullptr;
  wl_pointer* FPointer = nullptr;
  wl_keyboard* FKeyboard = nullptr;
  wl_touch* FTouch = nullptr;
  wl_cursor_theme* FCursorTheme = nullptr;
  wl_surface* FCursorSurface = nullptr;
  xkb_context* FXkb = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FXkbState = nullptr;
  TWaylandClipboard FClipboard;
  TWaylandDecorations FDecorations;
  TWaylandScrolling FScrolling;
  TWaylandEventClock FInputClock;  // touches' and scrolls' own times
  // The latest key, button or touch press: what owning a selection is asked with.
  std::uint32_t FInputSerial = 0;

  int FScale = 1;
  bool FFractional = false;  // both globals there: buffers at the preferred fraction
  std::uint32_t FViewporterName = 0, FFractionalManagerName = 0;
  int FFraction = 0;         // the last preferred scale in 120ths; 0 until one comes
  int FOutputWidth = 0, FOutputHeight = 0;
  int FWorkWidth = 0, FWorkHeight = 0;  // the size maximised windows were given
  std::map<TWindowId, TWindow> FWindows;
  TWindowId FNextId = 1;
  std::deque<TBackendEvent> FPending;

  TWindowId FPointerWindow = 0, FKeyboardWindow = 0;
  int FPointerX = 0, FPointerY = 0;
  TShiftState FButtons = 0;
  struct TTouchPoint {
    TWindowId Window = 0;
    int X = 0, Y = 0;
  };
  std::map<int32_t, TTouchPoint> FTouchWindows;

  int FRepeatRate = 25, FRepeatDelay = 600;  // compositor's word; rate 0: no repeat
  std::uint32_t FRepeatCode = 0;
  std::uint64_t FRepeatNext = 0;

  int FSignalPipe[2] = {-1, -1};
  std::vector<pollfd> FPollFds;
  TMainContextPoll FMainContext;
  bool FFailed = false;
};

TWaylandBackend* GInstance = nullptr;

}  // namespace

void TWaylandBackend::OnRegistryGlobal(void* AData, wl_registry* ARegistry, std::uint32_t AName,
                                       const char* AInterface, std::uint32_t AVersion) {
  static const xdg_wm_base_listener KWmBaseListener = {OnPing};
  // Built field by field: newer headers add events our bound versions never send.
  static const wl_output_listener KOutputListener = [] {
    wl_output_listener L{};
    L.geometry = OnOutputGeometry;
    L.mode = OnOutputMode;
    L.done = OnOutputDone;
    L.scale = OnOutputScale;
    return L;
  }();
  static const wl_seat_listener KSeatListener = {OnSeatCapabilities, OnSeatName};
  auto* Self = static_cast<TWaylandBackend*>(AData);
  const std::string LName = AInterface;
  if (Self->FClipboard.Bind(ARegistry, AName, LName, AVersion)) return;
  if (Self->FDecorations.Bind(ARegistry, AName, LName, AVersion)) return;
  if (Self->FScrolling.Bind(ARegistry, AName, LName, AVersion)) return;
  if (LName == wl_compositor_interface.name && AVersion >= 4) {
    Self->FCompositor = static_cast<wl_compositor*>(wl_registry_bind(ARegistry, AName, &wl_compositor_interface, 4));
  } else if (LName == wl_shm_interface.name) {
    Self->FShm = static_cast<wl_shm*>(wl_registry_bind(ARegistry, AName, &wl_shm_interface, 1));
  } else if (LName == xdg_wm_base_interface.name) {
    // Version 2 tells of tiling, where a tiled window's size is the usable area.
    Self->FWmBase = static_cast<xdg_wm_base*>(
        wl_registry_bind(ARegistry, AName, &xdg_wm_base_interface, std::min<std::uint32_t>(AVersion, 2)));
    xdg_wm_base_add_listener(Self->FWmBase, &KWmBaseListener, Self);
  } else if (LName == wl_seat_interface.name && !Self->FSeat) {
    Self->FSeat = static_cast<wl_seat*>(
        wl_registry_bind(ARegistry, AName, &wl_seat_interface, std::min<std::uint32_t>(AVersion, 8)));
    wl_seat_add_listener(Self->FSeat, &KSeatListener, Self);
  } else if (LName == wp_viewporter_interface.name) {
    Self->FViewporterName = AName;  // bound only with the fractional scale
  } else if (LName == wp_fractional_scale_manager_v1_interface.name) {
    Self->FFractionalManagerName = AName;
  } else if (LName == wl_output_interface.name && !Self->FOutput && AVersion >= 2) {
    Self->FOutput = static_cast<wl_output*>(wl_registry_bind(ARegistry, AName, &wl_output_interface, 2));
    wl_output_add_listener(Self->FOutput, &KOutputListener, Self);
  }
}

void TWaylandBackend::OnOutputMode(void* AData, wl_output*, std::uint32_t AFlags, int32_t AWidth, int32_t AHeight,
                                   int32_t) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  if (!(AFlags & WL_OUTPUT_MODE_CURRENT)) return;
  Self->FOutputWidth = AWidth;
  Self->FOutputHeight = AHeight;
}

void TWaylandBackend::OnOutputScale(void* AData, wl_output*, int32_t AFactor) {
  static_cast<TWaylandBackend*>(AData)->FScale = std::max(1, AFactor);
}

TWaylandBackend::TWaylandBackend() {
  static const wl_registry_listener KRegistryListener = {OnRegistryGlobal, OnRegistryRemove};
  if (GInstance) throw EBackendError("The Wayland backend is already running");
  if (!std::getenv("WAYLAND_DISPLAY")) throw EBackendError("No Wayland compositor (WAYLAND_DISPLAY is not set)");
  FScrolling.Scale = [this] { return Scale(); };
  FScrolling.OnEvent = [this](TBackendEvent E) {
    if (!FPointerWindow) return;
    E.Window = FPointerWindow;
    E.X = FPointerX;
    E.Y = FPointerY;
    E.Shift = Modifiers() | FButtons;
    Push(E);
  };
  FDisplay = wl_display_connect(nullptr);
  if (!FDisplay)
    throw EBackendError(std::string("No Wayland compositor answers at ") + std::getenv("WAYLAND_DISPLAY"));
  try {
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &KRegistryListener, this);
    // The first round trip names the globals, the second brings their first events.
    WaylandStart::QuietLog(true);
    WaylandStart::TRoundTrip LStart = WaylandStart::RoundTripWithin(FDisplay, ConnectTimeoutMs);
    if (LStart == WaylandStart::TRoundTrip::Done) LStart = WaylandStart::RoundTripWithin(FDisplay, ConnectTimeoutMs);
    WaylandStart::QuietLog(false);
    if (LStart == WaylandStart::TRoundTrip::TimedOut)
      throw EBackendError(std::string("The Wayland compositor at ") + std::getenv("WAYLAND_DISPLAY") +
                          " did not answer within " + std::to_string(ConnectTimeoutMs / 1000) + " seconds");
    if (LStart == WaylandStart::TRoundTrip::Broken)
      throw EBackendError("The Wayland compositor broke the connection at start");
    if (!FCompositor || !FShm || !FWmBase)
      throw EBackendError("The Wayland compositor offers no shared-memory windows (wl_compositor 4, wl_shm, xdg_wm_base)");
    if (ChooseWaylandScaling(FFractionalManagerName != 0, FViewporterName != 0) == TWaylandScaling::Fractional) {
      FViewporter = static_cast<wp_viewporter*>(
          wl_registry_bind(FRegistry, FViewporterName, &wp_viewporter_interface, 1));
      FFractionalManager = static_cast<wp_fractional_scale_manager_v1*>(
          wl_registry_bind(FRegistry, FFractionalManagerName, &wp_fractional_scale_manager_v1_interface, 1));
      FFractional = true;
    }
    FClipboard.AttachSeat(FSeat);
    FXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!FXkb) throw EBackendError("Cannot start xkbcommon");
    const char* LTheme = std::getenv("XCURSOR_THEME");
    const char* LSize = std::getenv("XCURSOR_SIZE");
    const int LCursorSize = LSize && std::atoi(LSize) > 0 ? std::atoi(LSize) : 24;
    FCursorTheme = wl_cursor_theme_load(LTheme, LCursorSize * FScale, FShm);
    if (FCursorTheme) FCursorSurface = wl_compositor_create_surface(FCompositor);
    if (pipe2(FSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
      throw EBackendError(std::string("Cannot create a pipe: ") + std::strerror(errno));
  } catch (...) {
    Close();
    throw;
  }
  QuitSignals::Install(FSignalPipe[1]);
  GInstance = this;
}

TWaylandBackend::~TWaylandBackend() { Close(); }

void TWaylandBackend::Close() {
  if (GInstance == this) {
    QuitSignals::Remove();
    GInstance = nullptr;
  }
  for (int& Fd : FSignalPipe)
    if (Fd >= 0) close(std::exchange(Fd, -1));
  for (auto& [LId, W] : FWindows) HideToplevel(W);
  FWindows.clear();
  FClipboard.Close();
  FDecorations.Close();
  if (FXkbState) xkb_state_unref(std::exchange(FXkbState, nullptr));
  if (FKeymap) xkb_keymap_unref(std::exchange(FKeymap, nullptr));
  if (FXkb) xkb_context_unref(std::exchange(FXkb, nullptr));
  if (FCursorSurface) wl_surface_destroy(std::exchange(FCursorSurface, nullptr));
  if (FCursorTheme) wl_cursor_theme_destroy(std::exchange(FCursorTheme, nullptr));
  FScrolling.Close();
  if (FPointer) wl_pointer_destroy(std::exchange(FPointer, nullptr));
  if (FKeyboard) wl_keyboard_destroy(std::exchange(FKeyboard, nullptr));
  if (FTouch) wl_touch_destroy(std::exchange(FTouch, nullptr));
  if (FSeat) wl_seat_destroy(std::exchange(FSeat, nullptr));
  if (FOutput) wl_output_destroy(std::exchange(FOutput, nullptr));
  if (FWmBase) xdg_wm_base_destroy(std::exchange(FWmBase, nullptr));
  if (FFractionalManager) wp_fractional_scale_manager_v1_destroy(std::exchange(FFractionalManager, nullptr));
  if (FViewporter) wp_viewporter_destroy(std::exchange(FViewporter, nullptr));
  if (FShm) wl_shm_destroy(std::exchange(FShm, nullptr));
  if (FCompositor) wl_compositor_destroy(std::exchange(FCompositor, nullptr));
  if (FRegistry) wl_registry_destroy(std::exchange(FRegistry, nullptr));
  if (FDisplay) {
    wl_display_flush(FDisplay);
    wl_display_disconnect(std::exchange(FDisplay, nullptr));
  }
}

TWaylandBackend::TWindow* TWaylandBackend::Find(TWindowId AWindow) {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

TWaylandBackend::TWindow* TWaylandBackend::OfSurface(wl_surface* ASurface) {
  if (!ASurface) return nullptr;
  for (auto& [LId, W] : FWindows)
    if (W.Surface == ASurface) return &W;
  return nullptr;
}

TRect TWaylandBackend::WorkArea() {
  if (FFractional) {
    auto LDevice = [this](int AWidth, int AHeight) {
      return TRect::Bounds(0, 0, FractionalBufferSide(AWidth, Scale120()), FractionalBufferSide(AHeight, Scale120()));
    };
    if (FWorkWidth > 0 && FWorkHeight > 0) return LDevice(FWorkWidth, FWorkHeight);
    if (FOutputWidth > 0 && FOutputHeight > 0) return TRect::Bounds(0, 0, FOutputWidth, FOutputHeight);
    return LDevice(1024, 768);
  }
  if (FWorkWidth > 0 && FWorkHeight > 0) return TRect::Bounds(0, 0, FWorkWidth * FScale, FWorkHeight * FScale);
  if (FOutputWidth > 0 && FOutputHeight > 0) return TRect::Bounds(0, 0, FOutputWidth, FOutputHeight);
  return TRect::Bounds(0, 0, 1024 * FScale, 768 * FScale);
}

TWindowId TWaylandBackend::CreateWindow(const TWindowParams& AParams) {
  const TWindowId LId = FNextId++;
  TWindow& W = FWindows[LId];
  W.Id = LId;
  W.Owner = this;
  W.Params = AParams;
  if (FFractional) {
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

void TWaylandBackend::SetLogicalSize(TWindow& W, int ALogicalWidth, int ALogicalHeight) {
  W.LogicalWidth = ALogicalWidth;
  W.LogicalHeight = ALogicalHeight;
  W.Width = FractionalBufferSide(ALogicalWidth, Scale120());
  W.Height = FractionalBufferSide(ALogicalHeight, Scale120());
}

// One scale for the layer above: the latest any surface preferred. Every
// window keeps its logical size and repaints at the new one.
void TWaylandBackend::SetFraction(int AScale120) {
  if (AScale120 <= 0) return;
  const int LOld = Scale120();
  FFraction = AScale120;
  if (Scale120() == LOld) return;
  for (auto& [LId, W] : FWindows) {
    const int LWidth = W.Width, LHeight = W.Height;
    SetLogicalSize(W, W.LogicalWidth, W.LogicalHeight);
    if (W.Width != LWidth || W.Height != LHeight) Resized(W);
    if (W.Configured) {
      TBackendEvent E;
      E.Kind = TEventKind::WindowExposed;
      E.Window = W.Id;
      Push(E);
    }
  }
}

void TWaylandBackend::OnPreferredScale(void* AData, wp_fractional_scale_v1*, std::uint32_t AScale) {
  auto& W = *static_cast<TWindow*>(AData);
  W.Owner->SetFraction(static_cast<int>(std::min<std::uint32_t>(AScale, 16 * FractionalScaleBase)));  // past any screen
}

void TWaylandBackend::DestroyWindow(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  // Children lose their parent first, as the protocol asks.
  for (auto& [LId, C] : FWindows)
    if (C.Params.Owner == AWindow) {
      C.Params.Owner = 0;
      if (C.Toplevel) xdg_toplevel_set_parent(C.Toplevel, nullptr);
    }
  HideToplevel(*W);
  if (FPointerWindow == AWindow) FPointerWindow = 0;
  if (FKeyboardWindow == AWindow) {
    FKeyboardWindow = 0;
    StopRepeat();
  }
  std::erase_if(FTouchWindows, [AWindow](const auto& P) { return P.second.Window == AWindow; });
  FWindows.erase(AWindow);
  std::erase_if(FPending, [AWindow](const TBackendEvent& E) { return E.Window == AWindow; });
  Flush();
}

void TWaylandBackend::ShowToplevel(TWindow& W) {
  static const xdg_surface_listener KXdgSurfaceListener = {OnXdgSurfaceConfigure};
  static const xdg_toplevel_listener KToplevelListener = [] {
    xdg_toplevel_listener L{};
    L.configure = OnToplevelConfigure;
    L.close = OnToplevelClose;
    return L;
  }();
  if (W.Toplevel) return;
  W.Surface = wl_compositor_create_surface(FCompositor);
  if (FFractional) {
    static const wp_fractional_scale_v1_listener KFractionalListener = {OnPreferredScale};
    W.Viewport = wp_viewporter_get_viewport(FViewporter, W.Surface);
    W.FractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(FFractionalManager, W.Surface);
    wp_fractional_scale_v1_add_listener(W.FractionalScale, &KFractionalListener, &W);
  }
  W.XdgSurface = xdg_wm_base_get_xdg_surface(FWmBase, W.Surface);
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
  Flush();
}

void TWaylandBackend::HideToplevel(TWindow& W) {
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
  ReleaseBuffers(W);
}

void TWaylandBackend::ReleaseBuffers(TWindow& W) {
  for (TShmBuffer& B : W.Buffers) B.Destroy();
  W.Back = W.Front = -1;
  W.Damage.clear();
}

void TWaylandBackend::SetWindowVisible(TWindowId AWindow, bool AVisible) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  if (AVisible) {
    ShowToplevel(*W);
  } else {
    HideToplevel(*W);
    if (FKeyboardWindow == AWindow) StopRepeat();
    Flush();
  }
}

void TWaylandBackend::SetWindowBounds(TWindowId AWindow, const TRect& ABounds) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  // Where a toplevel goes is the compositor's choice; its size is ours
  // unless the compositor gave it one.
  if (FFractional) {
    const int LLogicalWidth = FractionalLogicalSide(ABounds.Width(), Scale120());
    const int LLogicalHeight = FractionalLogicalSide(ABounds.Height(), Scale120());
    if (LLogicalWidth == W->LogicalWidth && LLogicalHeight == W->LogicalHeight) return;
    SetLogicalSize(*W, LLogicalWidth, LLogicalHeight);
    if (W->Back >= 0 || W->Front >= 0) ReleaseBuffers(*W);
    return;
  }
  const int LWidth = WholeBuffer(ABounds.Width()), LHeight = WholeBuffer(ABounds.Height());
  if (LWidth == W->Width && LHeight == W->Height) return;
  W->Width = LWidth;
  W->Height = LHeight;
  if (W->Back >= 0 || W->Front >= 0) ReleaseBuffers(*W);
}

void TWaylandBackend::SetWindowCaption(TWindowId AWindow, const std::string& ACaption) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  W->Params.Caption = ACaption;
  if (W->Toplevel) {
    xdg_toplevel_set_title(W->Toplevel, ACaption.c_str());
    Flush();
  }
}

bool TWaylandBackend::MakeBuffer(TShmBuffer& B, int AWidth, int AHeight) {
  B.Destroy();
  const int LStride = AWidth * 4;
  const std::size_t LSize = std::size_t(LStride) * std::size_t(AHeight);
  const int LFd = memfd_create("quenlo-window", MFD_CLOEXEC);
  if (LFd < 0) return false;
  if (ftruncate(LFd, static_cast<off_t>(LSize)) != 0) {
    close(LFd);
    return false;
  }
  void* LData = mmap(nullptr, LSize, PROT_READ | PROT_WRITE, MAP_SHARED, LFd, 0);
  if (LData == MAP_FAILED) {
    close(LFd);
    return false;
  }
  wl_shm_pool* LPool = wl_shm_create_pool(FShm, LFd, static_cast<int32_t>(LSize));
  B.Handle = wl_shm_pool_create_buffer(LPool, 0, AWidth, AHeight, LStride, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(LPool);
  close(LFd);
  B.Data = static_cast<std::uint8_t*>(LData);
  B.Size = LSize;
  B.Width = AWidth;
  B.Height = AHeight;
  B.Stride = LStride;
  wl_buffer_add_listener(B.Handle, &KBufferListener, &B);
  return true;
}

TWindowSurface TWaylandBackend::LockSurface(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W || !W->Toplevel) return {};
  if (W->Back < 0) {
    // The last frame's buffer when the compositor let it go, else the other
    // one; the second is only made when the first is still held.
    int LPick = -1;
    bool LNew = false;
    for (;;) {
      auto LFree = [&](int I) { return W->Buffers[I].Handle && !W->Buffers[I].Busy; };
      if (W->Front >= 0 && LFree(W->Front)) LPick = W->Front;
      for (int I = 0; I < 2 && LPick < 0; ++I)
        if (LFree(I)) LPick = I;
      for (int I = 0; I < 2 && LPick < 0; ++I)
        if (!W->Buffers[I].Handle) LPick = I, LNew = true;
      if (LPick >= 0) break;
      // Both held: wait for the compositor to let one go.
      if (FFailed || wl_display_dispatch(FDisplay) < 0) {
        FFailed = true;
        return {};
      }
      W = Find(AWindow);
      if (!W || !W->Toplevel) return {};
    }
    if (LNew) {
      if (!MakeBuffer(W->Buffers[LPick], W->Width, W->Height)) return {};
      // A new buffer starts from the last frame, if there is one.
      if (W->Front >= 0) W->Buffers[LPick].Stale = {TRect::Bounds(0, 0, W->Width, W->Height)};
    }
    TShmBuffer& B = W->Buffers[LPick];
    if (W->Front >= 0 && W->Front != LPick) {
      const TShmBuffer& F = W->Buffers[W->Front];
      for (const TRect& R : B.Stale) {
        const TRect C = R.Intersect(TRect::Bounds(0, 0, B.Width, B.Height));
        for (int Y = C.Top; Y < C.Bottom; ++Y)
          std::memcpy(B.Data + std::size_t(Y) * B.Stride + std::size_t(C.Left) * 4,
                      F.Data + std::size_t(Y) * F.Stride + std::size_t(C.Left) * 4, std::size_t(C.Width()) * 4);
      }
    }
    B.Stale.clear();
    W->Back = LPick;
  }
  TShmBuffer& B = W->Buffers[W->Back];
  return {B.Data, B.Width, B.Height, B.Stride};
}

void TWaylandBackend::PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) {
  TWindow* W = Find(AWindow);
  if (!W || W->Back < 0) return;
  W->Damage.insert(W->Damage.end(), ARects.begin(), ARects.end());
  W->Damage = BufferDamage(W->Damage, W->Buffers[W->Back].Width, W->Buffers[W->Back].Height, MaxStaleRects);
  // Nothing goes faster than the compositor shows: a pending frame keeps
  // the buffer open and the damage adds up until it is done.
  if (W->Configured && !W->Frame) Commit(*W);
}

void TWaylandBackend::Commit(TWindow& W) {
  static const wl_callback_listener KFrameListener = {OnFrameDone};
  if (W.Back < 0 || W.Damage.empty()) return;
  TShmBuffer& B = W.Buffers[W.Back];
  wl_surface_attach(W.Surface, B.Handle, 0, 0);
  // The buffer's pixels are the device's either way: a fraction is said by
  // the viewport's logical size instead of a buffer scale.
  if (W.Viewport)
    wp_viewport_set_destination(W.Viewport, W.LogicalWidth, W.LogicalHeight);
  else
    wl_surface_set_buffer_scale(W.Surface, FScale);
  for (const TRect& R : W.Damage) wl_surface_damage_buffer(W.Surface, R.Left, R.Top, R.Width(), R.Height());
  W.Frame = wl_surface_frame(W.Surface);
  wl_callback_add_listener(W.Frame, &KFrameListener, &W);
  wl_surface_commit(W.Surface);
  B.Busy = true;
  for (int I = 0; I < 2; ++I)
    if (I != W.Back && W.Buffers[I].Handle) {
      auto& S = W.Buffers[I].Stale;
      S.insert(S.end(), W.Damage.begin(), W.Damage.end());
      if (S.size() > MaxStaleRects) S = {TRect::Bounds(0, 0, B.Width, B.Height)};
    }
  W.Front = W.Back;
  W.Back = -1;
  W.Damage.clear();
  Flush();
}

void TWaylandBackend::OnXdgSurfaceConfigure(void* AData, xdg_surface* ASurface, std::uint32_t ASerial) {
  auto& W = *static_cast<TWindow*>(AData);
  TWaylandBackend* Self = W.Owner;
  xdg_surface_ack_configure(ASurface, ASerial);
  const bool LFirst = !W.Configured;
  W.Configured = true;
  bool LResize;
  if (Self->FFractional) {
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
  if (W.Back >= 0 && !W.Frame) {
    Self->Commit(W);
  } else if (LFirst) {
    TBackendEvent E;
    E.Kind = TEventKind::WindowExposed;
    E.Window = W.Id;
    Self->Push(E);
  } else if (W.Front >= 0) {
    // Nothing to show anew, but the ack counts only from a commit, which some
    // compositors wait for before they go on.
    wl_surface_commit(W.Surface);
    Self->Flush();
  }
}

void TWaylandBackend::OnToplevelConfigure(void* AData, xdg_toplevel*, int32_t AWidth, int32_t AHeight,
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
  TWaylandBackend* Self = W.Owner;
  // Floating, a maximised window takes the usable area itself: the size of
  // a window in no constrained state is only a suggestion.
  W.FreeSize = !LMaximized && LTiled == 0;
  if (W.FreeSize && W.Maximized && Self->FWorkWidth > 0 && Self->FWorkHeight > 0) {
    AWidth = Self->FWorkWidth;
    AHeight = Self->FWorkHeight;
  }
  W.PendingWidth = AWidth * Self->FScale;
  W.PendingHeight = AHeight * Self->FScale;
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
void TWaylandBackend::FitFreeWindows() {
  for (auto& [LId, W] : FWindows) {
    if (!W.Toplevel || !W.Configured || !W.FreeSize || !W.Maximized) continue;
    const int LWidth = W.Width, LHeight = W.Height;
    if (FFractional)
      SetLogicalSize(W, FWorkWidth, FWorkHeight);
    else {
      W.Width = FWorkWidth * FScale;
      W.Height = FWorkHeight * FScale;
    }
    if (W.Width != LWidth || W.Height != LHeight) Resized(W);
  }
}

void TWaylandBackend::Resized(TWindow& W) {
  ReleaseBuffers(W);
  TBackendEvent E;
  E.Kind = TEventKind::WindowResized;
  E.Window = W.Id;
  E.Width = W.Width;
  E.Height = W.Height;
  Push(E);
}

void TWaylandBackend::OnToplevelClose(void* AData, xdg_toplevel*) {
  auto& W = *static_cast<TWindow*>(AData);
  TBackendEvent E;
  E.Kind = TEventKind::WindowClose;
  E.Window = W.Id;
  W.Owner->Push(E);
}

void TWaylandBackend::OnFrameDone(void* AData, wl_callback* ACallback, std::uint32_t) {
  auto& W = *static_cast<TWindow*>(AData);
  wl_callback_destroy(ACallback);
  W.Frame = nullptr;
  if (W.Back >= 0 && !W.Damage.empty()) W.Owner->Commit(W);
  if (std::exchange(W.WantFrame, false)) {
    TBackendEvent E;
    E.Kind = TEventKind::FrameReady;
    E.Window = W.Id;
    W.Owner->Push(E);
  }
}

bool TWaylandBackend::RequestFrame(TWindowId AWindow) {
  static const wl_callback_listener KFrameListener = {OnFrameDone};
  TWindow* W = Find(AWindow);
  if (!W || !W->Toplevel || !W->Configured || W->Front < 0) return false;
  W->WantFrame = true;
  // Nothing new was shown: an empty commit asks for the callback alone.
  if (!W->Frame) {
    W->Frame = wl_surface_frame(W->Surface);
    wl_callback_add_listener(W->Frame, &KFrameListener, W);
    wl_surface_commit(W->Surface);
    Flush();
  }
  return true;
}

void TWaylandBackend::OnSeatCapabilities(void* AData, wl_seat* ASeat, std::uint32_t ACaps) {
  static const wl_pointer_listener KPointerListener = [] {
    wl_pointer_listener L{};
    L.enter = OnPointerEnter;
    L.leave = OnPointerLeave;
    L.motion = OnPointerMotion;
    L.button = OnPointerButton;
    L.axis = OnPointerAxis;
    L.frame = OnPointerFrame;
    L.axis_source = OnPointerAxisSource;
    L.axis_stop = OnPointerAxisStop;
    L.axis_discrete = OnPointerAxisDiscrete;
    L.axis_value120 = OnPointerAxisValue120;
    return L;
  }();
  static const wl_keyboard_listener KKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                         OnKey,    OnModifiers,     OnRepeatInfo};
  static const wl_touch_listener KTouchListener = {OnTouchDown,   OnTouchUp,    OnTouchMotion,     OnTouchFrame,
                                                   OnTouchCancel, OnTouchShape, OnTouchOrientation};
  auto* Self = static_cast<TWaylandBackend*>(AData);
  const bool LPointer = ACaps & WL_SEAT_CAPABILITY_POINTER, LKeyboard = ACaps & WL_SEAT_CAPABILITY_KEYBOARD,
             LTouch = ACaps & WL_SEAT_CAPABILITY_TOUCH;
  if (LPointer && !Self->FPointer) {
    Self->FPointer = wl_seat_get_pointer(ASeat);
    wl_pointer_add_listener(Self->FPointer, &KPointerListener, Self);
    Self->FScrolling.AttachPointer(Self->FPointer);
  } else if (!LPointer && Self->FPointer) {
    Self->FScrolling.AttachPointer(nullptr);
    wl_pointer_destroy(std::exchange(Self->FPointer, nullptr));
  }
  if (LKeyboard && !Self->FKeyboard) {
    Self->FKeyboard = wl_seat_get_keyboard(ASeat);
    wl_keyboard_add_listener(Self->FKeyboard, &KKeyboardListener, Self);
  } else if (!LKeyboard && Self->FKeyboard) {
    wl_keyboard_destroy(std::exchange(Self->FKeyboard, nullptr));
    Self->StopRepeat();
  }
  if (LTouch && !Self->FTouch) {
    Self->FTouch = wl_seat_get_touch(ASeat);
    wl_touch_add_listener(Self->FTouch, &KTouchListener, Self);
  } else if (!LTouch && Self->FTouch) {
    wl_touch_destroy(std::exchange(Self->FTouch, nullptr));
  }
}

void TWaylandBackend::SetCursor(std::uint32_t ASerial) {
  if (!FPointer) return;
  wl_cursor* LCursor = nullptr;
  if (FCursorTheme) {
    LCursor = wl_cursor_theme_get_cursor(FCursorTheme, "left_ptr");
    if (!LCursor) LCursor = wl_cursor_theme_get_cursor(FCursorTheme, "default");
  }
  if (!LCursor || LCursor->image_count == 0 || !FCursorSurface) return;
  wl_cursor_image* LImage = LCursor->images[0];
  wl_buffer* LBuffer = wl_cursor_image_get_buffer(LImage);
  if (!LBuffer) return;
  wl_pointer_set_cursor(FPointer, ASerial, FCursorSurface, static_cast<int32_t>(LImage->hotspot_x) / FScale,
                        static_cast<int32_t>(LImage->hotspot_y) / FScale);
  wl_surface_set_buffer_scale(FCursorSurface, FScale);
  wl_surface_attach(FCursorSurface, LBuffer, 0, 0);
  wl_surface_damage_buffer(FCursorSurface, 0, 0, static_cast<int32_t>(LImage->width),
                           static_cast<int32_t>(LImage->height));
  wl_surface_commit(FCursorSurface);
}

void TWaylandBackend::OnPointerEnter(void* AData, wl_pointer*, std::uint32_t ASerial, wl_surface* ASurface,
                                     wl_fixed_t AX, wl_fixed_t AY) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  TWindow* W = Self->OfSurface(ASurface);
  Self->FPointerWindow = W ? W->Id : 0;
  Self->FPointerX = Self->ToBuffer(AX);
  Self->FPointerY = Self->ToBuffer(AY);
  Self->SetCursor(ASerial);
}

void TWaylandBackend::OnPointerLeave(void* AData, wl_pointer*, std::uint32_t, wl_surface*) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  Self->FPointerWindow = 0;
}

void TWaylandBackend::OnPointerMotion(void* AData, wl_pointer*, std::uint32_t, wl_fixed_t AX, wl_fixed_t AY) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  Self->FPointerX = Self->ToBuffer(AX);
  Self->FPointerY = Self->ToBuffer(AY);
  if (!Self->FPointerWindow) return;
  TBackendEvent E;
  E.Kind = TEventKind::MouseMove;
  E.Window = Self->FPointerWindow;
  E.X = Self->FPointerX;
  E.Y = Self->FPointerY;
  E.Shift = Self->Modifiers() | Self->FButtons;
  Self->Push(E);
}

void TWaylandBackend::OnPointerButton(void* AData, wl_pointer*, std::uint32_t ASerial, std::uint32_t,
                                      std::uint32_t AButton, std::uint32_t AState) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  if (AState == WL_POINTER_BUTTON_STATE_PRESSED) Self->TookInput(ASerial);
  TBackendEvent E;
  TShiftState LFlag;
  switch (AButton) {
    case BTN_LEFT: E.Button = TMouseButton::mbLeft; LFlag = ssLeft; break;
    case BTN_RIGHT: E.Button = TMouseButton::mbRight; LFlag = ssRight; break;
    case BTN_MIDDLE: E.Button = TMouseButton::mbMiddle; LFlag = ssMiddle; break;
    default: return;
  }
  const bool LDown = AState == WL_POINTER_BUTTON_STATE_PRESSED;
  if (LDown) Self->FButtons |= LFlag; else Self->FButtons &= static_cast<TShiftState>(~LFlag);
  if (!Self->FPointerWindow) return;
  E.Kind = LDown ? TEventKind::MouseDown : TEventKind::MouseUp;
  E.Window = Self->FPointerWindow;
  E.X = Self->FPointerX;
  E.Y = Self->FPointerY;
  E.Shift = Self->Modifiers() | Self->FButtons;
  Self->Push(E);
}

void TWaylandBackend::OnKeymap(void* AData, wl_keyboard*, std::uint32_t AFormat, int32_t AFd, std::uint32_t ASize) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  if (AFormat != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(AFd);
    return;
  }
  void* LMap = mmap(nullptr, ASize, PROT_READ, MAP_PRIVATE, AFd, 0);
  close(AFd);
  if (LMap == MAP_FAILED) return;
  xkb_keymap* LKeymap = xkb_keymap_new_from_string(Self->FXkb, static_cast<const char*>(LMap),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(LMap, ASize);
  if (!LKeymap) return;
  xkb_state* LState = xkb_state_new(LKeymap);
  if (!LState) {
    xkb_keymap_unref(LKeymap);
    return;
  }
  if (Self->FXkbState) xkb_state_unref(Self->FXkbState);
  if (Self->FKeymap) xkb_keymap_unref(Self->FKeymap);
  Self->FKeymap = LKeymap;
  Self->FXkbState = LState;
}

void TWaylandBackend::OnKeyboardEnter(void* AData, wl_keyboard*, std::uint32_t, wl_surface* ASurface, wl_array*) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  TWindow* W = Self->OfSurface(ASurface);
  Self->FKeyboardWindow = W ? W->Id : 0;
}

void TWaylandBackend::OnKeyboardLeave(void* AData, wl_keyboard*, std::uint32_t, wl_surface*) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  Self->FKeyboardWindow = 0;
  Self->StopRepeat();
}

TShiftState TWaylandBackend::Modifiers() const {
  if (!FXkbState) return 0;
  TShiftState L = 0;
  if (xkb_state_mod_name_is_active(FXkbState, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) L |= ssShift;
  if (xkb_state_mod_name_is_active(FXkbState, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) L |= ssCtrl;
  if (xkb_state_mod_name_is_active(FXkbState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) L |= ssAlt;
  return L;
}

void TWaylandBackend::KeyEvent(std::uint32_t AKey, bool ADown) {
  if (!FXkbState || !FKeyboardWindow) return;
  // Wayland names keys by their evdev code; xkb counts from 8.
  const xkb_keycode_t LCode = AKey + 8;
  const std::uint16_t LVirtual = XkbKeyToVirtualKey(xkb_state_key_get_one_sym(FXkbState, LCode), AKey);
  if (!LVirtual) return;
  TBackendEvent E;
  E.Kind = ADown ? TEventKind::KeyDown : TEventKind::KeyUp;
  E.Window = FKeyboardWindow;
  E.Key = LVirtual;
  E.Shift = Modifiers();
  Push(E);
}

void TWaylandBackend::OnKey(void* AData, wl_keyboard*, std::uint32_t ASerial, std::uint32_t, std::uint32_t AKey,
                            std::uint32_t AState) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  const bool LDown = AState == WL_KEYBOARD_KEY_STATE_PRESSED;
  if (LDown) Self->TookInput(ASerial);
  Self->KeyEvent(AKey, LDown);
  if (LDown && Self->FKeymap && Self->FRepeatRate > 0 && xkb_keymap_key_repeats(Self->FKeymap, AKey + 8)) {
    Self->FRepeatCode = AKey;
    Self->FRepeatNext = MonotonicMs() + static_cast<std::uint64_t>(Self->FRepeatDelay);
  } else if (!LDown && Self->FRepeatCode == AKey) {
    Self->StopRepeat();
  }
}

void TWaylandBackend::OnModifiers(void* AData, wl_keyboard*, std::uint32_t, std::uint32_t ADepressed,
                                  std::uint32_t ALatched, std::uint32_t ALocked, std::uint32_t AGroup) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  if (Self->FXkbState) xkb_state_update_mask(Self->FXkbState, ADepressed, ALatched, ALocked, 0, 0, AGroup);
}

void TWaylandBackend::OnRepeatInfo(void* AData, wl_keyboard*, int32_t ARate, int32_t ADelay) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  Self->FRepeatRate = std::max(0, ARate);
  Self->FRepeatDelay = std::max(0, ADelay);
  if (Self->FRepeatRate == 0) Self->StopRepeat();
}

void TWaylandBackend::OnTouchDown(void* AData, wl_touch*, std::uint32_t ASerial, std::uint32_t ATime,
                                  wl_surface* ASurface, int32_t AId, wl_fixed_t AX, wl_fixed_t AY) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  Self->TookInput(ASerial);
  TWindow* W = Self->OfSurface(ASurface);
  if (!W) return;
  TBackendEvent E;
  E.Kind = TEventKind::FingerDown;
  E.TimeMs = Self->FInputClock.Map(ATime, MonotonicMs());
  E.Window = W->Id;
  E.X = Self->ToBuffer(AX);
  E.Y = Self->ToBuffer(AY);
  Self->FTouchWindows[AId] = {W->Id, E.X, E.Y};
  E.FingerId = AId;
  E.Shift = Self->Modifiers() | ssTouch;
  Self->Push(E);
}

void TWaylandBackend::OnTouchMotion(void* AData, wl_touch*, std::uint32_t ATime, int32_t AId, wl_fixed_t AX,
                                    wl_fixed_t AY) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  auto It = Self->FTouchWindows.find(AId);
  if (It == Self->FTouchWindows.end()) return;
  TBackendEvent E;
  E.Kind = TEventKind::FingerMove;
  E.TimeMs = Self->FInputClock.Map(ATime, MonotonicMs());
  E.Window = It->second.Window;
  E.X = It->second.X = Self->ToBuffer(AX);
  E.Y = It->second.Y = Self->ToBuffer(AY);
  E.FingerId = AId;
  E.Shift = Self->Modifiers() | ssTouch;
  Self->Push(E);
}

void TWaylandBackend::OnTouchUp(void* AData, wl_touch*, std::uint32_t, std::uint32_t ATime, int32_t AId) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  auto It = Self->FTouchWindows.find(AId);
  if (It == Self->FTouchWindows.end()) return;
  TBackendEvent E;
  E.Kind = TEventKind::FingerUp;
  E.TimeMs = Self->FInputClock.Map(ATime, MonotonicMs());
  E.Window = It->second.Window;
  // Touch up carries no place: the finger leaves where it last was.
  E.X = It->second.X;
  E.Y = It->second.Y;
  E.FingerId = AId;
  E.Shift = Self->Modifiers() | ssTouch;
  Self->FTouchWindows.erase(It);
  Self->Push(E);
}

void TWaylandBackend::OnTouchCancel(void* AData, wl_touch*) {
  auto* Self = static_cast<TWaylandBackend*>(AData);
  for (auto [LId, LPoint] : Self->FTouchWindows) {
    TBackendEvent E;
    E.Kind = TEventKind::FingerCancel;
    E.Window = LPoint.Window;
    E.X = LPoint.X;
    E.Y = LPoint.Y;
    E.FingerId = LId;
    E.Shift = ssTouch;
    Self->Push(E);
  }
  Self->FTouchWindows.clear();
}

void TWaylandBackend::Push(TBackendEvent AEvent) {
  if (!AEvent.TimeMs) AEvent.TimeMs = MonotonicMs();
  FPending.push_back(AEvent);
}

void TWaylandBackend::Flush() {
  if (FDisplay && !FFailed && wl_display_flush(FDisplay) < 0 && errno != EAGAIN) FFailed = true;
}

// Dispatches what the compositor has sent so far, without waiting.
void TWaylandBackend::ReadWaiting() {
  if (FFailed) return;
  while (wl_display_prepare_read(FDisplay) != 0)
    if (wl_display_dispatch_pending(FDisplay) < 0) {
      FFailed = true;
      return;
    }
  pollfd LFd = {wl_display_get_fd(FDisplay), POLLIN, 0};
  if (poll(&LFd, 1, 0) > 0 && (LFd.revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(FDisplay) < 0) FFailed = true;
  } else {
    wl_display_cancel_read(FDisplay);
  }
  if (!FFailed && wl_display_dispatch_pending(FDisplay) < 0) FFailed = true;
}

bool TWaylandBackend::WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) {
  const std::uint64_t LDeadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(0, ATimeoutMs));
  for (;;) {
    if (QuitSignals::Take()) {
      char LDrain[16];
      while (read(FSignalPipe[0], LDrain, sizeof LDrain) > 0) {
      }
      AEvent = {};
      AEvent.Kind = TEventKind::Quit;
      AEvent.TimeMs = MonotonicMs();
      return true;
    }
    if (!FFailed && wl_display_dispatch_pending(FDisplay) < 0) FFailed = true;
    if (FFailed) {
      // The compositor went away: nothing more can be shown.
      AEvent = {};
      AEvent.Kind = TEventKind::Quit;
      AEvent.TimeMs = MonotonicMs();
      return true;
    }
    const std::uint64_t LNow = MonotonicMs();
    // After a long paint the key's release may wait unread while its repeat falls due.
    if (FRepeatCode && FKeyboardWindow && LNow >= FRepeatNext) ReadWaiting();
    if (FRepeatCode && FKeyboardWindow && LNow >= FRepeatNext && !FFailed) {
      FRepeatNext = LNow + std::max<std::uint64_t>(1, 1000 / static_cast<std::uint64_t>(FRepeatRate));
      KeyEvent(FRepeatCode, true);
    }
    if (!FPending.empty()) {
      AEvent = FPending.front();
      FPending.pop_front();
      return true;
    }
    int LWait = ATimeoutMs < 0 ? -1 : static_cast<int>(LDeadline > LNow ? LDeadline - LNow : 0);
    if (FRepeatCode && FKeyboardWindow) {
      const int LRepeat = static_cast<int>(FRepeatNext > LNow ? FRepeatNext - LNow : 0);
      LWait = LWait < 0 ? LRepeat : std::min(LWait, LRepeat);
    }
    if (const int LWrites = FClipboard.WaitLimitMs(LNow); LWrites >= 0)
      LWait = LWait < 0 ? LWrites : std::min(LWait, LWrites);
    while (wl_display_prepare_read(FDisplay) != 0)
      if (wl_display_dispatch_pending(FDisplay) < 0) {
        FFailed = true;
        break;
      }
    if (FFailed) continue;
    Flush();
    FPollFds.assign({{wl_display_get_fd(FDisplay), POLLIN, 0}, {FSignalPipe[0], POLLIN, 0}});
    FClipboard.AddPollFds(FPollFds);
    const std::size_t LOwnFds = FPollFds.size();
    FMainContext.Prepare(FPollFds, LWait);
    const int LReady = poll(FPollFds.data(), FPollFds.size(), LWait);
    if (LReady > 0 && (FPollFds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
      if (wl_display_read_events(FDisplay) < 0) FFailed = true;
    } else {
      wl_display_cancel_read(FDisplay);
    }
    const bool LGlibRan = FMainContext.Dispatch(FPollFds);
    FPollFds.resize(LOwnFds);
    if (FPollFds.size() > 2) FClipboard.Service(MonotonicMs());
    if (!FFailed && wl_display_dispatch_pending(FDisplay) < 0) FFailed = true;
    if (!FPending.empty() || QuitSignals::Pending() || FFailed) continue;
    // What GLib ran may have changed the screens: the loop paints before waiting again.
    if (LGlibRan) return false;
    if (FRepeatCode && FKeyboardWindow && MonotonicMs() >= FRepeatNext) continue;
    if (ATimeoutMs >= 0 && MonotonicMs() >= LDeadline) return false;
  }
}

void TWaylandBackend::SetClipboardText(const std::string& AText, bool APrimary) {
  FClipboard.SetText(AText, APrimary, FInputSerial);
  Flush();
}

std::unique_ptr<TBackend> CreateWaylandBackend() { return std::make_unique<TWaylandBackend>(); }
