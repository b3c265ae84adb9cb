/*
 * Waits for the compositor's answer to a sync request, but only until a deadline, and routes
 * libwayland's client log through a switch that can silence it. The wait handles queued events
 * first, then flushes, polls and reads; the sync callback sets the flag that ends it.
 */
#include "platform/backend/wayland/WaylandStart.h"

#include <poll.h>
#include <time.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

bool GQuiet = false;

void OnLog(const char* AFormat, va_list AArgs) {
  if (!GQuiet) std::vfprintf(stderr, AFormat, AArgs);
}

std::int64_t NowMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::int64_t>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

void OnDone(void* AData, wl_callback*, std::uint32_t) { *static_cast<bool*>(AData) = true; }

}  // namespace

namespace WaylandStart {

void QuietLog(bool AQuiet) {
  GQuiet = AQuiet;
  wl_log_set_handler_client(OnLog);
}

TRoundTrip RoundTripWithin(wl_display* D, int ATimeoutMs) {
  static const wl_callback_listener KListener = {OnDone};
  bool LDone = false;
  wl_callback* LCallback = wl_display_sync(D);
  if (!LCallback) return TRoundTrip::Broken;
  wl_callback_add_listener(LCallback, &KListener, &LDone);
  // Fixed once, so interrupted polls and unrelated events use up the same allowance.
  const std::int64_t LDeadline = NowMs() + ATimeoutMs;
  TRoundTrip L = TRoundTrip::Done;
  while (!LDone) {
    // Nonzero means events are already queued: they must be dispatched before the socket may be
    // read, and one may be the answer.
    if (wl_display_prepare_read(D) != 0) {
      if (wl_display_dispatch_pending(D) < 0) L = TRoundTrip::Broken;
      if (L != TRoundTrip::Done) break;
      continue;
    }
    if (wl_display_flush(D) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(D);
      L = TRoundTrip::Broken;
      break;
    }
    const std::int64_t LLeft = LDeadline - NowMs();
    pollfd LFd{wl_display_get_fd(D), POLLIN, 0};
    const int LReady = LLeft > 0 ? poll(&LFd, 1, static_cast<int>(LLeft)) : 0;
    if (LReady <= 0) {
      wl_display_cancel_read(D);
      if (LReady < 0 && errno == EINTR) continue;
      L = LReady == 0 ? TRoundTrip::TimedOut : TRoundTrip::Broken;
      break;
    }
    if (wl_display_read_events(D) < 0 || wl_display_dispatch_pending(D) < 0) {
      L = TRoundTrip::Broken;
      break;
    }
  }
  // The callback points at LDone on this stack, so it must go before returning, also after a
  // timeout.
  wl_callback_destroy(LCallback);
  return L;
}

}  // namespace WaylandStart
