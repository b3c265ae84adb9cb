/*
 * Lets GLib's default main context share the caller's poll. Prepare appends GLib's descriptors to
 * the caller's and may shorten the timeout; after polling, Dispatch takes the results from the
 * same positions and runs what is ready. Both do nothing until Activate has acquired the context.
 */
#include "platform/backend/MainContextPoll.h"

#include <glib.h>

#include <algorithm>

namespace {
bool GActive = false;
}

void TMainContextPoll::Activate() {
  if (GActive) return;
  GActive = g_main_context_acquire(nullptr);
}

bool TMainContextPoll::Active() { return GActive; }

void TMainContextPoll::Prepare(std::vector<pollfd>& AFds, int& ATimeoutMs) {
  FPrepared = false;
  if (!GActive) return;
  GMainContext* LContext = g_main_context_default();
  g_main_context_prepare(LContext, &FPriority);
  FFirst = AFds.size();
  std::vector<GPollFD> LFds(8);
  int LTimeout = -1;
  for (;;) {
    const int LNeed = g_main_context_query(LContext, FPriority, &LTimeout, LFds.data(), static_cast<int>(LFds.size()));
    if (LNeed <= static_cast<int>(LFds.size())) {
      LFds.resize(static_cast<std::size_t>(LNeed));
      break;
    }
    // The query returns how many entries it needs: if 11 don't fit in 8, grow and ask again.
    LFds.resize(static_cast<std::size_t>(LNeed));
  }
  FCount = LFds.size();
  for (const GPollFD& F : LFds) AFds.push_back({F.fd, static_cast<short>(F.events), 0});
  // A negative timeout means no limit: -1 with GLib's 50 gives 50, 16 with 50 stays 16.
  if (LTimeout >= 0) ATimeoutMs = ATimeoutMs < 0 ? LTimeout : std::min(ATimeoutMs, LTimeout);
  FPrepared = true;
}

bool TMainContextPoll::Dispatch(const std::vector<pollfd>& AFds) {
  if (!FPrepared) return false;
  // Each Prepare allows one Dispatch.
  FPrepared = false;
  GMainContext* LContext = g_main_context_default();
  std::vector<GPollFD> LFds(FCount);
  for (std::size_t I = 0; I < FCount && FFirst + I < AFds.size(); ++I) {
    const pollfd& P = AFds[FFirst + I];
    LFds[I] = {P.fd, static_cast<gushort>(P.events), static_cast<gushort>(P.revents)};
  }
  if (!g_main_context_check(LContext, FPriority, LFds.data(), static_cast<int>(LFds.size()))) return false;
  g_main_context_dispatch(LContext);
  return true;
}
