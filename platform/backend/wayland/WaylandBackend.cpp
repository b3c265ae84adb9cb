/*
 * Puts the backend interface on top of a Wayland connection: window calls go to the windows' part,
 * and what the windows and the seat report becomes one queue of events. The callbacks are set
 * before the connection is made, so that the globals announced meanwhile find their owners.
 * WaitEvent then drives everything: it dispatches what has arrived, makes due key repeats, hands
 * out one queued event, and otherwise sleeps until the nearest deadline. One instance may run at a
 * time.
 */
#include "platform/backend/wayland/WaylandBackend.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/backend/QuitSignals.h"
#include "platform/backend/wayland/WaylandClipboard.h"
#include "platform/backend/wayland/WaylandDecorations.h"
#include "platform/backend/wayland/WaylandDisplay.h"
#include "platform/backend/wayland/WaylandSeat.h"
#include "platform/backend/wayland/WaylandWindows.h"
#include "platform/core/Exception.h"

namespace {

// The backend wires its parts together: the connection and its poll, the
// windows, the seat, the clipboard and the decorations; their events queue
// up here for the layer above.
class TWaylandBackend : public TBackend {
public:
  TWaylandBackend();
  ~TWaylandBackend() override;
  TWaylandBackend(const TWaylandBackend&) = delete;
  TWaylandBackend& operator=(const TWaylandBackend&) = delete;

  const char* Name() const override { return "wayland"; }
  TRect WorkArea() override { return FWindows.WorkArea(); }
  TWindowId CreateWindow(const TWindowParams& AParams) override { return FWindows.Create(AParams); }
  void DestroyWindow(TWindowId AWindow) override;
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override;
  void RaiseWindow(TWindowId AWindow) override { (void)AWindow; }  // the compositor decides
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override { FWindows.SetBounds(AWindow, ABounds); }
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override {
    FWindows.SetCaption(AWindow, ACaption);
  }
  TWindowSurface LockSurface(TWindowId AWindow) override { return FWindows.Lock(AWindow); }
  void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) override {
    FWindows.Present(AWindow, ARects);
  }
  bool RequestFrame(TWindowId AWindow) override { return FWindows.RequestFrame(AWindow); }
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override;
  // WaitEvent's poll runs GLib's sources too, and a wait they cut short returns false before its
  // timeout.
  bool RunsMainContext() override { return true; }
  bool ConnectionLost() const override { return FDisplay.Failed(); }
  std::uint64_t NowMs() override { return WaylandMonotonicMs(); }
  void SetClipboardText(const std::string& AText, bool APrimary) override;
  double Scale() override { return FWindows.Scale(); }

private:
  void Close();
  void Push(TBackendEvent AEvent);
  bool Quit(TBackendEvent& AEvent);

  // Declared in the order they are made: each part is let go before those it uses.
  TWaylandDisplay FDisplay;
  TWaylandDecorations FDecorations;
  TWaylandClipboard FClipboard;
  TWaylandSeat FSeat;
  TWaylandWindows FWindows{FDisplay, FDecorations};
  // Oldest first: Push adds at the back, WaitEvent takes from the front, and DestroyWindow removes
  // a window's events from anywhere between.
  std::deque<TBackendEvent> FPending;
};

// Set at the very end of the constructor, so a failed start leaves it null and another may be
// tried.
TWaylandBackend* GInstance = nullptr;

}  // namespace

TWaylandBackend::TWaylandBackend() {
  if (GInstance) throw EBackendError("The Wayland backend is already running");
  if (!std::getenv("WAYLAND_DISPLAY")) throw EBackendError("No Wayland compositor (WAYLAND_DISPLAY is not set)");
  // These callbacks hold this object's address, which is one reason it must not be copied.
  FWindows.OnEvent = [this](TBackendEvent E) { Push(E); };
  FSeat.OnEvent = [this](TBackendEvent E) { Push(E); };
  FSeat.WindowOf = [this](wl_surface* ASurface) { return FWindows.OfSurface(ASurface); };
  FSeat.ToBuffer = [this](int AFixed) { return FWindows.ToBuffer(AFixed); };
  FSeat.Scale = [this] { return FWindows.Scale(); };
  FSeat.OutputScale = [this] { return FDisplay.OutputScale(); };
  FDisplay.OnGlobal = [this](wl_registry* ARegistry, std::uint32_t AName, const std::string& AInterface,
                             std::uint32_t AVersion) {
    // The first part to claim the global ends the chain; false means that none of the three wanted
    // it.
    return FClipboard.Bind(ARegistry, AName, AInterface, AVersion) ||
           FDecorations.Bind(ARegistry, AName, AInterface, AVersion) ||
           FSeat.Bind(ARegistry, AName, AInterface, AVersion);
  };
  // Pastes still being written join the display's own poll, so a slow reader is served from the
  // same loop as the input.
  FDisplay.AddPollFds = [this](std::vector<pollfd>& AFds) { FClipboard.AddPollFds(AFds); };
  FDisplay.ServicePollFds = [this] { FClipboard.Service(WaylandMonotonicMs()); };
  try {
    FDisplay.Connect();
    // The seat's handle comes from a global bound during Connect, so the clipboard cannot be
    // attached any earlier.
    FClipboard.AttachSeat(FSeat.Handle());
    FSeat.Start(FDisplay.Compositor(), FDisplay.Shm());
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the parts are closed here, in
    // the same order as at a normal end.
    Close();
    throw;
  }
  FDisplay.CatchQuitSignals();
  GInstance = this;
}

TWaylandBackend::~TWaylandBackend() { Close(); }

// The connection goes last, because destroying the other parts' objects sends requests over it.
// The members' own destructors run after this, so a part may be closed twice.
void TWaylandBackend::Close() {
  if (GInstance == this) GInstance = nullptr;
  FWindows.Close();
  FClipboard.Close();
  FDecorations.Close();
  FSeat.Close();
  FDisplay.Close();
}

void TWaylandBackend::DestroyWindow(TWindowId AWindow) {
  if (!FWindows.Destroy(AWindow)) return;
  FSeat.WindowGone(AWindow);
  // Events still queued would name a window that is gone. With events for windows 3, 5 and 3
  // waiting, destroying 3 leaves the one for 5.
  std::erase_if(FPending, [AWindow](const TBackendEvent& E) { return E.Window == AWindow; });
  FDisplay.Flush();
}

void TWaylandBackend::SetWindowVisible(TWindowId AWindow, bool AVisible) {
  // Going on from here takes a hide that the windows' part reported as done; after a show the seat
  // has nothing to be told.
  if (!FWindows.SetVisible(AWindow, AVisible) || AVisible) return;
  FSeat.WindowHidden(AWindow);
  FDisplay.Flush();
}

void TWaylandBackend::Push(TBackendEvent AEvent) {
  // A time of 0 means the sender gave none.
  if (!AEvent.TimeMs) AEvent.TimeMs = WaylandMonotonicMs();
  FPending.push_back(AEvent);
}

// Returns true so that WaitEvent can pass it straight on. Quit overtakes whatever is queued.
bool TWaylandBackend::Quit(TBackendEvent& AEvent) {
  AEvent = {};
  AEvent.Kind = TEventKind::Quit;
  AEvent.TimeMs = WaylandMonotonicMs();
  return true;
}

bool TWaylandBackend::WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) {
  // With a negative timeout this deadline is just the present, but then no later line acts on it.
  const std::uint64_t LDeadline = WaylandMonotonicMs() + static_cast<std::uint64_t>(std::max(0, ATimeoutMs));
  for (;;) {
    if (FDisplay.TakeQuit()) return Quit(AEvent);
    // The compositor went away: nothing more can be shown.
    if (!FDisplay.DispatchPending()) return Quit(AEvent);
    const std::uint64_t LNow = WaylandMonotonicMs();
    // After a long paint the key's release may wait unread while its repeat falls due.
    if (FSeat.RepeatDue(LNow)) FDisplay.ReadWaiting();
    // Asked again because the read may have brought the key's release; without the second test a
    // key already let go could repeat once more.
    if (FSeat.RepeatDue(LNow) && !FDisplay.Failed()) FSeat.Repeat(LNow);
    if (!FPending.empty()) {
      AEvent = FPending.front();
      FPending.pop_front();
      return true;
    }
    // The wait is the shortest of three limits, where -1 means none and so must not go into min.
    // With 400 ms left, a repeat due in 33 and a stalled reader due in 5000, it is 33.
    int LWait = ATimeoutMs < 0 ? -1 : static_cast<int>(LDeadline > LNow ? LDeadline - LNow : 0);
    if (const int LRepeat = FSeat.RepeatWaitMs(LNow); LRepeat >= 0)
      LWait = LWait < 0 ? LRepeat : std::min(LWait, LRepeat);
    if (const int LWrites = FClipboard.WaitLimitMs(LNow); LWrites >= 0)
      LWait = LWait < 0 ? LWrites : std::min(LWait, LWrites);
    const bool LGlibRan = FDisplay.Poll(LWait);
    // Back to the top, where a signal or a lost connection turns into Quit and a queued event is
    // handed out.
    if (!FPending.empty() || QuitSignals::Pending() || FDisplay.Failed()) continue;
    // What GLib ran may have changed the screens: the loop paints before waiting again.
    if (LGlibRan) return false;
    // Comes before the timeout test, so a repeat falling due at the same moment is still
    // delivered.
    if (FSeat.RepeatDue(WaylandMonotonicMs())) continue;
    if (ATimeoutMs >= 0 && WaylandMonotonicMs() >= LDeadline) return false;
  }
}

void TWaylandBackend::SetClipboardText(const std::string& AText, bool APrimary) {
  // Compositors accept a selection on the strength of a recent input event, which the serial
  // names.
  FClipboard.SetText(AText, APrimary, FSeat.InputSerial());
  FDisplay.Flush();
}

std::unique_ptr<TBackend> CreateWaylandBackend() { return std::make_unique<TWaylandBackend>(); }
