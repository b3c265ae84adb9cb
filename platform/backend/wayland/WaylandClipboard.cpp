/*
 * Offers copied text to other programs and feeds it to them as they paste. SetText creates a
 * source; when a program asks for it, the compositor passes a descriptor, and Send writes as much
 * as the pipe takes at once. What is left waits in FWrites until Service, called from the
 * display's poll, gets it out or gives it up. Bind has to come before AttachSeat, and AttachSeat
 * before SetText, which does nothing without a device. Offers from other programs are collected
 * and destroyed unread.
 */
#include "platform/backend/wayland/WaylandClipboard.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "primary-selection-unstable-v1-client-protocol.h"

namespace {

// MIME names, then the names that programs with an X11 background ask for.
const char* const KTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"};

// These times are subtracted from the ANowMs given to Service, so both must come from the same
// clock.
std::uint64_t ClipboardNowMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::uint64_t>(T.tv_sec) * 1000 + static_cast<std::uint64_t>(T.tv_nsec) / 1000000;
}

// A reader that closed its end raises SIGPIPE: blocked for the write and
// taken back after, so that nothing changes for the rest of the process.
ssize_t WriteWithoutSigPipe(int AFd, const char* AData, std::size_t ASize) {
  sigset_t LPipe, LOld, LPending;
  sigemptyset(&LPipe);
  sigaddset(&LPipe, SIGPIPE);
  sigpending(&LPending);
  // A SIGPIPE pending before the write belongs to someone else and must stay pending.
  const bool LWasPending = sigismember(&LPending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &LPipe, &LOld);
  const ssize_t LWritten = write(AFd, AData, ASize);
  const int LError = errno;
  if (LWritten < 0 && LError == EPIPE && !LWasPending) {
    const timespec LNoWait{};
    // Takes our own signal back without waiting. It must happen before the old mask returns, or
    // the signal would be delivered then and by default end the process.
    sigtimedwait(&LPipe, nullptr, &LNoWait);
  }
  pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
  // The caller decides by errno whether to wait, so the calls since the write must not change it.
  errno = LError;
  return LWritten;
}

// Libwayland aborts on an event whose listener slot is null, so events of no interest get empty
// handlers.
void IgnoreTarget(void*, wl_data_source*, const char*) {}
void IgnoreSourceEvent(void*, wl_data_source*) {}
void IgnoreAction(void*, wl_data_source*, std::uint32_t) {}
void IgnoreLeave(void*, wl_data_device*) {}
void IgnoreMotion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}

}  // namespace

bool TWaylandClipboard::Bind(wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface,
                             std::uint32_t) {
  if (AInterface == wl_data_device_manager_interface.name) {
    // Version 1: weston 10 takes the end of a later version's offer, even of
    // a selection we let go at once, for a finished drag, and cancels the
    // owner's source, ours or another program's of that version.
    if (!FManager)
      FManager = static_cast<wl_data_device_manager*>(
          wl_registry_bind(ARegistry, AName, &wl_data_device_manager_interface, 1));
    // True for a second announcement as well: it is ours, though the first stays bound.
    return true;
  }
  if (AInterface == zwp_primary_selection_device_manager_v1_interface.name) {
    if (!FPrimaryManager)
      FPrimaryManager = static_cast<zwp_primary_selection_device_manager_v1*>(
          wl_registry_bind(ARegistry, AName, &zwp_primary_selection_device_manager_v1_interface, 1));
    return true;
  }
  return false;
}

void TWaylandClipboard::AttachSeat(wl_seat* ASeat) {
  // Static because libwayland keeps the pointer, not a copy. The slots follow the protocol's event
  // order; the second IgnoreLeave stands for the drop event, which has the same parameters.
  static const wl_data_device_listener KDeviceListener = {OnDataOffer, OnDataEnter,  IgnoreLeave,
                                                          IgnoreMotion, IgnoreLeave, OnDataSelection};
  static const zwp_primary_selection_device_v1_listener KPrimaryDeviceListener = {OnPrimaryOffer,
                                                                                 OnPrimarySelection};
  // Without a seat no device is made, and SetText stays a no-op.
  if (!ASeat) return;
  if (FManager && !FDevice) {
    FDevice = wl_data_device_manager_get_data_device(FManager, ASeat);
    wl_data_device_add_listener(FDevice, &KDeviceListener, this);
  }
  if (FPrimaryManager && !FPrimaryDevice) {
    FPrimaryDevice = zwp_primary_selection_device_manager_v1_get_device(FPrimaryManager, ASeat);
    zwp_primary_selection_device_v1_add_listener(FPrimaryDevice, &KPrimaryDeviceListener, this);
  }
}

void TWaylandClipboard::SetText(const std::string& AText, bool APrimary, std::uint32_t ASerial) {
  static const wl_data_source_listener KSourceListener = {IgnoreTarget,      OnDataSourceSend,  OnDataSourceCancelled,
                                                          IgnoreSourceEvent, IgnoreSourceEvent, IgnoreAction};
  static const zwp_primary_selection_source_v1_listener KPrimarySourceListener = {OnPrimarySourceSend,
                                                                                 OnPrimarySourceCancelled};
  if (APrimary ? !FPrimaryDevice : !FDevice) return;
  // FOffered sets a first copy apart from the initial serial of 0 and empty text, which could
  // otherwise pass for a repeat.
  if (FOffered[APrimary] && FLastSerial[APrimary] == ASerial && FLastText[APrimary] == AText) return;
  FOffered[APrimary] = true;
  FLastSerial[APrimary] = ASerial;
  FLastText[APrimary] = AText;
  TSource& S = FSources.emplace_back();
  S.Owner = this;
  S.Text = std::make_shared<const std::string>(AText);
  // The replaced source hears "cancelled" from the compositor and goes then.
  if (APrimary) {
    S.Primary = zwp_primary_selection_device_manager_v1_create_source(FPrimaryManager);
    zwp_primary_selection_source_v1_add_listener(S.Primary, &KPrimarySourceListener, &S);
    // The types are named before the source becomes the selection, so whoever is told of it gets
    // the full list.
    for (const char* L : KTextTypes) zwp_primary_selection_source_v1_offer(S.Primary, L);
    zwp_primary_selection_device_v1_set_selection(FPrimaryDevice, S.Primary, ASerial);
  } else {
    S.Data = wl_data_device_manager_create_data_source(FManager);
    wl_data_source_add_listener(S.Data, &KSourceListener, &S);
    for (const char* L : KTextTypes) wl_data_source_offer(S.Data, L);
    wl_data_device_set_selection(FDevice, S.Data, ASerial);
  }
}

// The source itself is the listener's data and leads back to its clipboard. The type asked for is
// ignored.
void TWaylandClipboard::OnDataSourceSend(void* AData, wl_data_source*, const char*, int32_t AFd) {
  auto* S = static_cast<TSource*>(AData);
  S->Owner->Send(*S, AFd);
}

void TWaylandClipboard::OnPrimarySourceSend(void* AData, zwp_primary_selection_source_v1*, const char*,
                                            int32_t AFd) {
  auto* S = static_cast<TSource*>(AData);
  S->Owner->Send(*S, AFd);
}

void TWaylandClipboard::OnDataSourceCancelled(void* AData, wl_data_source*) {
  auto* S = static_cast<TSource*>(AData);
  S->Owner->Cancel(S);
}

void TWaylandClipboard::OnPrimarySourceCancelled(void* AData, zwp_primary_selection_source_v1*) {
  auto* S = static_cast<TSource*>(AData);
  S->Owner->Cancel(S);
}

// The protocol object goes before the entry that its listener points to. ASource is dangling once
// this returns.
void TWaylandClipboard::Cancel(TSource* ASource) {
  if (ASource->Data) wl_data_source_destroy(ASource->Data);
  if (ASource->Primary) zwp_primary_selection_source_v1_destroy(ASource->Primary);
  // A write under way keeps its own share of the text.
  FSources.remove_if([ASource](const TSource& L) { return &L == ASource; });
}

// Every type offered is the same UTF-8 text.
void TWaylandClipboard::Send(const TSource& ASource, int AFd) {
  const int LFlags = fcntl(AFd, F_GETFL);
  // Non-blocking, so that a slow reader cannot hold up the event loop. If that cannot be set, the
  // reader just sees the end of the data.
  if (LFlags < 0 || fcntl(AFd, F_SETFL, LFlags | O_NONBLOCK) < 0) {
    close(AFd);
    return;
  }
  TWrite W{AFd, ASource.Text, 0, ClipboardNowMs()};
  // Short text usually fits the pipe and never reaches FWrites. Of 100000 bytes, an empty Linux
  // pipe of the default 65536 takes that many; the next write finds it full and 34464 bytes stay
  // owed.
  if (Advance(W, W.LastProgressMs))
    FWrites.push_back(std::move(W));
  else
    close(AFd);
}

// True means one thing: the pipe is full and more is owed. Empty text skips the loop and is over
// at once, so its reader gets an empty paste.
bool TWaylandClipboard::Advance(TWrite& AWrite, std::uint64_t ANowMs) {
  while (AWrite.Done < AWrite.Text->size()) {
    const ssize_t L = WriteWithoutSigPipe(AWrite.Fd, AWrite.Text->data() + AWrite.Done, AWrite.Text->size() - AWrite.Done);
    if (L > 0) {
      AWrite.Done += static_cast<std::size_t>(L);
      AWrite.LastProgressMs = ANowMs;
    } else if (L < 0 && errno == EINTR) {
      continue;
    } else {
      return L < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return false;
}

void TWaylandClipboard::AddPollFds(std::vector<pollfd>& AFds) const {
  // For a pipe, poll also reports a reader that closed its end, so such a write need not wait out
  // the stall limit.
  for (const TWrite& W : FWrites) AFds.push_back({W.Fd, POLLOUT, 0});
}

void TWaylandClipboard::Service(std::uint64_t ANowMs) {
  std::erase_if(FWrites, [ANowMs](TWrite& W) {
    // Tries every write, whether or not poll marked it, since a full pipe costs one failed call.
    // Progress restarts the clock: last progress at 10000 keeps a write at 14999 and drops it at
    // 15000.
    if (Advance(W, ANowMs) && ANowMs - W.LastProgressMs < StalledWriteMs) return false;
    close(W.Fd);
    return true;
  });
}

int TWaylandClipboard::WaitLimitMs(std::uint64_t ANowMs) const {
  int L = -1;
  for (const TWrite& W : FWrites) {
    const std::uint64_t LDue = W.LastProgressMs + StalledWriteMs;
    // An overdue write gives 0, since a negative number would read as no limit. With progress at
    // 10000 and 12000 and the time now 13000, 2000 and 4000 ms are left and the result is 2000.
    const int LLeft = static_cast<int>(LDue > ANowMs ? LDue - ANowMs : 0);
    L = L < 0 ? LLeft : std::min(L, LLeft);
  }
  return L;
}

// An offer is announced before the event that tells what it is for, so it is kept until that event
// drops it.
void TWaylandClipboard::OnDataOffer(void* AData, wl_data_device*, wl_data_offer* AOffer) {
  static_cast<TWaylandClipboard*>(AData)->FOffers.push_back(AOffer);
}

void TWaylandClipboard::OnDataEnter(void* AData, wl_data_device*, std::uint32_t, wl_surface*, int32_t, int32_t,
                                    wl_data_offer*) {
  // A drag over our window: with its offer destroyed, nothing can be dropped here.
  static_cast<TWaylandClipboard*>(AData)->DropOffers();
}

void TWaylandClipboard::OnDataSelection(void* AData, wl_data_device*, wl_data_offer*) {
  static_cast<TWaylandClipboard*>(AData)->DropOffers();
}

void TWaylandClipboard::OnPrimaryOffer(void* AData, zwp_primary_selection_device_v1*,
                                       zwp_primary_selection_offer_v1* AOffer) {
  static_cast<TWaylandClipboard*>(AData)->FPrimaryOffers.push_back(AOffer);
}

void TWaylandClipboard::OnPrimarySelection(void* AData, zwp_primary_selection_device_v1*,
                                           zwp_primary_selection_offer_v1*) {
  static_cast<TWaylandClipboard*>(AData)->DropOffers();
}

// Empties both lists whichever kind of event came. The handlers leave their offer argument unused,
// so no destroyed offer is touched.
void TWaylandClipboard::DropOffers() {
  for (wl_data_offer* L : FOffers) wl_data_offer_destroy(L);
  for (zwp_primary_selection_offer_v1* L : FPrimaryOffers) zwp_primary_selection_offer_v1_destroy(L);
  FOffers.clear();
  FPrimaryOffers.clear();
}

// Unfinished writes are cut off, not waited for. Sources and devices go before the managers they
// came from, and the connection must still be open. Lists left empty and pointers left null make a
// second call, such as the destructor's, harmless.
void TWaylandClipboard::Close() {
  for (TWrite& W : FWrites) close(W.Fd);
  FWrites.clear();
  DropOffers();
  for (TSource& S : FSources) {
    if (S.Data) wl_data_source_destroy(S.Data);
    if (S.Primary) zwp_primary_selection_source_v1_destroy(S.Primary);
  }
  FSources.clear();
  if (FDevice) wl_data_device_destroy(std::exchange(FDevice, nullptr));
  if (FPrimaryDevice) zwp_primary_selection_device_v1_destroy(std::exchange(FPrimaryDevice, nullptr));
  if (FManager) wl_data_device_manager_destroy(std::exchange(FManager, nullptr));
  if (FPrimaryManager) zwp_primary_selection_device_manager_v1_destroy(std::exchange(FPrimaryManager, nullptr));
}
