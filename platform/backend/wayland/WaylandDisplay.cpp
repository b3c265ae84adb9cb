/*
 * Connects to the compositor, binds the globals and then waits for events on one set of
 * descriptors. Connect makes two round trips: during the first, OnRegistryGlobal offers each
 * global to OnGlobal and keeps those the display needs itself, so OnGlobal has to be set before
 * Connect. Afterwards Poll, ReadWaiting or the dispatch calls run the listeners, which write
 * straight into the fields. A broken connection sets FFailed, which nothing here clears. Close
 * releases the proxies and then the connection they live on.
 */
#include "platform/backend/wayland/WaylandDisplay.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/backend/Backend.h"
#include "platform/backend/QuitSignals.h"
#include "platform/core/Exception.h"
#include "platform/backend/wayland/WaylandScale.h"
#include "platform/backend/wayland/WaylandStart.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {
// The pong has to carry the ping's own serial. It goes out only while events are being dispatched,
// so a long stall makes the compositor take us for hung.
void OnPing(void*, xdg_wm_base* ABase, std::uint32_t ASerial) { xdg_wm_base_pong(ABase, ASerial); }
}  // namespace

// Setting the wall clock does not move this one, so differences between two readings hold. Seconds
// are widened before the multiplication: 12 s and 345678901 ns give 12345.
std::uint64_t WaylandMonotonicMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::uint64_t>(T.tv_sec) * 1000 + static_cast<std::uint64_t>(T.tv_nsec) / 1000000;
}

void TWaylandDisplay::OnRegistryGlobal(void* AData, wl_registry* ARegistry, std::uint32_t AName,
                                       const char* AInterface, std::uint32_t AVersion) {
  // The listeners are static because libwayland keeps the pointer to them, not a copy.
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
  auto* Self = static_cast<TWaylandDisplay*>(AData);
  const std::string LName = AInterface;
  // The other owners are asked first; a global they take is not bound a second time here.
  if (Self->OnGlobal && Self->OnGlobal(ARegistry, AName, LName, AVersion)) return;
  // Version 4 brings wl_surface.damage_buffer, damage counted in buffer pixels. An older
  // compositor leaves FCompositor null, and Connect then throws.
  if (LName == wl_compositor_interface.name && AVersion >= 4) {
    Self->FCompositor = static_cast<wl_compositor*>(wl_registry_bind(ARegistry, AName, &wl_compositor_interface, 4));
  } else if (LName == wl_shm_interface.name) {
    Self->FShm = static_cast<wl_shm*>(wl_registry_bind(ARegistry, AName, &wl_shm_interface, 1));
  } else if (LName == xdg_wm_base_interface.name) {
    // Version 2 tells of tiling, where a tiled window's size is the usable area.
    Self->FWmBase = static_cast<xdg_wm_base*>(
        wl_registry_bind(ARegistry, AName, &xdg_wm_base_interface, std::min<std::uint32_t>(AVersion, 2)));
    xdg_wm_base_add_listener(Self->FWmBase, &KWmBaseListener, Self);
  } else if (LName == wp_viewporter_interface.name) {
    Self->FViewporterName = AName;  // bound only with the fractional scale
  } else if (LName == wp_fractional_scale_manager_v1_interface.name) {
    Self->FFractionalManagerName = AName;
  } else if (LName == wl_output_interface.name && !Self->FOutput && AVersion >= 2) {
    // The first output announced is the one kept, so scale and size are those of that output even
    // with several monitors. Version 2 is the first to send the scale event.
    Self->FOutput = static_cast<wl_output*>(wl_registry_bind(ARegistry, AName, &wl_output_interface, 2));
    wl_output_add_listener(Self->FOutput, &KOutputListener, Self);
  }
}

void TWaylandDisplay::OnOutputMode(void* AData, wl_output*, std::uint32_t AFlags, int32_t AWidth, int32_t AHeight,
                                   int32_t) {
  auto* Self = static_cast<TWaylandDisplay*>(AData);
  // An output may list modes it is not using; these must not overwrite the size.
  if (!(AFlags & WL_OUTPUT_MODE_CURRENT)) return;
  Self->FOutputWidth = AWidth;
  Self->FOutputHeight = AHeight;
}

void TWaylandDisplay::OnOutputScale(void* AData, wl_output*, int32_t AFactor) {
  // Kept at 1 or more, so that it can be multiplied and divided by.
  static_cast<TWaylandDisplay*>(AData)->FScale = std::max(1, AFactor);
}

// A throw leaves what was already opened in the fields, where Close, at the latest from the
// destructor, releases it.
void TWaylandDisplay::Connect() {
  static const wl_registry_listener KRegistryListener = {OnRegistryGlobal, OnRegistryRemove};
  // The library's own complaint (no XDG_RUNTIME_DIR, say) would be a second
  // line, or a needless one where X11 then works.
  WaylandStart::QuietLog(true);
  FDisplay = wl_display_connect(nullptr);
  if (!FDisplay) {
    WaylandStart::QuietLog(false);
    const char* LRuntime = std::getenv("XDG_RUNTIME_DIR");
    const char* LSocket = std::getenv("WAYLAND_DISPLAY");
    throw EBackendError(std::string("No Wayland compositor answers at ") + LSocket +
                        (LSocket[0] != '/' && (!LRuntime || LRuntime[0] != '/') ? " (XDG_RUNTIME_DIR is not set)" : ""));
  }
  FRegistry = wl_display_get_registry(FDisplay);
  wl_registry_add_listener(FRegistry, &KRegistryListener, this);
  // The first round trip names the globals, the second brings their first events.
  WaylandStart::TRoundTrip LStart = WaylandStart::RoundTripWithin(FDisplay, ConnectTimeoutMs);
  // Each round trip has the full timeout to itself, so a slow compositor can hold the start for
  // nearly 10 seconds.
  if (LStart == WaylandStart::TRoundTrip::Done) LStart = WaylandStart::RoundTripWithin(FDisplay, ConnectTimeoutMs);
  WaylandStart::QuietLog(false);
  if (LStart == WaylandStart::TRoundTrip::TimedOut)
    throw EBackendError(std::string("The Wayland compositor at ") + std::getenv("WAYLAND_DISPLAY") +
                        " did not answer within " + std::to_string(ConnectTimeoutMs / 1000) + " seconds");
  if (LStart == WaylandStart::TRoundTrip::Broken)
    throw EBackendError("The Wayland compositor broke the connection at start");
  if (!FCompositor || !FShm || !FWmBase)
    throw EBackendError("The Wayland compositor offers no shared-memory windows (wl_compositor 4, wl_shm, xdg_wm_base)");
  // Globals come in any order, so the two names are only noted on arrival and bound here, once it
  // is known that both exist. A name of 0 stands for not offered.
  if (ChooseWaylandScaling(FFractionalManagerName != 0, FViewporterName != 0) == TWaylandScaling::Fractional) {
    FViewporter =
        static_cast<wp_viewporter*>(wl_registry_bind(FRegistry, FViewporterName, &wp_viewporter_interface, 1));
    FFractionalManager = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(FRegistry, FFractionalManagerName, &wp_fractional_scale_manager_v1_interface, 1));
  }
  // Non-blocking, so that the loop in TakeQuit ends when the pipe is empty; close-on-exec, so that
  // programs we start do not inherit it.
  if (pipe2(FSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EBackendError(std::string("Cannot create a pipe: ") + std::strerror(errno));
}

// Needs the pipe that Connect makes. FCatching lets Close remove the handlers only if they were
// installed here.
void TWaylandDisplay::CatchQuitSignals() {
  QuitSignals::Install(FSignalPipe[1]);
  FCatching = true;
}

bool TWaylandDisplay::TakeQuit() {
  if (!QuitSignals::Take()) return false;
  char LDrain[16];
  // Poll watches this pipe, so a byte left in it would make each later wait return at once.
  while (read(FSignalPipe[0], LDrain, sizeof LDrain) > 0) {
  }
  return true;
}

// Can be called again: every member is emptied as it is released.
void TWaylandDisplay::Close() {
  // The handlers go before the pipe does, or a late signal could write to a descriptor number that
  // was closed or already reused.
  if (std::exchange(FCatching, false)) QuitSignals::Remove();
  for (int& Fd : FSignalPipe)
    if (Fd >= 0) close(std::exchange(Fd, -1));
  if (FOutput) wl_output_destroy(std::exchange(FOutput, nullptr));
  if (FWmBase) xdg_wm_base_destroy(std::exchange(FWmBase, nullptr));
  if (FFractionalManager) wp_fractional_scale_manager_v1_destroy(std::exchange(FFractionalManager, nullptr));
  if (FViewporter) wp_viewporter_destroy(std::exchange(FViewporter, nullptr));
  if (FShm) wl_shm_destroy(std::exchange(FShm, nullptr));
  if (FCompositor) wl_compositor_destroy(std::exchange(FCompositor, nullptr));
  if (FRegistry) wl_registry_destroy(std::exchange(FRegistry, nullptr));
  if (FDisplay) {
    // The destroy requests above are only buffered so far; this tries to send them before the
    // socket closes.
    wl_display_flush(FDisplay);
    wl_display_disconnect(std::exchange(FDisplay, nullptr));
  }
}

void TWaylandDisplay::Flush() {
  // EAGAIN means the socket is full, not broken: the rest stays buffered for a later flush.
  if (FDisplay && !FFailed && wl_display_flush(FDisplay) < 0 && errno != EAGAIN) FFailed = true;
}

bool TWaylandDisplay::DispatchPending() {
  if (!FFailed && wl_display_dispatch_pending(FDisplay) < 0) FFailed = true;
  return !FFailed;
}

bool TWaylandDisplay::DispatchBlocking() {
  if (FFailed || wl_display_dispatch(FDisplay) < 0) FFailed = true;
  return !FFailed;
}

void TWaylandDisplay::ReadWaiting() {
  if (FFailed) return;
  // prepare_read refuses while events are queued, so these are dispatched until it agrees. Once it
  // has agreed, exactly one read_events or cancel_read must follow.
  while (wl_display_prepare_read(FDisplay) != 0)
    if (wl_display_dispatch_pending(FDisplay) < 0) {
      FFailed = true;
      return;
    }
  pollfd LFd = {wl_display_get_fd(FDisplay), POLLIN, 0};
  // A timeout of 0 only looks. Errors and hangups also lead to the read, which is what reports the
  // failure.
  if (poll(&LFd, 1, 0) > 0 && (LFd.revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(FDisplay) < 0) FFailed = true;
  } else {
    wl_display_cancel_read(FDisplay);
  }
  // read_events merely queues what it read; the listeners run here.
  DispatchPending();
}

bool TWaylandDisplay::Poll(int AWaitMs) {
  while (wl_display_prepare_read(FDisplay) != 0)
    if (wl_display_dispatch_pending(FDisplay) < 0) {
      FFailed = true;
      return false;
    }
  // Requests must leave before we sleep, or we could wait for an answer to something never sent.
  Flush();
  FPollFds.assign({{wl_display_get_fd(FDisplay), POLLIN, 0}, {FSignalPipe[0], POLLIN, 0}});
  if (AddPollFds) AddPollFds(FPollFds);
  // The first two entries are the compositor and the signal pipe; whatever AddPollFds appended is
  // counted as others.
  const std::size_t LOthers = FPollFds.size() - 2;
  // Taken before Prepare, so that the resize below cuts off what was added after this point.
  const std::size_t LOwnFds = FPollFds.size();
  FMainContext.Prepare(FPollFds, AWaitMs);
  const int LReady = poll(FPollFds.data(), FPollFds.size(), AWaitMs);
  if (LReady > 0 && (FPollFds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(FDisplay) < 0) FFailed = true;
  } else {
    // Also reached on a timeout, on an interrupted poll, and when another descriptor woke us.
    wl_display_cancel_read(FDisplay);
  }
  const bool LGlibRan = FMainContext.Dispatch(FPollFds);
  FPollFds.resize(LOwnFds);
  // Called even if none of the others' descriptors is ready; they have to look for themselves.
  if (LOthers > 0 && ServicePollFds) ServicePollFds();
  DispatchPending();
  return LGlibRan;
}
