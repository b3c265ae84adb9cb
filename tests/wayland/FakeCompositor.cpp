/*
 * Runs a small Wayland server on its own thread and private socket, so that a client backend can
 * be driven with input and its requests observed. Client requests arrive in the handler tables,
 * which keep state in a TSurface or TSource hung on the resource and report results to the
 * TFakeCompositor. In the other direction the Send methods queue tasks through Run, and Loop
 * carries them out, because Wayland objects are touched only on that thread while it runs. FLock
 * guards what both threads use: the task queue, the stop flag and the records that the getters
 * hand out as copies.
 */
#include "tests/wayland/FakeCompositor.h"

#include <future>
#include <utility>
#include <linux/input-event-codes.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <utility>

#include "fractional-scale-v1-server-protocol.h"
#include "pointer-gestures-unstable-v1-server-protocol.h"
#include "primary-selection-unstable-v1-server-protocol.h"
#include "server-decoration-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

// Requests the backend never makes are left out of the tables.
struct TFakeCompositor::TSurface {
  // One TSurface is the user data of a wl_surface and also of its xdg_surface, toplevel and
  // viewport. DestroySurface deletes it and sets the user data of those three to null.
  TFakeCompositor* Owner = nullptr;
  wl_resource* Resource = nullptr;
  // The pending members collect requests until the next commit. Buffer, callbacks and damage are
  // used up by that commit, while scale and destination keep their value for later ones.
  wl_resource* PendingBuffer = nullptr;
  std::vector<wl_resource*> PendingFrames;
  std::vector<TRect> PendingDamage;
  int BufferScale = 1, PendingBufferScale = 1;
  wl_resource* Viewport = nullptr;
  // -1 means that no destination size is set.
  int DestinationWidth = -1, DestinationHeight = -1, PendingDestinationWidth = -1, PendingDestinationHeight = -1;
  wl_resource* XdgSurface = nullptr;
  wl_resource* Toplevel = nullptr;
  // Set by the commit that triggers the first configure, so that later commits don't send another.
  bool Configured = false;
  std::uint32_t AckedSerial = 0;  // applied by the next commit
};

// One offer of clipboard or primary selection content by the client. It is the user data of its
// source resource and lives exactly as long; Types keeps the order in which the client offered
// them.
struct TFakeCompositor::TSource {
  TFakeCompositor* Owner = nullptr;
  wl_resource* Resource = nullptr;
  bool Primary = false;
  std::vector<std::string> Types;
};

namespace {

// Meant for wl_surface resources, whose user data stays set for their whole life. An xdg_surface,
// toplevel or viewport can outlive its surface and then has null user data, so their handlers cast
// for themselves and test the result.
TFakeCompositor::TSurface* SurfaceOf(wl_resource* R) {
  return static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R));
}
void DestroyResource(wl_client*, wl_resource* R) { wl_resource_destroy(R); }
void Ignore(wl_client*, wl_resource*) {}

// Only remembers the buffer. Attaching null leaves nothing pending, and the next commit then
// records no frame.
void SurfaceAttach(wl_client*, wl_resource* R, wl_resource* ABuffer, int32_t, int32_t) { SurfaceOf(R)->PendingBuffer = ABuffer; }
// Damage in surface coordinates is dropped; only damage given in buffer pixels, through
// SurfaceDamageBuffer, ends up in a commit record.
void SurfaceDamage(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
// A frame callback waits in PendingFrames until the commit. From there it is either answered at
// once or moved to FWaitingFrames for the next tick of the clock in Loop.
void SurfaceFrame(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  wl_resource* L = wl_resource_create(AClient, &wl_callback_interface, 1, AId);
  // A client that goes takes its callbacks with it.
  wl_resource_set_implementation(L, nullptr, SurfaceOf(R)->Owner, [](wl_resource* F) {
    // Without this the clock would later send to a callback that no longer exists. For one that
    // never reached the waiting list the erase finds nothing.
    std::erase(static_cast<TFakeCompositor*>(wl_resource_get_user_data(F))->FWaitingFrames, F);
  });
  SurfaceOf(R)->PendingFrames.push_back(L);
}
void SurfaceRegion(wl_client*, wl_resource*, wl_resource*) {}
void SurfaceTransform(wl_client*, wl_resource*, int32_t) {}
void SurfaceBufferScale(wl_client*, wl_resource* R, int32_t AScale) { SurfaceOf(R)->PendingBufferScale = AScale; }
void SurfaceDamageBuffer(wl_client*, wl_resource* R, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) {
  SurfaceOf(R)->PendingDamage.push_back(TRect::Bounds(AX, AY, AWidth, AHeight));
}

// The toplevel event carries size and state, and the xdg_surface event closes the group with the
// serial the client has to acknowledge, so the two must go out in this order. Runs on the loop
// thread, which alone advances FSerial.
void SendConfigure(TFakeCompositor::TSurface& S) {
  wl_array LStates;
  wl_array_init(&LStates);
  *static_cast<std::uint32_t*>(wl_array_add(&LStates, sizeof(std::uint32_t))) = XDG_TOPLEVEL_STATE_MAXIMIZED;
  xdg_toplevel_send_configure(S.Toplevel, S.Owner->FOptions.Width, S.Owner->FOptions.Height, &LStates);
  // The event has been written out by now, so the array can go.
  wl_array_release(&LStates);
  S.Owner->FConfigureSerial = S.Owner->FSerial++;
  xdg_surface_send_configure(S.XdgSurface, S.Owner->FConfigureSerial);
}

// Applies the pending state first, so that the commit record below shows the scale and destination
// that belong to this buffer. Frame callbacks come last, after the buffer has been recorded and
// released.
void SurfaceCommit(wl_client*, wl_resource* R) {
  TFakeCompositor::TSurface& S = *SurfaceOf(R);
  S.BufferScale = S.PendingBufferScale;
  S.DestinationWidth = S.PendingDestinationWidth;
  S.DestinationHeight = S.PendingDestinationHeight;
  // Taking the serial out and leaving 0 reports each acknowledgement once, with the first commit
  // that follows it.
  if (S.AckedSerial) S.Owner->Applied(std::exchange(S.AckedSerial, 0));
  // A toplevel's first commit asks for its configure; the client has to wait for that before it
  // attaches a buffer.
  if (S.Toplevel && !S.Configured) {
    S.Configured = true;
    SendConfigure(S);
  }
  if (S.PendingBuffer) {
    // Null for a buffer that isn't shared memory. Its size is then recorded as -1 and its frame
    // stays empty.
    wl_shm_buffer* B = wl_shm_buffer_get(S.PendingBuffer);
    // Other surfaces, such as a cursor, have their buffer released without leaving a record.
    if (S.Toplevel) {
      TFakeCompositor::TCommit C;
      C.BufferWidth = B ? wl_shm_buffer_get_width(B) : -1;
      C.BufferHeight = B ? wl_shm_buffer_get_height(B) : -1;
      C.BufferScale = S.BufferScale;
      C.Viewport = S.Viewport != nullptr;
      C.DestinationWidth = S.DestinationWidth;
      C.DestinationHeight = S.DestinationHeight;
      C.Damage = S.PendingDamage;
      // Microseconds on the steady clock, so a test in the same process can compare them with its
      // own readings.
      C.AtUs = std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
      // Every buffer the backend shows holds the whole frame.
      TFakeCompositor::TFrame F;
      if (B) {
        F.Width = C.BufferWidth;
        F.Height = C.BufferHeight;
        F.Pixels.resize(std::size_t(F.Width) * F.Height);
        // Between begin and end libwayland copes with a client that shrinks the memory pool during
        // the read, which would otherwise end the process with a bus error.
        wl_shm_buffer_begin_access(B);
        const auto* LData = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(B));
        const int LStride = wl_shm_buffer_get_stride(B);
        // Copied row by row because the stride may be larger than the pixels need. With a width of
        // 3 and a stride of 16, row 2 is read from byte 32, 12 bytes long, and lands at pixel 6.
        for (int Y = 0; Y < F.Height; ++Y)
          std::memcpy(&F.Pixels[std::size_t(Y) * F.Width], LData + std::size_t(Y) * LStride, std::size_t(F.Width) * 4);
        wl_shm_buffer_end_access(B);
      }
      S.Owner->Record(S.Resource, C, std::move(F));
    }
    // Shown at once: the client may have it back.
    wl_buffer_send_release(S.PendingBuffer);
    // The client may reuse or destroy the buffer after the release, so the pointer must not
    // survive into the next commit.
    S.PendingBuffer = nullptr;
  }
  S.PendingDamage.clear();
  // With a frame interval the callbacks wait for the next tick, which paces the client like a real
  // display. Without one they are answered inside the commit, and the client may draw as fast as
  // it can.
  if (S.Owner->FOptions.FrameIntervalMs > 0) {
    S.Owner->FWaitingFrames.insert(S.Owner->FWaitingFrames.end(), S.PendingFrames.begin(), S.PendingFrames.end());
  } else {
    for (wl_resource* F : S.PendingFrames) {
      wl_callback_send_done(F, 0);
      // A callback fires once, so the server destroys it right after "done".
      wl_resource_destroy(F);
    }
  }
  // These callbacks are now answered or owned by the waiting list; left here, DestroySurface would
  // destroy them a second time.
  S.PendingFrames.clear();
}

void SurfaceOffset(wl_client*, wl_resource*, int32_t, int32_t) {}

// The entries are positional and must follow the order of the requests in the protocol. The
// compositor is announced at version 4, so the offset request, which came with version 5, can't
// arrive.
const struct wl_surface_interface KSurface = {DestroyResource, SurfaceAttach, SurfaceDamage,      SurfaceFrame,
                                       SurfaceRegion,   SurfaceRegion, SurfaceCommit,      SurfaceTransform,
                                       SurfaceBufferScale, SurfaceDamageBuffer, SurfaceOffset};

// Called by libwayland when the resource goes, whether the client asked for it or left. Forget
// comes first, so that no later task or LastFrame finds the surface in the lists.
void DestroySurface(wl_resource* R) {
  TFakeCompositor::TSurface* S = SurfaceOf(R);
  S->Owner->Forget(R);
  // Callbacks that were never committed would get no answer any more.
  for (wl_resource* F : S->PendingFrames) wl_resource_destroy(F);
  // The role objects and the viewport may still exist on the client's side; null tells their
  // handlers that the surface is gone.
  for (wl_resource* L : {S->Viewport, S->Toplevel, S->XdgSurface})
    if (L) wl_resource_set_user_data(L, nullptr);
  delete S;
}

void CreateSurface(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  auto* S = new TFakeCompositor::TSurface;
  // The manager's user data is the compositor, put there by Bind. Each surface keeps it, so that
  // its handlers can reach the records.
  S->Owner = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  S->Resource = wl_resource_create(AClient, &wl_surface_interface, wl_resource_get_version(R), AId);
  wl_resource_set_implementation(S->Resource, &KSurface, S, DestroySurface);
}
void RegionRect(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
const struct wl_region_interface KRegion = {DestroyResource, RegionRect, RegionRect};
void CreateRegion(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  wl_resource* L = wl_resource_create(AClient, &wl_region_interface, wl_resource_get_version(R), AId);
  wl_resource_set_implementation(L, &KRegion, nullptr, nullptr);
}
const struct wl_compositor_interface KCompositor = {CreateSurface, CreateRegion};

// xdg-shell
void ToplevelParent(wl_client*, wl_resource*, wl_resource*) {}
void ToplevelString(wl_client*, wl_resource*, const char*) {}
void ToplevelFullscreen(wl_client*, wl_resource* R, wl_resource*) {
  // The request is counted but not answered with a new configure.
  if (auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R)))
    S->Owner->Count(&TFakeCompositor::TCounts::Fullscreens);
}
// Filled by name, leaving the remaining entries null. A backend that begins to use another
// toplevel request needs a handler here first.
const struct xdg_toplevel_interface KToplevel = [] {
  struct xdg_toplevel_interface L{};
  L.destroy = DestroyResource;
  L.set_parent = ToplevelParent;
  L.set_title = ToplevelString;
  L.set_app_id = ToplevelString;
  L.set_maximized = Ignore;
  L.unset_maximized = Ignore;
  L.set_fullscreen = ToplevelFullscreen;
  return L;
}();
// The surface can live on, and stays in the list of toplevel surfaces, without its toplevel. That
// is why ResendConfigure and SendClose test Toplevel before they send to it.
void DestroyToplevel(wl_resource* R) {
  if (auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R))) S->Toplevel = nullptr;
}
// R is the xdg_surface, but what goes on the list is the wl_surface, since input events name that
// one. No configure is sent yet; that waits for the first commit.
void GetToplevel(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R));
  if (!S) return;
  S->Toplevel = wl_resource_create(AClient, &xdg_toplevel_interface, 1, AId);
  wl_resource_set_implementation(S->Toplevel, &KToplevel, S, DestroyToplevel);
  S->Owner->AddToplevel(S->Resource);
}
void AckConfigure(wl_client*, wl_resource* R, std::uint32_t ASerial) {
  // Only noted here: an acknowledged configure counts as applied when the next commit arrives.
  if (auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R))) S->AckedSerial = ASerial;
}
const struct xdg_surface_interface KXdgSurface = [] {
  struct xdg_surface_interface L{};
  L.destroy = DestroyResource;
  L.get_toplevel = GetToplevel;
  L.ack_configure = AckConfigure;
  return L;
}();
void DestroyXdgSurface(wl_resource* R) {
  if (auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R))) S->XdgSurface = nullptr;
}
// The new xdg_surface shares the TSurface of the wl_surface it was made for.
void GetXdgSurface(wl_client* AClient, wl_resource*, std::uint32_t AId, wl_resource* ASurface) {
  TFakeCompositor::TSurface* S = SurfaceOf(ASurface);
  S->XdgSurface = wl_resource_create(AClient, &xdg_surface_interface, 1, AId);
  wl_resource_set_implementation(S->XdgSurface, &KXdgSurface, S, DestroyXdgSurface);
}
void Pong(wl_client*, wl_resource*, std::uint32_t) {}
const struct xdg_wm_base_interface KWmBase = [] {
  struct xdg_wm_base_interface L{};
  L.destroy = DestroyResource;
  L.get_xdg_surface = GetXdgSurface;
  L.pong = Pong;
  return L;
}();

// decorations, answered as the options say
TFakeCompositor* CompositorOf(wl_resource* R) { return static_cast<TFakeCompositor*>(wl_resource_get_user_data(R)); }
// The answer follows the options, whatever was asked. A client asking for client-side decoration
// while ServerSide is set is counted in ClientSideAsked and still told server-side.
void XdgDecorationMode(wl_client*, wl_resource* R, std::uint32_t AMode) {
  TFakeCompositor* Self = CompositorOf(R);
  if (AMode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE) Self->Count(&TFakeCompositor::TCounts::ClientSideAsked);
  zxdg_toplevel_decoration_v1_send_configure(R, Self->FOptions.ServerSide ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                                                          : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
}
const struct zxdg_toplevel_decoration_v1_interface KXdgDecoration = {DestroyResource, XdgDecorationMode, Ignore};
// The decoration hears nothing when it is created; the first configure comes when the client sets
// a mode.
void GetXdgDecoration(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource*) {
  CompositorOf(R)->Count(&TFakeCompositor::TCounts::XdgDecorations);
  wl_resource* D = wl_resource_create(AClient, &zxdg_toplevel_decoration_v1_interface, 1, AId);
  wl_resource_set_implementation(D, &KXdgDecoration, CompositorOf(R), nullptr);
}
const struct zxdg_decoration_manager_v1_interface KXdgDecorationManager = {DestroyResource, GetXdgDecoration};
// The KDE counterpart of XdgDecorationMode. Both add to the same ClientSideAsked, so a test
// needn't care which protocol the backend chose.
void KdeDecorationMode(wl_client*, wl_resource* R, std::uint32_t AMode) {
  TFakeCompositor* Self = CompositorOf(R);
  if (AMode == ORG_KDE_KWIN_SERVER_DECORATION_MANAGER_MODE_CLIENT) Self->Count(&TFakeCompositor::TCounts::ClientSideAsked);
  org_kde_kwin_server_decoration_send_mode(R, Self->FOptions.ServerSide ? ORG_KDE_KWIN_SERVER_DECORATION_MANAGER_MODE_SERVER
                                                                        : ORG_KDE_KWIN_SERVER_DECORATION_MANAGER_MODE_CLIENT);
}
const struct org_kde_kwin_server_decoration_interface KKdeDecoration = {DestroyResource, KdeDecorationMode};
void CreateKdeDecoration(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource*) {
  CompositorOf(R)->Count(&TFakeCompositor::TCounts::KdeDecorations);
  wl_resource* D = wl_resource_create(AClient, &org_kde_kwin_server_decoration_interface, 1, AId);
  wl_resource_set_implementation(D, &KKdeDecoration, CompositorOf(R), nullptr);
}
const struct org_kde_kwin_server_decoration_manager_interface KKdeDecorationManager = {CreateKdeDecoration};

// viewporter
void SetDestination(wl_client*, wl_resource* R, int32_t AWidth, int32_t AHeight) {
  // A viewport whose surface is gone is ignored. The size takes effect at the next commit.
  if (auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R))) {
    S->PendingDestinationWidth = AWidth;
    S->PendingDestinationHeight = AHeight;
  }
}
void SetSource(wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {}
const struct wp_viewport_interface KViewport = {DestroyResource, SetSource, SetDestination};
void DestroyViewport(wl_resource* R) {
  if (auto* S = static_cast<TFakeCompositor::TSurface*>(wl_resource_get_user_data(R))) {
    S->Viewport = nullptr;
    // Destroying the viewport unsets the destination, but like a new size only from the next
    // commit on.
    S->PendingDestinationWidth = S->PendingDestinationHeight = -1;
  }
}
void GetViewport(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource* ASurface) {
  TFakeCompositor::TSurface* S = SurfaceOf(ASurface);
  S->Viewport = wl_resource_create(AClient, &wp_viewport_interface, 1, AId);
  wl_resource_set_implementation(S->Viewport, &KViewport, S, DestroyViewport);
  // Here R is the viewporter itself, whose user data is the compositor and not a surface.
  static_cast<TFakeCompositor*>(wl_resource_get_user_data(R))->Count(&TFakeCompositor::TCounts::Viewports);
}
const struct wp_viewporter_interface KViewporter = {DestroyResource, GetViewport};

// fractional scale
const struct wp_fractional_scale_v1_interface KFractionalScale = {DestroyResource};
void DestroyFractionalScale(wl_resource* R) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  // SendPreferredScale goes through this list, so a destroyed object must leave it. The pointers,
  // keyboards, touches and holds below are kept in the same way.
  std::erase(Self->FFractionalScales, R);
}
void GetFractionalScale(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource*) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  wl_resource* L = wl_resource_create(AClient, &wp_fractional_scale_v1_interface, 1, AId);
  wl_resource_set_implementation(L, &KFractionalScale, Self, DestroyFractionalScale);
  Self->FFractionalScales.push_back(L);
  Self->Count(&TFakeCompositor::TCounts::FractionalScales);
  // The scale is given in 120ths, so 180 means 1.5. With 0 the client gets the object but no first
  // value.
  if (Self->FOptions.PreferredScale) wp_fractional_scale_v1_send_preferred_scale(L, Self->FOptions.PreferredScale);
}
const struct wp_fractional_scale_manager_v1_interface KFractionalManager = {DestroyResource, GetFractionalScale};

// seat: a pointer only
void SetCursor(wl_client*, wl_resource*, std::uint32_t, wl_resource*, int32_t, int32_t) {}
const struct wl_pointer_interface KPointer = {SetCursor, DestroyResource};
void DestroyPointer(wl_resource* R) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  std::erase(Self->FPointers, R);
}
// The pointer takes the version at which the client bound the seat, and the Send methods choose
// their events by it. Each pointer made is kept, and all of them receive the input.
void GetPointer(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  wl_resource* L = wl_resource_create(AClient, &wl_pointer_interface, wl_resource_get_version(R), AId);
  wl_resource_set_implementation(L, &KPointer, Self, DestroyPointer);
  Self->FPointers.push_back(L);
}
// A keyboard with the us layout.
const struct wl_keyboard_interface KKeyboard = {DestroyResource};
void DestroyKeyboard(wl_resource* R) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  std::erase(Self->FKeyboards, R);
}
// Compiles the layout with xkbcommon and passes its text through an anonymous memory file, as the
// protocol wants it. If a step fails no keymap is sent, and what was made up to then is still
// released.
void SendKeymap(wl_resource* R) {
  xkb_context* LContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names LNames{"evdev", "pc105", "us", "", ""};
  xkb_keymap* LKeymap = LContext ? xkb_keymap_new_from_names(LContext, &LNames, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  char* LText = LKeymap ? xkb_keymap_get_as_string(LKeymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  if (LText) {
    // The terminating zero counts as part of the size, because the client maps the file and reads
    // it as a C string.
    const std::size_t LSize = std::strlen(LText) + 1;
    const int LFd = memfd_create("fake-keymap", MFD_CLOEXEC);
    if (LFd >= 0 && write(LFd, LText, LSize) == static_cast<ssize_t>(LSize))
      wl_keyboard_send_keymap(R, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, LFd, static_cast<std::uint32_t>(LSize));
    // The event holds a duplicate of the descriptor, so this one is closed whether or not the
    // write succeeded.
    if (LFd >= 0) close(LFd);
    free(LText);
  }
  if (LKeymap) xkb_keymap_unref(LKeymap);
  if (LContext) xkb_context_unref(LContext);
}
void GetKeyboard(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  wl_resource* L = wl_resource_create(AClient, &wl_keyboard_interface, wl_resource_get_version(R), AId);
  wl_resource_set_implementation(L, &KKeyboard, Self, DestroyKeyboard);
  Self->FKeyboards.push_back(L);
  // Sent at once, as the client can't translate key codes without it.
  SendKeymap(L);
  // Older keyboards don't know this event. The rate is 25 repeats a second, after the delay from
  // the options.
  if (wl_resource_get_version(L) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
    wl_keyboard_send_repeat_info(L, 25, Self->FOptions.RepeatDelayMs);
}
// A touch screen.
const struct wl_touch_interface KTouch = {DestroyResource};
void DestroyTouch(wl_resource* R) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  std::erase(Self->FTouches, R);
}
void GetTouch(wl_client* AClient, wl_resource* R, std::uint32_t AId) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  wl_resource* L = wl_resource_create(AClient, &wl_touch_interface, wl_resource_get_version(R), AId);
  wl_resource_set_implementation(L, &KTouch, Self, DestroyTouch);
  Self->FTouches.push_back(L);
}
// Pointer gestures: holds only.
const struct zwp_pointer_gesture_hold_v1_interface KHold = {DestroyResource};
void DestroyHold(wl_resource* R) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  std::erase(Self->FHolds, R);
}
void GetHold(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource*) {
  auto* Self = static_cast<TFakeCompositor*>(wl_resource_get_user_data(R));
  wl_resource* L = wl_resource_create(AClient, &zwp_pointer_gesture_hold_v1_interface, wl_resource_get_version(R), AId);
  wl_resource_set_implementation(L, &KHold, Self, DestroyHold);
  Self->FHolds.push_back(L);
}
void GetNoGesture(wl_client*, wl_resource*, std::uint32_t, wl_resource*) {}
const struct zwp_pointer_gestures_v1_interface KGestures = {GetNoGesture, GetNoGesture, DestroyResource, GetHold};

// The clipboard and the primary selection: sources and the seat's devices.
TFakeCompositor::TSource* SourceOf(wl_resource* R) {
  // Null is a normal argument here: a client clears a selection by setting no source.
  return R ? static_cast<TFakeCompositor::TSource*>(wl_resource_get_user_data(R)) : nullptr;
}
TFakeCompositor* OwnerOf(wl_resource* R) { return static_cast<TFakeCompositor*>(wl_resource_get_user_data(R)); }
void SourceOffer(wl_client*, wl_resource* R, const char* AType) { SourceOf(R)->Types.push_back(AType); }
void SourceActions(wl_client*, wl_resource*, std::uint32_t) {}
const struct wl_data_source_interface KDataSource = {SourceOffer, DestroyResource, SourceActions};
const struct zwp_primary_selection_source_v1_interface KPrimarySource = {SourceOffer, DestroyResource};
// SourceGone still reads the source and compares its address, so it must run before the delete.
void DestroySource(wl_resource* R) {
  TFakeCompositor::TSource* S = SourceOf(R);
  S->Owner->SourceGone(S);
  delete S;
}
// Serves both protocols. The two tables differ, but their offer handler and the destructor are
// shared, so from here on only the Primary flag tells the two kinds apart.
void CreateSource(wl_client* AClient, wl_resource* R, std::uint32_t AId, bool APrimary) {
  auto* S = new TFakeCompositor::TSource;
  S->Owner = OwnerOf(R);
  S->Primary = APrimary;
  if (APrimary) {
    S->Resource = wl_resource_create(AClient, &zwp_primary_selection_source_v1_interface, 1, AId);
    wl_resource_set_implementation(S->Resource, &KPrimarySource, S, DestroySource);
  } else {
    S->Resource = wl_resource_create(AClient, &wl_data_source_interface, wl_resource_get_version(R), AId);
    wl_resource_set_implementation(S->Resource, &KDataSource, S, DestroySource);
  }
  S->Owner->SourceMade(APrimary);
}
void StartDrag(wl_client*, wl_resource*, wl_resource*, wl_resource*, wl_resource*, std::uint32_t) {}
void DataSetSelection(wl_client*, wl_resource* R, wl_resource* ASource, std::uint32_t ASerial) {
  // The flag picks the selection throughout: false is the clipboard, true the primary selection,
  // and it also serves as the array index 0 or 1.
  OwnerOf(R)->SetSelection(false, SourceOf(ASource), ASerial);
}
void PrimarySetSelection(wl_client*, wl_resource* R, wl_resource* ASource, std::uint32_t ASerial) {
  OwnerOf(R)->SetSelection(true, SourceOf(ASource), ASerial);
}
const struct wl_data_device_interface KDataDevice = {StartDrag, DataSetSelection, DestroyResource};
const struct zwp_primary_selection_device_v1_interface KPrimaryDevice = {PrimarySetSelection, DestroyResource};
void CreateDataSource(wl_client* AClient, wl_resource* R, std::uint32_t AId) { CreateSource(AClient, R, AId, false); }
void GetDataDevice(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource*) {
  wl_resource* L = wl_resource_create(AClient, &wl_data_device_interface, wl_resource_get_version(R), AId);
  // Needs no destructor, since the compositor keeps no list of devices and sends them no events.
  wl_resource_set_implementation(L, &KDataDevice, OwnerOf(R), nullptr);
}
const struct wl_data_device_manager_interface KDataDeviceManager = {CreateDataSource, GetDataDevice};
void CreatePrimarySource(wl_client* AClient, wl_resource* R, std::uint32_t AId) { CreateSource(AClient, R, AId, true); }
void GetPrimaryDevice(wl_client* AClient, wl_resource* R, std::uint32_t AId, wl_resource*) {
  wl_resource* L = wl_resource_create(AClient, &zwp_primary_selection_device_v1_interface, 1, AId);
  wl_resource_set_implementation(L, &KPrimaryDevice, OwnerOf(R), nullptr);
}
const struct zwp_primary_selection_device_manager_v1_interface KPrimaryManager = {CreatePrimarySource,
                                                                                GetPrimaryDevice, DestroyResource};
const struct wl_seat_interface KSeat = {GetPointer, GetKeyboard, GetTouch, DestroyResource};

// Passes the global's data, the TFakeCompositor, on as the user data of the new resource. The
// handlers of the managers depend on finding it there.
template <typename TInterface>
void Bind(wl_client* AClient, void* AData, std::uint32_t AVersion, std::uint32_t AId, const wl_interface* AWhat,
          const TInterface* AImplementation) {
  wl_resource* R = wl_resource_create(AClient, AWhat, static_cast<int>(AVersion), AId);
  wl_resource_set_implementation(R, AImplementation, AData, nullptr);
}

}  // namespace

// The order matters: first the folder, then the environment variable that libwayland reads when
// adding the socket, then the globals, and the thread last. Until the thread starts, everything
// here has the display to itself.
TFakeCompositor::TFakeCompositor(const TOptions& AOptions) : FOptions(AOptions) {
  char LTemplate[] = "/tmp/quenlo-fake-compositor-XXXXXX";
  // mkdtemp writes the chosen name into the array, which is why it isn't a constant string.
  if (!mkdtemp(LTemplate)) throw std::runtime_error("no temporary folder");
  FRuntimeDir = LTemplate;
  FSocket = "wayland-fake";
  FDisplay = wl_display_create();
  // The socket goes where XDG_RUNTIME_DIR says; the client is told the same.
  setenv("XDG_RUNTIME_DIR", FRuntimeDir.c_str(), 1);
  if (!FDisplay || wl_display_add_socket(FDisplay, FSocket.c_str()) != 0 || wl_display_init_shm(FDisplay) != 0)
    throw std::runtime_error("the fake compositor did not start");
  // The number is the highest version a client may bind; V in the lambda is the one it really
  // asked for.
  wl_global_create(FDisplay, &wl_compositor_interface, 4, this, [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
    Bind(C, D, V, I, &wl_compositor_interface, &KCompositor);
  });
  wl_global_create(FDisplay, &xdg_wm_base_interface, 1, this, [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
    Bind(C, D, V, I, &xdg_wm_base_interface, &KWmBase);
  });
  wl_global_create(FDisplay, &wl_output_interface, 2, this, [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
    auto* Self = static_cast<TFakeCompositor*>(D);
    wl_resource* R = wl_resource_create(C, &wl_output_interface, static_cast<int>(V), I);
    wl_resource_set_implementation(R, nullptr, Self, nullptr);
    const int S = Self->FOptions.OutputScale;
    wl_output_send_geometry(R, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "fake", "fake", WL_OUTPUT_TRANSFORM_NORMAL);
    // A mode is in physical pixels, while the configured window size is not scaled: a width of 800
    // at scale 2 is announced as 1600. The refresh rate is in thousandths of a hertz, so 60000 is
    // 60 Hz.
    wl_output_send_mode(R, WL_OUTPUT_MODE_CURRENT, Self->FOptions.Width * S, Self->FOptions.Height * S, 60000);
    wl_output_send_scale(R, S);
    // Closes the group of output events; the client applies them together.
    wl_output_send_done(R);
  });
  // Version 8 brings the wheel events in 120ths that SendWheel uses when it can.
  wl_global_create(FDisplay, &wl_seat_interface, 8, this, [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
    wl_resource* R = wl_resource_create(C, &wl_seat_interface, static_cast<int>(V), I);
    wl_resource_set_implementation(R, &KSeat, D, nullptr);
    wl_seat_send_capabilities(R, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD |
                                     (static_cast<TFakeCompositor*>(D)->FOptions.Touch ? WL_SEAT_CAPABILITY_TOUCH : 0));
  });
  // From here on the globals are optional. One switched off is never announced, so the backend
  // behaves as it would on a compositor that lacks the protocol.
  if (FOptions.PointerGestures)
    wl_global_create(FDisplay, &zwp_pointer_gestures_v1_interface, 3, this,
                     [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
                       Bind(C, D, V, I, &zwp_pointer_gestures_v1_interface, &KGestures);
                     });
  if (FOptions.Viewporter)
    wl_global_create(FDisplay, &wp_viewporter_interface, 1, this, [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
      // Binds are counted apart from the viewports made, so a test can tell a backend that found
      // the protocol from one that used it.
      static_cast<TFakeCompositor*>(D)->Count(&TCounts::ViewporterBinds);
      Bind(C, D, V, I, &wp_viewporter_interface, &KViewporter);
    });
  if (FOptions.FractionalScale)
    wl_global_create(FDisplay, &wp_fractional_scale_manager_v1_interface, 1, this,
                     [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
                       static_cast<TFakeCompositor*>(D)->Count(&TCounts::FractionalBinds);
                       Bind(C, D, V, I, &wp_fractional_scale_manager_v1_interface, &KFractionalManager);
                     });
  if (FOptions.DataDevice)
    wl_global_create(FDisplay, &wl_data_device_manager_interface, 3, this,
                     [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
                       Bind(C, D, V, I, &wl_data_device_manager_interface, &KDataDeviceManager);
                     });
  if (FOptions.PrimarySelection)
    wl_global_create(FDisplay, &zwp_primary_selection_device_manager_v1_interface, 1, this,
                     [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
                       Bind(C, D, V, I, &zwp_primary_selection_device_manager_v1_interface, &KPrimaryManager);
                     });
  if (FOptions.XdgDecoration)
    wl_global_create(FDisplay, &zxdg_decoration_manager_v1_interface, 1, this,
                     [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
                       Bind(C, D, V, I, &zxdg_decoration_manager_v1_interface, &KXdgDecorationManager);
                     });
  if (FOptions.KdeDecoration)
    wl_global_create(FDisplay, &org_kde_kwin_server_decoration_manager_interface, 1, this,
                     [](wl_client* C, void* D, std::uint32_t V, std::uint32_t I) {
                       wl_resource* R = wl_resource_create(C, &org_kde_kwin_server_decoration_manager_interface,
                                                           static_cast<int>(V), I);
                       wl_resource_set_implementation(R, &KKdeDecorationManager, D, nullptr);
                       // KDE's protocol announces a default as soon as it is bound. This is
                       // server-side whatever ServerSide says; the option decides only the answer
                       // to a mode request.
                       org_kde_kwin_server_decoration_manager_send_default_mode(
                           R, ORG_KDE_KWIN_SERVER_DECORATION_MANAGER_MODE_SERVER);
                     });
  FThread = std::thread([this] { Loop(); });
}

// The thread has to end before the display is touched from here. Destroying the clients then runs
// the resource destructors on this thread, while the members they use still exist. FLock must not
// be held meanwhile, because Forget and SourceGone take it.
TFakeCompositor::~TFakeCompositor() {
  {
    std::lock_guard G(FLock);
    FStop = true;
  }
  FThread.join();
  wl_display_destroy_clients(FDisplay);
  wl_display_destroy(FDisplay);
  std::error_code LIgnored;
  std::filesystem::remove_all(FRuntimeDir, LIgnored);
}

void TFakeCompositor::Loop() {
  wl_event_loop* LLoop = wl_display_get_event_loop(FDisplay);
  // The display's refresh: what was committed since the last tick is shown at the next.
  wl_event_source* LClock = nullptr;
  int LClockFd = -1;
  if (FOptions.FrameIntervalMs > 0) {
    LClockFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // Split into seconds and nanoseconds: 16 ms gives 0 s and 16000000 ns, 1500 ms gives 1 s and
    // 500000000 ns. The pair is used twice, for the period and for the first tick, because a first
    // tick of zero would leave the timer off.
    const long LNs = long(FOptions.FrameIntervalMs) * 1000000L;
    itimerspec LPeriod = {{LNs / 1000000000L, LNs % 1000000000L}, {LNs / 1000000000L, LNs % 1000000000L}};
    timerfd_settime(LClockFd, 0, &LPeriod, nullptr);
    LClock = wl_event_loop_add_fd(
        LLoop, LClockFd, WL_EVENT_READABLE,
        [](int AFd, std::uint32_t, void* AData) {
          std::uint64_t LTicks;
          // Reading clears the tick count; without it the descriptor would stay readable and the
          // loop would spin. Several missed ticks arrive as one.
          if (read(AFd, &LTicks, sizeof LTicks) != sizeof LTicks) return 0;
          auto* Self = static_cast<TFakeCompositor*>(AData);
          std::vector<wl_resource*> L;
          // The list is emptied by the swap before the callbacks go, since each destructor erases
          // from FWaitingFrames, which would upset a loop over that same list.
          L.swap(Self->FWaitingFrames);
          for (wl_resource* F : L) {
            wl_callback_send_done(F, 0);
            wl_resource_destroy(F);
          }
          return 0;
        },
        this);
  }
  for (;;) {
    std::vector<std::function<void()>> LTasks;
    {
      std::lock_guard G(FLock);
      if (FStop) {
        // The event source goes before the descriptor it watches is closed. Tasks still queued at
        // this point are dropped.
        if (LClock) wl_event_source_remove(LClock);
        if (LClockFd >= 0) close(LClockFd);
        return;
      }
      LTasks.swap(FTasks);
    }
    // Run with the lock released, because several tasks take it themselves.
    for (auto& T : LTasks) T();
    // Sends out what the tasks wrote before the wait begins. The second flush below does the same
    // for answers given by the request handlers.
    wl_display_flush_clients(FDisplay);
    // Run doesn't wake the loop, so this limit of 5 ms is also about the longest a new task waits
    // on an idle connection.
    wl_event_loop_dispatch(LLoop, 5);
    wl_display_flush_clients(FDisplay);
  }
}

// Returns before the task has run; tasks run later in the order they were queued. They must
// therefore capture their arguments by value unless the caller waits, as ResendConfigure does.
void TFakeCompositor::Run(std::function<void()> ATask) {
  std::lock_guard G(FLock);
  FTasks.push_back(std::move(ATask));
}

// The commits pile up over the whole run, while of the frames only the latest of each surface is
// kept.
void TFakeCompositor::Record(wl_resource* ASurface, const TCommit& ACommit, TFrame AFrame) {
  std::lock_guard G(FLock);
  FCommits.push_back(ACommit);
  FFrames[ASurface] = std::move(AFrame);
}

void TFakeCompositor::AddToplevel(wl_resource* ASurface) {
  std::lock_guard G(FLock);
  FToplevelSurfaces.push_back(ASurface);
}

// The entered and focused surfaces are cleared too. A new surface could get the same address, and
// would then receive motion or keys without the enter event that must come first.
void TFakeCompositor::Forget(wl_resource* ASurface) {
  std::lock_guard G(FLock);
  std::erase(FToplevelSurfaces, ASurface);
  FFrames.erase(ASurface);
  if (FEnteredSurface == ASurface) FEnteredSurface = nullptr;
  if (FFocusedSurface == ASurface) FFocusedSurface = nullptr;
}

// The newest toplevel surface still alive is meant, since erasing from the list keeps its order.
// The frame is empty when there is no such surface or it has shown no buffer yet.
TFakeCompositor::TFrame TFakeCompositor::LastFrame() {
  std::lock_guard G(FLock);
  if (FToplevelSurfaces.empty()) return {};
  auto It = FFrames.find(FToplevelSurfaces.back());
  return It == FFrames.end() ? TFrame{} : It->second;
}

void TFakeCompositor::Count(int TCounts::*AField) {
  std::lock_guard G(FLock);
  ++(FCounts.*AField);
}

void TFakeCompositor::Applied(std::uint32_t ASerial) {
  std::lock_guard G(FLock);
  FAppliedConfigure = ASerial;
}

// Waits until the loop thread has sent the configure, which is why its task may capture the local
// promise by reference. It must not be called from a task, as the thread would wait for itself. A
// test can wait for AppliedConfigure to reach the serial returned. Without a toplevel nothing is
// sent and the last serial used comes back.
std::uint32_t TFakeCompositor::ResendConfigure() {
  std::promise<std::uint32_t> LSent;
  std::future<std::uint32_t> LSerial = LSent.get_future();
  Run([this, &LSent] {
    if (!FToplevelSurfaces.empty() && SurfaceOf(FToplevelSurfaces.back())->Toplevel)
      SendConfigure(*SurfaceOf(FToplevelSurfaces.back()));
    LSent.set_value(FConfigureSerial);
  });
  return LSerial.get();
}

std::uint32_t TFakeCompositor::AppliedConfigure() {
  std::lock_guard G(FLock);
  return FAppliedConfigure;
}

std::vector<TFakeCompositor::TCommit> TFakeCompositor::Commits() {
  std::lock_guard G(FLock);
  return FCommits;
}

TFakeCompositor::TCounts TFakeCompositor::Counts() {
  std::lock_guard G(FLock);
  return FCounts;
}

void TFakeCompositor::SendPreferredScale(std::uint32_t AScale120) {
  Run([this, AScale120] {
    FOptions.PreferredScale = AScale120;  // for new surfaces too
    for (wl_resource* R : FFractionalScales) wp_fractional_scale_v1_send_preferred_scale(R, AScale120);
  });
}

// The first event on a surface must be an enter, later ones are motions. FEnteredSurface is left
// for the caller to set after its loop over the pointers; set here, the second pointer would get a
// motion without ever having entered.
void TFakeCompositor::PointerTo(wl_resource* P, wl_resource* ASurface, double AX, double AY) {
  if (FEnteredSurface == ASurface)
    wl_pointer_send_motion(P, 0, wl_fixed_from_double(AX), wl_fixed_from_double(AY));
  else
    wl_pointer_send_enter(P, FSerial++, ASurface, wl_fixed_from_double(AX), wl_fixed_from_double(AY));
  if (wl_resource_get_version(P) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(P);
}

void TFakeCompositor::SendPointerClick(double AX, double AY) {
  Run([this, AX, AY] {
    // As in the other input methods, an event sent before a toplevel exists is dropped, not kept
    // for later.
    if (FToplevelSurfaces.empty()) return;
    wl_resource* LSurface = FToplevelSurfaces.back();
    for (wl_resource* P : FPointers) {
      const bool LFrames = wl_resource_get_version(P) >= WL_POINTER_FRAME_SINCE_VERSION;
      PointerTo(P, LSurface, AX, AY);
      for (auto LState : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        if (LState == WL_POINTER_BUTTON_STATE_PRESSED) {
          std::lock_guard G(FLock);
          // Taken before the increment below, so it equals the serial the press carries: with
          // FSerial at 12 the press is 12 and the release 13. The lock is for LastPressSerial,
          // which other threads may call.
          FLastPressSerial = FSerial;
        }
        wl_pointer_send_button(P, FSerial++, 0, BTN_LEFT, LState);
        if (LFrames) wl_pointer_send_frame(P);
      }
    }
    FEnteredSurface = LSurface;
  });
}

namespace {
// Input events carry the time they happened, on the monotonic clock as compositors do.
std::uint32_t EventTime() {
  // Cut to the 32 bits the protocol has for it, so it wraps after about 49.7 days; only
  // differences mean anything.
  return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}
}  // namespace

void TFakeCompositor::SendTouch(TTouch AKind, int AId, double AX, double AY) {
  // Taken when the test calls, not when the task runs. The gaps between touches, from which a
  // client works out speed, are thus not blurred by the wait in the queue.
  const std::uint32_t LTime = EventTime();
  Run([this, AKind, AId, AX, AY, LTime] {
    if (FToplevelSurfaces.empty()) return;
    wl_resource* LSurface = FToplevelSurfaces.back();
    for (wl_resource* T : FTouches) {
      const wl_fixed_t X = wl_fixed_from_double(AX), Y = wl_fixed_from_double(AY);
      switch (AKind) {
        // Only the down event names the surface; motion and up are tied to it by the touch id.
        case TTouch::Down: wl_touch_send_down(T, FSerial++, LTime, LSurface, AId, X, Y); break;
        case TTouch::Motion: wl_touch_send_motion(T, LTime, AId, X, Y); break;
        case TTouch::Up: wl_touch_send_up(T, FSerial++, LTime, AId); break;
        case TTouch::Cancel: wl_touch_send_cancel(T); break;
      }
      // A frame closes each group of touch events. Cancel ends all touches at once and needs none.
      if (AKind != TTouch::Cancel) wl_touch_send_frame(T);
    }
  });
}

// The source comes first, then the distances, then the stop, and the frame binds them into one
// scroll step. An axis without movement is left out, while a stop is sent for both.
void TFakeCompositor::SendTouchpadScroll(double AX, double AY, double ADX, double ADY, bool AStop) {
  const std::uint32_t LTime = EventTime();
  Run([this, AX, AY, ADX, ADY, AStop, LTime] {
    if (FToplevelSurfaces.empty()) return;
    wl_resource* LSurface = FToplevelSurfaces.back();
    for (wl_resource* P : FPointers) {
      PointerTo(P, LSurface, AX, AY);
      wl_pointer_send_axis_source(P, WL_POINTER_AXIS_SOURCE_FINGER);
      if (ADX != 0) wl_pointer_send_axis(P, LTime, WL_POINTER_AXIS_HORIZONTAL_SCROLL, wl_fixed_from_double(ADX));
      if (ADY != 0) wl_pointer_send_axis(P, LTime, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(ADY));
      // The stop says that the fingers have left the touchpad, which is what lets a client start
      // to glide.
      if (AStop) {
        wl_pointer_send_axis_stop(P, LTime, WL_POINTER_AXIS_HORIZONTAL_SCROLL);
        wl_pointer_send_axis_stop(P, LTime, WL_POINTER_AXIS_VERTICAL_SCROLL);
      }
      wl_pointer_send_frame(P);
    }
    FEnteredSurface = LSurface;
  });
}

// One notch of the wheel is 120. Pointers of version 8 get that value as it is, older ones whole
// notches, so 240 arrives there as 2.
void TFakeCompositor::SendWheel(double AX, double AY, int AValue120) {
  Run([this, AX, AY, AValue120] {
    if (FToplevelSurfaces.empty()) return;
    wl_resource* LSurface = FToplevelSurfaces.back();
    for (wl_resource* P : FPointers) {
      PointerTo(P, LSurface, AX, AY);
      wl_pointer_send_axis_source(P, WL_POINTER_AXIS_SOURCE_WHEEL);
      if (wl_resource_get_version(P) >= WL_POINTER_AXIS_VALUE120_SINCE_VERSION)
        wl_pointer_send_axis_value120(P, WL_POINTER_AXIS_VERTICAL_SCROLL, AValue120);
      else
        wl_pointer_send_axis_discrete(P, WL_POINTER_AXIS_VERTICAL_SCROLL, AValue120 / 120);
      // The distance goes along in both cases, at 10 units a notch: 120 / 12 = 10, and half a
      // notch gives 5.
      wl_pointer_send_axis(P, 0, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(AValue120 / 12.0));
      wl_pointer_send_frame(P);
    }
    FEnteredSurface = LSurface;
  });
}

void TFakeCompositor::SendHold(double AX, double AY, int AFingers) {
  Run([this, AX, AY, AFingers] {
    if (FToplevelSurfaces.empty()) return;
    wl_resource* LSurface = FToplevelSurfaces.back();
    // The pointers are moved first, so that the client knows where the hold takes place.
    for (wl_resource* P : FPointers) PointerTo(P, LSurface, AX, AY);
    FEnteredSurface = LSurface;
    for (wl_resource* H : FHolds) {
      zwp_pointer_gesture_hold_v1_send_begin(H, FSerial++, 0, LSurface, std::uint32_t(AFingers));
      // The final 1 marks the hold as cancelled; begin and end leave together, so it has no
      // duration.
      zwp_pointer_gesture_hold_v1_send_end(H, FSerial++, 0, 1);
    }
  });
}

// AKey is a Linux input event code, as the evdev keymap sent by SendKeymap expects. Key up and key
// down are separate calls, and only a key down updates the serial of the last press.
void TFakeCompositor::SendKey(std::uint32_t AKey, bool ADown) {
  Run([this, AKey, ADown] {
    if (FToplevelSurfaces.empty()) return;
    wl_resource* LSurface = FToplevelSurfaces.back();
    for (wl_resource* K : FKeyboards) {
      // Gives the surface the keyboard focus first, with no keys held. FFocusedSurface changes
      // only after the loop, so that every keyboard gets its own enter.
      if (FFocusedSurface != LSurface) {
        wl_array LKeys;
        wl_array_init(&LKeys);
        wl_keyboard_send_enter(K, FSerial++, LSurface, &LKeys);
        wl_array_release(&LKeys);
      }
      if (ADown) {
        std::lock_guard G(FLock);
        FLastPressSerial = FSerial;
      }
      wl_keyboard_send_key(K, FSerial++, 0, AKey, ADown ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    FFocusedSurface = LSurface;
  });
}

void TFakeCompositor::SendClose() {
  Run([this] {
    if (FToplevelSurfaces.empty()) return;
    // This asks the client to close; the surface stays until the client destroys it.
    if (auto* S = static_cast<TSurface*>(wl_resource_get_user_data(FToplevelSurfaces.back())); S && S->Toplevel)
      xdg_toplevel_send_close(S->Toplevel);
  });
}

// ADepressed is the mask of the held modifiers in the keymap's own numbering. SendKey doesn't
// update the modifiers, so a test for a shortcut has to call this as well.
void TFakeCompositor::SendModifiers(std::uint32_t ADepressed) {
  Run([this, ADepressed] {
    for (wl_resource* K : FKeyboards) wl_keyboard_send_modifiers(K, FSerial++, ADepressed, 0, 0, 0);
  });
}

std::uint32_t TFakeCompositor::LastPressSerial() {
  std::lock_guard G(FLock);
  return FLastPressSerial;
}

// The previous source is told it was replaced, unless the client set the same one again. FCurrent
// needs no lock, as it is used on the loop thread only while that runs; the history below does,
// since Selections reads it.
void TFakeCompositor::SetSelection(bool APrimary, TSource* ASource, std::uint32_t ASerial) {
  TSource* LOld = FCurrent[APrimary];
  FCurrent[APrimary] = ASource;
  if (LOld && LOld != ASource) {
    if (APrimary)
      zwp_primary_selection_source_v1_send_cancelled(LOld->Resource);
    else
      wl_data_source_send_cancelled(LOld->Resource);
  }
  std::lock_guard G(FLock);
  // The types are copied because the source may be destroyed before a test looks. A cleared
  // selection is recorded with an empty list.
  FSelections[APrimary].push_back({ASource ? ASource->Types : std::vector<std::string>{}, ASerial});
}

void TFakeCompositor::SourceMade(bool APrimary) {
  std::lock_guard G(FLock);
  ++FCounts.Sources[APrimary];
}

void TFakeCompositor::SourceGone(TSource* ASource) {
  // Otherwise SendSelection would later use a deleted source.
  if (FCurrent[ASource->Primary] == ASource) FCurrent[ASource->Primary] = nullptr;
  std::lock_guard G(FLock);
  ++FCounts.SourcesDestroyed[ASource->Primary];
}

std::vector<TFakeCompositor::TSelection> TFakeCompositor::Selections(bool APrimary) {
  std::lock_guard G(FLock);
  return FSelections[APrimary];
}

// Asks the client to write the current selection into AFd, as if another program were pasting. The
// descriptor belongs to this method from the call on.
void TFakeCompositor::SendSelection(bool APrimary, const std::string& AType, int AFd) {
  Run([this, APrimary, AType, AFd] {
    if (TSource* S = FCurrent[APrimary]) {
      if (APrimary)
        zwp_primary_selection_source_v1_send_send(S->Resource, AType.c_str(), AFd);
      else
        wl_data_source_send_send(S->Resource, AType.c_str(), AFd);
    }
    // Closed even when no source is set, so a reader on the other end of the pipe sees the end of
    // the data and doesn't wait for ever.
    close(AFd);  // the message carries a copy
  });
}
