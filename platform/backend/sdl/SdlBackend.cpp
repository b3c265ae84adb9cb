#include "platform/backend/sdl/SdlBackend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/backend/QuitSignals.h"
#include "platform/backend/sdl/DesktopScale.h"
#include "platform/backend/sdl/X11Desktop.h"
#include "platform/backend/sdl/X11ErrorTrap.h"
#include "platform/backend/sdl/X11Errors.h"
#include "platform/backend/sdl/X11Frame.h"
#include "platform/backend/sdl/X11Wait.h"
#include "platform/backend/sdl/X11Selection.h"
#include "platform/backend/sdl/DisplayProbe.h"
#include "platform/backend/sdl/KeyMap.h"
#include "platform/core/Exception.h"

// Signals: the handler only sets a flag and writes a byte to a pipe, both
// async-signal-safe. A small thread of ours blocks on the pipe and pushes a
// wake-up event with SDL_PushEvent, which is thread-safe and wakes a waiting
// SDL_WaitEvent; calling SDL from the handler itself could re-enter SDL's
// event queue lock. WaitEvent turns the flag into Quit. A second signal that
// arrives before that Quit was handed out ends the process at once.
namespace {

TSdlBackend* GInstance = nullptr;

void ForwardSignals(int AReadFd, std::uint32_t AWakeEvent, int AWakeFd) {
  char LByte;
  for (;;) {
    const ssize_t LRead = read(AReadFd, &LByte, 1);
    if (LRead < 0 && errno == EINTR) continue;
    if (LRead <= 0) break;
    SDL_Event LEvent{};
    LEvent.type = AWakeEvent;
    SDL_PushEvent(&LEvent);
    [[maybe_unused]] ssize_t LWoken = write(AWakeFd, "", 1);
  }
  close(AReadFd);
}

std::string SdlError(const char* AWhat) { return std::string(AWhat) + " (SDL: " + SDL_GetError() + ")"; }

TShiftState ModifierState(std::uint16_t AMod) {
  TShiftState L = 0;
  if (AMod & KMOD_SHIFT) L |= ssShift;
  if (AMod & KMOD_CTRL) L |= ssCtrl;
  if (AMod & KMOD_ALT) L |= ssAlt;
  return L;
}

TShiftState ButtonState(std::uint32_t AMask) {
  TShiftState L = 0;
  if (AMask & SDL_BUTTON_LMASK) L |= ssLeft;
  if (AMask & SDL_BUTTON_RMASK) L |= ssRight;
  if (AMask & SDL_BUTTON_MMASK) L |= ssMiddle;
  return L;
}

bool MapButton(std::uint8_t AButton, TMouseButton& AResult, TShiftState& AFlag) {
  switch (AButton) {
    case SDL_BUTTON_LEFT: AResult = TMouseButton::mbLeft; AFlag = ssLeft; return true;
    case SDL_BUTTON_RIGHT: AResult = TMouseButton::mbRight; AFlag = ssRight; return true;
    case SDL_BUTTON_MIDDLE: AResult = TMouseButton::mbMiddle; AFlag = ssMiddle; return true;
    default: return false;
  }
}

// SDL stamps events with 32-bit ticks; widen them against the 64-bit clock.
std::uint64_t WidenTicks(std::uint32_t ATicks) {
  const std::uint64_t LNow = SDL_GetTicks64();
  return LNow - static_cast<std::uint32_t>(static_cast<std::uint32_t>(LNow) - ATicks);
}

enum TAtom { aNetWmState, aMaxVert, aMaxHorz, aSkipTaskbar, aSkipPager, aWorkArea, aCurrentDesktop,
             aClientListStacking, aSupportingWmCheck, aAtomCount };
const char* const KAtomNames[aAtomCount] = {
    "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST_STACKING",
    "_NET_SUPPORTING_WM_CHECK"};

// Up to AMax 32-bit items of a property (Xlib hands them out as longs).
std::vector<unsigned long> ReadCardinals(Display* ADisplay, Window AWindow, Atom AProperty, Atom AType, long AMax) {
  Atom LType;
  int LFormat;
  unsigned long LCount = 0, LAfter;
  unsigned char* LData = nullptr;
  std::vector<unsigned long> L;
  if (XGetWindowProperty(ADisplay, AWindow, AProperty, 0, AMax, False, AType, &LType, &LFormat, &LCount, &LAfter,
                         &LData) == Success &&
      LData) {
    if (LType == AType && LFormat == 32) {
      const auto* P = reinterpret_cast<const unsigned long*>(LData);
      L.assign(P, P + LCount);
    }
    XFree(LData);
  }
  return L;
}

}  // namespace

// SDL opens an input method for every X11 display it connects to, which
// loads the locale's Compose table or talks to an input-method server. The
// program takes no text input, so this stands in for Xlib's and opens none.
extern "C" XIM XOpenIM(Display*, struct _XrmHashBucketRec*, char*, char*) { return nullptr; }

struct TSdlBackend::TX11 {
  Display* Dpy = nullptr;
  Window Root = 0;
  Atom Atoms[aAtomCount] = {};
  int WindowManager = -1;  // -1: not yet asked
  bool NoFrames = false;   // no shared memory with the server: SDL's surfaces
  bool NoWorkArea = false; // the window manager publishes none: the main window's frame is the usable area
  int InputOpcode = 0;     // XInput's, whose events carry input times too
  Time LastInputTime = 0;  // of the last press or release seen
  std::unique_ptr<TX11Selection> Selection;  // made with the first copy

  Window ManagerCheck = 0;  // the window manager's supporting window, watched for its end

  // A manager killed outright leaves its property on the root: its window
  // must still be there and name itself.
  bool HasWindowManager() {
    if (WindowManager < 0) {
      WindowManager = 0;
      ManagerCheck = 0;
      std::vector<unsigned long> L = ReadCardinals(Dpy, Root, Atoms[aSupportingWmCheck], XA_WINDOW, 1);
      if (!L.empty() && L[0] != 0) {
        TX11ErrorTrap LTrap(Dpy);
        XSelectInput(Dpy, L[0], StructureNotifyMask);
        const std::vector<unsigned long> LSelf = ReadCardinals(Dpy, L[0], Atoms[aSupportingWmCheck], XA_WINDOW, 1);
        if (LTrap.End() && LSelf.size() == 1 && LSelf[0] == L[0]) {
          WindowManager = 1;
          ManagerCheck = L[0];
        }
      }
    }
    return WindowManager > 0;
  }
};

TSdlBackend::TSdlBackend(const TDisplayProbe* AProbe) {
  if (GInstance) throw EBackendError("The SDL backend is already running");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Every tap counts, also the one right after a window took the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
  // Closing a window is the layer above's decision; Quit means quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
  // Without a window system SDL falls back to drawing nowhere; say so instead.
  bool LDriverAsked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!LDriverAsked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    throw EBackendError("No display: cannot open a window (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // X11 only: SDL's Wayland driver has no software window surface, so its
  // presents would be dropped unseen; Wayland has a backend of its own.
  if (!LDriverAsked) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  InstallX11ErrorHandlers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw EBackendError(SdlError("No display: cannot open a window"));
  const char* LDriver = SDL_GetCurrentVideoDriver();
  if (!LDriverAsked && LDriver && (std::strcmp(LDriver, "offscreen") == 0 || std::strcmp(LDriver, "dummy") == 0)) {
    SDL_Quit();
    throw EBackendError("No display: cannot open a window (no window system answered)");
  }

  SDL_EnableScreenSaver();
  // No input method or on-screen keyboard is asked for by our windows.
  SDL_StopTextInput();
  if (LDriver && std::strcmp(LDriver, "x11") == 0) {
    FScale = AProbe && AProbe->Connected
                 ? DesktopScale(std::getenv("GDK_SCALE"), AProbe->HasResources ? AProbe->Resources.c_str() : nullptr)
                 : X11DesktopScale();
    // Raw X11 events tell of windows destroyed from outside and of desktop changes.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter(
        [](void* ASelf, SDL_Event* AEvent) -> int {
          if (AEvent->type != SDL_SYSWMEVENT) return 1;
          const SDL_SysWMmsg* M = AEvent->syswm.msg;
          auto* LSelf = static_cast<TSdlBackend*>(ASelf);
          if (!M || M->subsystem != SDL_SYSWM_X11 || !LSelf->FX) return 0;
          const XEvent& E = M->msg.x11.event;
          // Activations carry the time of the input that caused them.
          if (const Time T = X11InputTime(E, LSelf->FX->InputOpcode)) LSelf->FX->LastInputTime = T;
          // Served here, and kept so that a wait ends and heeds a new transfer's time limit.
          if (LSelf->FX->Selection && LSelf->FX->Selection->HandleEvent(E, SDL_GetTicks64())) return 1;
          // Only what TranslateX11 looks at is queued.
          return E.type == DestroyNotify || E.type == ConfigureNotify || E.type == KeyPress ||
                 (E.type == PropertyNotify && E.xproperty.window == LSelf->FX->Root);
        },
        this);
  }
  FWakeEvent = SDL_RegisterEvents(1);
  try {
    if (FWakeEvent == static_cast<std::uint32_t>(-1)) throw EBackendError(SdlError("Cannot register an event"));
    InstallSignalHandlers();
  } catch (...) {
    SDL_Quit();
    throw;
  }
  GInstance = this;
}

TSdlBackend::~TSdlBackend() {
  RemoveSignalHandlers();
  for (auto& [LId, LWindow] : FWindows) DestroyHandle(LWindow);
  FWindows.clear();
  if (FArrow) SDL_FreeCursor(FArrow);
  SDL_SetEventFilter(nullptr, nullptr);
  FX.reset();
  SDL_Quit();
  GInstance = nullptr;
}

void TSdlBackend::InstallSignalHandlers() {
  int LPipe[2];
  if (pipe2(LPipe, O_CLOEXEC) != 0) throw EBackendError(std::string("Cannot create a pipe: ") + std::strerror(errno));
  fcntl(LPipe[1], F_SETFL, fcntl(LPipe[1], F_GETFL) | O_NONBLOCK);
  // The thread starts with the signals blocked so that they reach the UI thread.
  sigset_t LBlock, LOld;
  sigemptyset(&LBlock);
  sigaddset(&LBlock, SIGINT);
  sigaddset(&LBlock, SIGTERM);
  sigaddset(&LBlock, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &LBlock, &LOld);
  try {
    FSignalThread = std::thread(ForwardSignals, LPipe[0], FWakeEvent, FX11Wait.WakeFd());
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
    close(LPipe[0]);
    close(LPipe[1]);
    throw EBackendError("Cannot start the signal thread");
  }
  pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
  FSignalWriteFd = LPipe[1];
  QuitSignals::Install(FSignalWriteFd);
}

void TSdlBackend::RemoveSignalHandlers() {
  QuitSignals::Remove();
  if (FSignalWriteFd >= 0) close(std::exchange(FSignalWriteFd, -1));  // the thread reads end-of-file and stops
  if (FSignalThread.joinable()) FSignalThread.join();
}

TSdlBackend::TWindow* TSdlBackend::Find(TWindowId AWindow) {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

TWindowId TSdlBackend::IdOfSdl(std::uint32_t ASdlId) const {
  for (const auto& [LId, LWindow] : FWindows)
    if (LWindow.Handle && SDL_GetWindowID(LWindow.Handle) == ASdlId) return LId;
  return 0;
}

TRect TSdlBackend::WorkArea() {
  if (FWorkAreaKnown) return FWorkArea;
  SDL_Rect R;
  if (FX && SDL_GetNumVideoDisplays() <= 1) {
    // SDL keeps the display's size from its start; the server knows the current one.
    Window LRoot;
    int LX, LY;
    unsigned LWidth, LHeight, LBorder, LDepth;
    if (!XGetGeometry(FX->Dpy, FX->Root, &LRoot, &LX, &LY, &LWidth, &LHeight, &LBorder, &LDepth))
      throw EBackendError("Cannot read the display's size");
    R = {0, 0, static_cast<int>(LWidth), static_cast<int>(LHeight)};
  } else if (SDL_GetDisplayBounds(0, &R) != 0) {
    throw EBackendError(SdlError("Cannot read the display's bounds"));
  }
  TRect LArea = TRect::Bounds(R.x, R.y, R.w, R.h);
  if (FX) {
    // The window manager's work area leaves out its panels; a dead one's is stale.
    std::vector<unsigned long> LDesk = ReadCardinals(FX->Dpy, FX->Root, FX->Atoms[aCurrentDesktop], XA_CARDINAL, 1);
    const std::size_t LIndex = LDesk.empty() ? 0 : LDesk[0];
    std::vector<unsigned long> L =
        ReadCardinals(FX->Dpy, FX->Root, FX->Atoms[aWorkArea], XA_CARDINAL, static_cast<long>(4 * (LIndex + 1)));
    if (L.size() >= 4 * (LIndex + 1) && FX->HasWindowManager()) {
      const unsigned long* P = &L[4 * LIndex];
      const TRect LUsable = TRect::Bounds(static_cast<int>(P[0]), static_cast<int>(P[1]), static_cast<int>(P[2]),
                                          static_cast<int>(P[3]))
                                .Intersect(LArea);
      if (!LUsable.IsEmpty()) LArea = LUsable;
    }
    FX->NoWorkArea = L.size() < 4 * (LIndex + 1) && FX->HasWindowManager();
    // A tiling window manager's usable area is where it put the maximised main window.
    if (FX->NoWorkArea)
      for (auto& [LId, W] : FWindows)
        if (W.Params.Maximized && !W.Params.Owner && W.Shown && !W.MapPending && !W.Gone && W.XWindow) {
          const TRect LFrame = X11FrameBounds(FX->Dpy, W.XWindow).Intersect(LArea);
          if (!LFrame.IsEmpty()) LArea = LFrame;
          break;
        }
    FWorkArea = LArea;
    FWorkAreaKnown = true;
  } else if (SDL_GetDisplayUsableBounds(0, &R) == 0) {
    LArea = TRect::Bounds(R.x, R.y, R.w, R.h);
  }
  return LArea;
}

TWindowId TSdlBackend::CreateWindow(const TWindowParams& AParams) {
  TWindow W;
  W.Params = AParams;
  CreateHandle(W);
  // A window keeps the id of its first handle, also when made anew.
  const TWindowId LId = SDL_GetWindowID(W.Handle);
  FWindows[LId] = std::move(W);
  return LId;
}

void TSdlBackend::CreateHandle(TWindow& W) {
  // Resizable: no fixed size hints, so that window managers can fit it.
  Uint32 LFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (!W.Params.OnTaskbar) LFlags |= SDL_WINDOW_SKIP_TASKBAR;
  if (W.Params.Maximized) LFlags |= SDL_WINDOW_MAXIMIZED;
  const TRect& B = W.Params.Bounds;
  SDL_Window* LHandle =
      SDL_CreateWindow(W.Params.Caption.c_str(), B.Left, B.Top, std::max(1, B.Width()), std::max(1, B.Height()), LFlags);
  if (!LHandle) throw EBackendError(SdlError("Cannot create a window"));
  W.Handle = LHandle;
  W.Gone = false;
  W.BackgroundSet = W.BackgroundLive = false;
  SDL_GetWindowSize(LHandle, &W.Width, &W.Height);
  SetUpX11(W);
  // The arrow over every window, also where no window manager sets one;
  // made with the first window, when SDL's display is known.
  if (!FArrow) {
    if (FX) ScaleCursors(FX->Dpy);
    FArrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  }
  if (FArrow) SDL_SetCursor(FArrow);
}

void TSdlBackend::DestroyHandle(TWindow& W) {
  if (W.Gone && FX) {
    // SDL hides a window it thinks shown before destroying it, and waits for
    // the server to say it was unmapped, which a destroyed window never does.
    XEvent E{};
    E.type = UnmapNotify;
    E.xunmap.display = FX->Dpy;
    E.xunmap.event = E.xunmap.window = W.XWindow;
    XPutBackEvent(FX->Dpy, &E);
  }
  W.Frame.reset();
  SDL_DestroyWindow(W.Handle);
  W.Handle = nullptr;
}

void TSdlBackend::SetUpX11(TWindow& W) {
  SDL_SysWMinfo LInfo;
  SDL_VERSION(&LInfo.version);
  if (!SDL_GetWindowWMInfo(W.Handle, &LInfo) || LInfo.subsystem != SDL_SYSWM_X11) return;
  Display* D = LInfo.info.x11.display;
  if (!FX) {
    FX = std::make_unique<TX11>();
    FX->Dpy = D;
    FX->Root = DefaultRootWindow(D);
    XInternAtoms(D, const_cast<char**>(KAtomNames), aAtomCount, False, FX->Atoms);
    int LEvent, LError;
    if (!XQueryExtension(D, "XInputExtension", &FX->InputOpcode, &LEvent, &LError)) FX->InputOpcode = 0;
    FWorkAreaKnown = false;
  }
  // The root's size and properties tell of resolution, panel and stacking
  // changes. SDL sets the root's mask anew for every window it makes.
  XWindowAttributes LRoot;
  long LMask = StructureNotifyMask | PropertyChangeMask;
  if (XGetWindowAttributes(D, FX->Root, &LRoot)) LMask |= LRoot.your_event_mask;
  XSelectInput(D, FX->Root, LMask);
  W.XWindow = LInfo.info.x11.window;
  if (!W.Params.AppId.empty()) {
    std::string LName = W.Params.AppId;
    XClassHint LClass{LName.data(), LName.data()};
    XSetClassHint(D, W.XWindow, &LClass);
  }
  if (TWindow* O = Find(W.Params.Owner); O && O->XWindow) XSetTransientForHint(D, W.XWindow, O->XWindow);
}

void TSdlBackend::DestroyWindow(TWindowId AWindow) {
  if (TWindow* W = Find(AWindow)) {
    ReturnFrame(*W);
    DestroyHandle(*W);
    FWindows.erase(AWindow);
    std::erase_if(FPending, [AWindow](const TBackendEvent& E) { return E.Window == AWindow; });
  }
}

void TSdlBackend::SetWindowVisible(TWindowId AWindow, bool AVisible) {
  TWindow* W = Find(AWindow);
  if (!W || W->Shown == AVisible) return;
  W->Shown = AVisible;
  if (AVisible) {
    if (W->Gone) {
      DestroyHandle(*W);
      CreateHandle(*W);
      if (W->Params.Maximized) FitToWorkArea(AWindow, *W, WorkArea(), NowMs());
    }
    // Mapped with its first frame, so that nothing unpainted is ever seen.
    W->MapPending = true;
    return;
  }
  W->RaisePending = false;
  if (W->MapPending) {
    W->MapPending = false;
    ReturnFrame(*W);
    return;
  }
  if (W->Gone) return;
  SDL_HideWindow(W->Handle);
  if (W->BackgroundSet && FX) {
    XSetWindowBackgroundPixmap(FX->Dpy, W->XWindow, None);
    W->BackgroundSet = W->BackgroundLive = false;
  }
  ReturnFrame(*W);
  W->Frame.reset();
}

// Only a maximised window above its maximised owner, of the same size, hides it whole.
TSdlBackend::TWindow* TSdlBackend::LenderFor(TWindow& W, int AWidth, int AHeight) {
  TWindow* O = Find(W.Params.Owner);
  if (!O || !FX || !W.MapPending || !W.Params.Maximized || !O->Params.Maximized || !O->Shown || O->MapPending ||
      O->Gone || O->Lent || !O->Frame || O->Frame->Width() != AWidth || O->Frame->Height() != AHeight)
    return nullptr;
  return O;
}

// The owner shows again what this window covered: it paints its whole frame
// before anything of it is seen.
void TSdlBackend::ReturnFrame(TWindow& W) {
  const TWindowId LLender = std::exchange(W.Lender, 0);
  TWindow* O = Find(LLender);
  if (!O || !O->Lent) return;
  O->Lent = false;
  int LWidth = 0, LHeight = 0;
  SDL_GetWindowSize(O->Handle, &LWidth, &LHeight);
  if (O->Frame || O->Gone || !O->Shown || !W.Frame || W.Frame->Width() != LWidth || W.Frame->Height() != LHeight)
    return;
  W.Frame->MoveTo(O->XWindow);
  O->Frame = std::move(W.Frame);
  O->BackgroundDue = true;
  TBackendEvent L;
  L.Kind = TEventKind::WindowExposed;
  L.Window = LLender;
  L.TimeMs = NowMs();
  FPending.push_back(L);
}

void TSdlBackend::Map(TWindow& W, const TPixelView* AFrame) {
  W.MapPending = false;
  if (W.Gone) return;
  if (FX && W.XWindow) {
    // Window managers drop these states when a window is withdrawn; each map sets them again.
    std::vector<Atom> LState;
    if (W.Params.Maximized) LState.insert(LState.end(), {FX->Atoms[aMaxVert], FX->Atoms[aMaxHorz]});
    if (!W.Params.OnTaskbar) LState.insert(LState.end(), {FX->Atoms[aSkipTaskbar], FX->Atoms[aSkipPager]});
    XChangeProperty(FX->Dpy, W.XWindow, FX->Atoms[aNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(LState.data()), static_cast<int>(LState.size()));
    // Window managers let a window mapped for the user's input take the focus.
    if (const unsigned long LTime = FX->LastInputTime)
      XChangeProperty(FX->Dpy, W.XWindow, XInternAtom(FX->Dpy, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&LTime), 1);
    // The frame becomes the window's background: the server shows it the moment the window appears.
    if (W.Frame && AFrame && AFrame->Data == W.Frame->Data()) {
      bool LShared = false;
      if (Pixmap LPixmap = W.Frame->MakePixmap(LShared)) {
        XSetWindowBackgroundPixmap(FX->Dpy, W.XWindow, LPixmap);
        XFreePixmap(FX->Dpy, LPixmap);  // the window keeps it while it is its background
        W.BackgroundSet = true;
        W.BackgroundLive = LShared;
      }
    } else if (XWindowAttributes A; AFrame && AFrame->Data && ImageByteOrder(FX->Dpy) == LSBFirst &&
                                    XGetWindowAttributes(FX->Dpy, W.XWindow, &A) && (A.depth == 24 || A.depth == 32)) {
      Pixmap LPixmap = XCreatePixmap(FX->Dpy, W.XWindow, AFrame->Width, AFrame->Height, A.depth);
      GC LGc = XCreateGC(FX->Dpy, LPixmap, 0, nullptr);
      XImage* LImage = XCreateImage(FX->Dpy, A.visual, A.depth, ZPixmap, 0,
                                    reinterpret_cast<char*>(const_cast<std::uint8_t*>(AFrame->Data)), AFrame->Width,
                                    AFrame->Height, 32, AFrame->Stride);
      if (LImage && LImage->bits_per_pixel == 32) {
        XPutImage(FX->Dpy, LPixmap, LGc, LImage, 0, 0, 0, 0, AFrame->Width, AFrame->Height);
        XSetWindowBackgroundPixmap(FX->Dpy, W.XWindow, LPixmap);
        W.BackgroundSet = true;
      }
      if (LImage) {
        LImage->data = nullptr;  // not ours to free
        XDestroyImage(LImage);
      }
      XFreeGC(FX->Dpy, LGc);
      XFreePixmap(FX->Dpy, LPixmap);
    }
  }
  // SDL waits for the map and, where no window manager runs, gives it the keyboard.
  SDL_ShowWindow(W.Handle);
  W.PlacePending = FX && FX->HasWindowManager();
  if (W.RaisePending) Raise(W);
}

void TSdlBackend::MapPendingWindows() {
  for (auto& [LId, LWindow] : FWindows)
    if (LWindow.MapPending) Map(LWindow, nullptr);
}

void TSdlBackend::RaiseWindow(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W || W->Gone) return;
  if (W->MapPending) {
    W->RaisePending = true;
    return;
  }
  Raise(*W);
}

void TSdlBackend::Raise(TWindow& W) {
  W.RaisePending = false;
  if (FX && W.XWindow) {
    XRaiseWindow(FX->Dpy, W.XWindow);
    const Time LTime = static_cast<Time>(InputTime());
    if (FX->HasWindowManager()) {
      const TWindow* O = Find(W.Params.Owner);
      X11RequestActivation(FX->Dpy, FX->Root, W.XWindow, LTime, O && O->Shown && !O->Gone ? O->XWindow : 0);
    }
    W.FocusPending = true;
    FocusWhenViewable(W);
    XFlush(FX->Dpy);
    return;
  }
  // Also asks the window manager to activate it, keyboard included.
  SDL_RaiseWindow(W.Handle);
  // Without a window manager nobody hands the keyboard on when a window
  // above goes away, so the raised window takes it itself.
  if (SDL_GetWindowFlags(W.Handle) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(W.Handle);
}

// Focus set on a window that is not viewable fails; a window manager may
// map its frame after the window, so the focus waits for the window's first
// exposure once raised.
void TSdlBackend::FocusWhenViewable(TWindow& W) {
  if (!W.FocusPending || !FX || !W.XWindow || W.Gone || !W.Shown || W.MapPending) return;
  if (!X11Viewable(FX->Dpy, W.XWindow)) return;
  W.FocusPending = false;
  Window LFocus;
  int LRevert;
  XGetInputFocus(FX->Dpy, &LFocus, &LRevert);
  if (LFocus != W.XWindow) XSetInputFocus(FX->Dpy, W.XWindow, RevertToParent, static_cast<Time>(InputTime()));
}

// The server time of the last input, else the server's time now.
std::uint64_t TSdlBackend::InputTime() {
  if (!FX) return 0;
  if (!FX->LastInputTime)
    for (auto& [LId, W] : FWindows)
      if (W.XWindow && !W.Gone) {
        FX->LastInputTime = X11ServerTime(FX->Dpy, W.XWindow, XInternAtom(FX->Dpy, "_QUENLO_TIME", False));
        break;
      }
  return FX->LastInputTime;
}

void TSdlBackend::SetWindowBounds(TWindowId AWindow, const TRect& ABounds) {
  TWindow* W = Find(AWindow);
  if (!W || W->Gone) return;
  W->Params.Bounds = ABounds;
  // A maximised window on show is the window manager's to fit.
  if (W->Params.Maximized && W->Shown && !W->MapPending && FX && FX->HasWindowManager()) return;
  SDL_SetWindowPosition(W->Handle, ABounds.Left, ABounds.Top);
  SDL_SetWindowSize(W->Handle, std::max(1, ABounds.Width()), std::max(1, ABounds.Height()));
}

void TSdlBackend::SetWindowCaption(TWindowId AWindow, const std::string& ACaption) {
  if (TWindow* W = Find(AWindow)) {
    W->Params.Caption = ACaption;
    SDL_SetWindowTitle(W->Handle, ACaption.c_str());
  }
}

void TSdlBackend::SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) {
  TWindow* W = Find(AWindow);
  if (!W || W->Gone || !APixels.Data) return;
  SDL_Surface* LIcon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(APixels.Data), APixels.Width,
                                                          APixels.Height, 32, APixels.Stride,
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!LIcon) return;
  SDL_SetWindowIcon(W->Handle, LIcon);
  SDL_FreeSurface(LIcon);
}

void TSdlBackend::SetWindowIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages) {
  // SDL hands the window system one size only; on X11 _NET_WM_ICON takes
  // them all: width, height, then straight ARGB pixels, one long each.
  TWindow* W = Find(AWindow);
  SDL_SysWMinfo LInfo;
  SDL_VERSION(&LInfo.version);
  if (!W || !SDL_GetWindowWMInfo(W->Handle, &LInfo) || LInfo.subsystem != SDL_SYSWM_X11) {
    TBackend::SetWindowIcons(AWindow, AImages);
    return;
  }
  auto LSame = [](const TPixelView& A, const TPixelView& B) {
    return A.Data == B.Data && A.Width == B.Width && A.Height == B.Height && A.Stride == B.Stride;
  };
  if (!std::equal(AImages.begin(), AImages.end(), FIconImages.begin(), FIconImages.end(), LSame)) {
    FIconImages = AImages;
    FIconData.clear();
    for (const TPixelView& L : AImages) {
      if (!L.Data || L.Width <= 0 || L.Height <= 0) continue;
      FIconData.push_back(unsigned(L.Width));
      FIconData.push_back(unsigned(L.Height));
      for (int Y = 0; Y < L.Height; ++Y) {
        const auto* Row = reinterpret_cast<const std::uint32_t*>(L.Data + std::size_t(Y) * L.Stride);
        for (int X = 0; X < L.Width; ++X) {
          const std::uint32_t P = Row[X], A = P >> 24;
          auto Un = [A](std::uint32_t C) { return A ? std::min<std::uint32_t>(255, (C * 255 + A / 2) / A) : 0; };
          FIconData.push_back(A << 24 | Un((P >> 16) & 0xFF) << 16 | Un((P >> 8) & 0xFF) << 8 | Un(P & 0xFF));
        }
      }
    }
  }
  const std::vector<unsigned long>& LData = FIconData;
  if (LData.empty()) return;
  Display* LDisplay = LInfo.info.x11.display;
  XChangeProperty(LDisplay, LInfo.info.x11.window, XInternAtom(LDisplay, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(LData.data()), int(LData.size()));
  XFlush(LDisplay);
}

namespace {
// XRGB8888 shares ARGB8888's byte order; premultiplied opaque pixels are right as they are.
bool PaintsDirectly(const SDL_Surface* ASurface) {
  const Uint32 F = ASurface->format->format;
  return (F == SDL_PIXELFORMAT_ARGB8888 || F == SDL_PIXELFORMAT_RGB888) && !SDL_MUSTLOCK(ASurface);
}
}  // namespace

TWindowSurface TSdlBackend::LockSurface(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  // Waiting for its first frame to map with, a window is still hidden but painted.
  if (!W || W->Gone || !W->Shown) return {};
  // On X11 the pixels are shared with the server, at the window's current size.
  if (FX && W->XWindow && !FX->NoFrames) {
    int LWidth = 0, LHeight = 0;
    SDL_GetWindowSize(W->Handle, &LWidth, &LHeight);
    if (!W->Frame || W->Frame->Width() != LWidth || W->Frame->Height() != LHeight) {
      // The background may be the old frame's memory; the server lets it go with it.
      if (W->BackgroundSet) {
        XSetWindowBackgroundPixmap(FX->Dpy, W->XWindow, None);
        W->BackgroundSet = W->BackgroundLive = false;
      }
      W->Frame.reset();
      if (TWindow* O = LenderFor(*W, LWidth, LHeight)) {
        // Memory already touched on both sides of the connection: no page of it is new to either.
        if (O->BackgroundSet) {
          XSetWindowBackgroundPixmap(FX->Dpy, O->XWindow, None);
          O->BackgroundSet = O->BackgroundLive = false;
        }
        O->Frame->MoveTo(W->XWindow);
        W->Frame = std::move(O->Frame);
        W->Lender = W->Params.Owner;
        O->Lent = true;
      } else {
        W->Frame = TX11Frame::Create(FX->Dpy, W->XWindow, LWidth, LHeight);
        FX->NoFrames = !W->Frame;
      }
    }
    if (W->Frame) return {W->Frame->Data(), W->Frame->Width(), W->Frame->Height(), W->Frame->Stride()};
  }
  // Fetched every time: a resize invalidates the previous surface.
  SDL_Surface* S = SDL_GetWindowSurface(W->Handle);
  if (!S) return {};
  if (PaintsDirectly(S)) {
    W->Shadow = {};
    return {static_cast<std::uint8_t*>(S->pixels), S->w, S->h, S->pitch};
  }
  if (W->ShadowWidth != S->w || W->ShadowHeight != S->h) {
    W->Shadow.assign(std::size_t(S->w) * S->h, 0);
    W->ShadowWidth = S->w;
    W->ShadowHeight = S->h;
  }
  return {reinterpret_cast<std::uint8_t*>(W->Shadow.data()), S->w, S->h, S->w * 4};
}

void TSdlBackend::PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) {
  TWindow* W = Find(AWindow);
  if (!W || W->Gone) return;
  if (W->Frame) {
    if (W->MapPending) {
      const TPixelView LFrame{W->Frame->Data(), W->Frame->Width(), W->Frame->Height(), W->Frame->Stride()};
      Map(*W, &LFrame);
      if (W->BackgroundSet) return;  // the background is this frame
    }
    if (std::exchange(W->BackgroundDue, false) && FX && !W->BackgroundSet) {
      bool LShared = false;
      if (Pixmap LPixmap = W->Frame->MakePixmap(LShared)) {
        XSetWindowBackgroundPixmap(FX->Dpy, W->XWindow, LPixmap);
        XFreePixmap(FX->Dpy, LPixmap);
        W->BackgroundSet = true;
        W->BackgroundLive = LShared;
      }
    }
    W->Frame->Put(ARects);
    return;
  }
  SDL_Surface* LTarget = SDL_GetWindowSurface(W->Handle);
  if (!LTarget) return;
  if (W->MapPending) {
    const TPixelView LFrame =
        PaintsDirectly(LTarget)
            ? TPixelView{static_cast<const std::uint8_t*>(LTarget->pixels), LTarget->w, LTarget->h, LTarget->pitch}
        : W->ShadowWidth == LTarget->w && W->ShadowHeight == LTarget->h
            ? TPixelView{reinterpret_cast<const std::uint8_t*>(W->Shadow.data()), W->ShadowWidth, W->ShadowHeight,
                         W->ShadowWidth * 4}
            : TPixelView{};
    Map(*W, &LFrame);
  }
  const TRect LLimit{0, 0, LTarget->w, LTarget->h};
  std::vector<SDL_Rect> LRects;
  LRects.reserve(ARects.size());
  for (const TRect& R : ARects) {
    const TRect C = R.Intersect(LLimit);
    if (!C.IsEmpty()) LRects.push_back({C.Left, C.Top, C.Width(), C.Height()});
  }
  if (LRects.empty()) return;
  if (!PaintsDirectly(LTarget)) {
    if (W->ShadowWidth != LTarget->w || W->ShadowHeight != LTarget->h) return;  // painted before a resize
    SDL_Surface* LSource = SDL_CreateRGBSurfaceWithFormatFrom(W->Shadow.data(), W->ShadowWidth, W->ShadowHeight, 32,
                                                              W->ShadowWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!LSource) return;
    SDL_SetSurfaceBlendMode(LSource, SDL_BLENDMODE_NONE);
    for (SDL_Rect R : LRects) {
      SDL_Rect LDstRect = R;
      SDL_BlitSurface(LSource, &R, LTarget, &LDstRect);
    }
    SDL_FreeSurface(LSource);
  }
  SDL_UpdateWindowSurfaceRects(W->Handle, LRects.data(), static_cast<int>(LRects.size()));
}

bool TSdlBackend::WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) {
  const std::uint64_t LDeadline = SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(0, ATimeoutMs));
  for (;;) {
    HandleDesktopChanges(NowMs());
    if (FX && FX->Selection) FX->Selection->Expire(NowMs());
    if (QuitSignals::Take()) {
      AEvent = {};
      AEvent.Kind = TEventKind::Quit;
      AEvent.TimeMs = NowMs();
      return true;
    }
    if (!FPending.empty()) {
      AEvent = FPending.front();
      FPending.pop_front();
      return true;
    }
    // Before waiting: a shown window whose first frame did not come is mapped without it.
    if (ATimeoutMs != 0) MapPendingWindows();
    SDL_Event LEvent;
    int LGot;
    if (FX) {
      // One poll for X, the signal thread's wake-ups and GLib; a selection
      // transfer in progress wakes it in time to give up on its requestor.
      int LWaitMs = ATimeoutMs < 0 ? -1 : static_cast<int>(LDeadline > SDL_GetTicks64() ? LDeadline - SDL_GetTicks64() : 0);
      const int LSelectionLimit = FX->Selection ? FX->Selection->WaitLimitMs(SDL_GetTicks64()) : -1;
      if (LSelectionLimit >= 0 && (LWaitMs < 0 || LSelectionLimit < LWaitMs)) LWaitMs = LSelectionLimit;
      const TX11Wait::TResult LWaited = FX11Wait.Wait(FX->Dpy, LWaitMs);
      if (LWaited == TX11Wait::TResult::MainContext) return false;
      LGot = SDL_PollEvent(&LEvent);
      if (!LGot && LWaited == TX11Wait::TResult::Timeout) {
        if (ATimeoutMs < 0 || SDL_GetTicks64() < LDeadline || QuitSignals::Pending()) continue;
        return false;
      }
    } else if (ATimeoutMs < 0) {
      LGot = SDL_WaitEvent(&LEvent);
      if (!LGot) throw EBackendError(SdlError("Waiting for events failed"));
    } else {
      const std::uint64_t LNow = SDL_GetTicks64();
      LGot = LNow >= LDeadline ? SDL_PollEvent(&LEvent)
                               : SDL_WaitEventTimeout(&LEvent, static_cast<int>(LDeadline - LNow));
      if (!LGot && SDL_GetTicks64() >= LDeadline) {
        if (!QuitSignals::Pending()) return false;
        continue;
      }
    }
    // Events of windows no longer ours (destroyed, made anew) go nowhere.
    if (LGot && Translate(LEvent, AEvent) && (AEvent.Window || AEvent.Kind == TEventKind::Quit)) return true;
  }
}

bool TSdlBackend::Translate(const SDL_Event& E, TBackendEvent& AEvent) {
  AEvent = {};
  AEvent.TimeMs = WidenTicks(E.common.timestamp);
  switch (E.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      TShiftState LFlag;
      if (E.button.which == SDL_TOUCH_MOUSEID || !MapButton(E.button.button, AEvent.Button, LFlag)) return false;
      const bool LDown = E.type == SDL_MOUSEBUTTONDOWN;
      AEvent.Kind = LDown ? TEventKind::MouseDown : TEventKind::MouseUp;
      AEvent.Window = IdOfSdl(E.button.windowID);
      AEvent.X = E.button.x;
      AEvent.Y = E.button.y;
      // SDL's button mask is read when events are pumped, so it may run ahead
      // of this event; the event's own button is set or cleared by hand.
      TShiftState LButtons = ButtonState(SDL_GetMouseState(nullptr, nullptr));
      LButtons = LDown ? (LButtons | LFlag) : (LButtons & ~LFlag);
      AEvent.Shift = ModifierState(SDL_GetModState()) | LButtons;
      if (LDown && E.button.clicks >= 2) AEvent.Shift |= ssDouble;
      return true;
    }
    case SDL_MOUSEMOTION:
      if (E.motion.which == SDL_TOUCH_MOUSEID) return false;
      AEvent.Kind = TEventKind::MouseMove;
      AEvent.Window = IdOfSdl(E.motion.windowID);
      AEvent.X = E.motion.x;
      AEvent.Y = E.motion.y;
      AEvent.Shift = ModifierState(SDL_GetModState()) | ButtonState(E.motion.state);
      return true;
    case SDL_MOUSEWHEEL: {
      if (E.wheel.which == SDL_TOUCH_MOUSEID) return false;
      AEvent.Kind = TEventKind::MouseWheel;
      AEvent.Window = IdOfSdl(E.wheel.windowID);
#if SDL_VERSION_ATLEAST(2, 0, 18)
      float LX = E.wheel.preciseX, LY = E.wheel.preciseY;
#else
      float LX = static_cast<float>(E.wheel.x), LY = static_cast<float>(E.wheel.y);
#endif
      if (E.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        LX = -LX;
        LY = -LY;
      }
      AEvent.WheelX = LX;
      AEvent.WheelY = LY;
#if SDL_VERSION_ATLEAST(2, 26, 0)
      AEvent.X = E.wheel.mouseX;
      AEvent.Y = E.wheel.mouseY;
#else
      SDL_GetMouseState(&AEvent.X, &AEvent.Y);
#endif
      AEvent.Shift = ModifierState(SDL_GetModState()) | ButtonState(SDL_GetMouseState(nullptr, nullptr));
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      AEvent.Key = SdlKeyToVirtualKey(E.key.keysym.sym, E.key.keysym.scancode, E.key.keysym.mod);
      if (!AEvent.Key) return false;
      AEvent.Kind = E.type == SDL_KEYDOWN ? TEventKind::KeyDown : TEventKind::KeyUp;
      AEvent.Window = IdOfSdl(E.key.windowID);
      AEvent.Shift = ModifierState(E.key.keysym.mod);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      SDL_Window* LHandle = E.tfinger.windowID ? SDL_GetWindowFromID(E.tfinger.windowID) : nullptr;
      if (!LHandle) LHandle = SDL_GetMouseFocus();
      if (!LHandle) LHandle = SDL_GetKeyboardFocus();
      if (!LHandle && FWindows.size() == 1) LHandle = FWindows.begin()->second.Handle;
      if (!LHandle || !IdOfSdl(SDL_GetWindowID(LHandle))) return false;
      int LWidth, LHeight;
      SDL_GetWindowSize(LHandle, &LWidth, &LHeight);
      AEvent.Kind = E.type == SDL_FINGERDOWN ? TEventKind::FingerDown
                    : E.type == SDL_FINGERUP ? TEventKind::FingerUp
                                             : TEventKind::FingerMove;
      AEvent.Window = IdOfSdl(SDL_GetWindowID(LHandle));
      AEvent.X = static_cast<int>(std::floor(E.tfinger.x * LWidth));
      AEvent.Y = static_cast<int>(std::floor(E.tfinger.y * LHeight));
      AEvent.FingerId = E.tfinger.fingerId;
      AEvent.Shift = ModifierState(SDL_GetModState()) | ssTouch;
      return true;
    }
    case SDL_WINDOWEVENT:
      AEvent.Window = IdOfSdl(E.window.windowID);
      switch (E.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          AEvent.Kind = TEventKind::WindowResized;
          AEvent.Width = E.window.data1;
          AEvent.Height = E.window.data2;
          if (TWindow* W = Find(AEvent.Window)) {
            W->Width = AEvent.Width;
            W->Height = AEvent.Height;
          }
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          if (TWindow* W = Find(AEvent.Window)) {
            // Once: a window manager that floats the window may place it elsewhere on map.
            if (W->PlacePending && W->Params.Maximized && FX && W->XWindow) {
              W->PlacePending = false;
              try {
                FitToWorkArea(AEvent.Window, *W, WorkArea(), AEvent.TimeMs);
              } catch (const EBackendError&) {
              }
            }
            FocusWhenViewable(*W);
            // The server fills the exposure from the frame itself: repainting it would change nothing.
            if (W->BackgroundLive && W->Frame) return false;
          }
          AEvent.Kind = TEventKind::WindowExposed;
          return true;
        case SDL_WINDOWEVENT_CLOSE: AEvent.Kind = TEventKind::WindowClose; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: FStackingChanged = true; return false;
        default: return false;
      }
    case SDL_QUIT:
      AEvent.Kind = TEventKind::Quit;
      return true;
    case SDL_DISPLAYEVENT:
      FWorkAreaChanged = true;
      return false;
    case SDL_SYSWMEVENT:
      if (!E.syswm.msg || E.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
      if (TranslateMissedKey(&E.syswm.msg->msg.x11.event, AEvent)) return true;
      TranslateX11(&E.syswm.msg->msg.x11.event, AEvent.TimeMs);
      return false;
    default:
      return false;  // among them our signal wake-up: the flag is read before each wait
  }
}

void TSdlBackend::TranslateX11(const void* AXEvent, std::uint64_t ATimeMs) {
  const XEvent& E = *static_cast<const XEvent*>(AXEvent);
  if (!FX) return;
  if (E.type == PropertyNotify && E.xproperty.window == FX->Root) {
    const Atom A = E.xproperty.atom;
    if (A == FX->Atoms[aWorkArea] || A == FX->Atoms[aCurrentDesktop]) FWorkAreaChanged = true;
    if (A == FX->Atoms[aClientListStacking]) FStackingChanged = true;
    if (A == FX->Atoms[aSupportingWmCheck]) FX->WindowManager = -1;
    return;
  }
  if (E.type == ConfigureNotify) {
    if (E.xconfigure.window == FX->Root) {
      FWorkAreaChanged = true;
      return;
    }
    FStackingChanged = true;
    if (FX->NoWorkArea)
      for (const auto& [LId, W] : FWindows)
        if (W.XWindow == E.xconfigure.window && W.Params.Maximized && !W.Params.Owner) FWorkAreaChanged = true;
    return;
  }
  if (E.type != DestroyNotify) return;
  if (E.xdestroywindow.window == FX->ManagerCheck && FX->ManagerCheck) {
    // The window manager is gone: from now on the windows follow the screen themselves.
    FX->WindowManager = -1;
    FWorkAreaChanged = true;
    return;
  }
  for (auto& [LId, LWindow] : FWindows) {
    if (LWindow.XWindow != E.xdestroywindow.window || LWindow.Gone) continue;
    // Destroyed from outside: it is closed, and made anew if shown again.
    LWindow.Gone = true;
    LWindow.MapPending = false;
    TBackendEvent L;
    L.Kind = TEventKind::WindowClose;
    L.Window = LId;
    L.TimeMs = ATimeMs;
    FPending.push_back(L);
  }
}

void TSdlBackend::HandleDesktopChanges(std::uint64_t ATimeMs) {
  if (FWorkAreaChanged) {
    FWorkAreaChanged = false;
    FWorkAreaKnown = false;
    try {
      const TRect LArea = WorkArea();
      for (auto& [LId, LWindow] : FWindows)
        if (LWindow.Params.Maximized) FitToWorkArea(LId, LWindow, LArea, ATimeMs);
    } catch (const EBackendError&) {
    }
  }
  if (FStackingChanged) {
    FStackingChanged = false;
    CloseOwnedWindowsBelowTheirOwners(ATimeMs);
  }
}

// Shown or hidden, a maximised window takes the work area's size; a shown one
// under a window manager is fitted by the manager, and SDL reports the result.
void TSdlBackend::FitToWorkArea(TWindowId AId, TWindow& W, const TRect& AArea, std::uint64_t ATimeMs) {
  W.Params.Bounds = AArea;
  if (W.Gone) return;
  if (!(W.Shown && !W.MapPending && FX && FX->HasWindowManager())) {
    int LX, LY, LWidth, LHeight;
    SDL_GetWindowPosition(W.Handle, &LX, &LY);
    SDL_GetWindowSize(W.Handle, &LWidth, &LHeight);
    if (LX != AArea.Left || LY != AArea.Top) SDL_SetWindowPosition(W.Handle, AArea.Left, AArea.Top);
    if (LWidth != AArea.Width() || LHeight != AArea.Height())
      SDL_SetWindowSize(W.Handle, std::max(1, AArea.Width()), std::max(1, AArea.Height()));
  }
  if (W.Shown && !W.MapPending && FX && FX->HasWindowManager()) {
    // Not every window manager fits every maximised window again when the
    // area grows, nor any where it publishes no work area; there the main
    // window's frame is the area, and asking it to change could only loop.
    if (FX->NoWorkArea && !W.Params.Owner) return;
    if (W.XWindow && X11ClientBounds(FX->Dpy, W.XWindow) != AArea) {
      XMoveResizeWindow(FX->Dpy, W.XWindow, AArea.Left, AArea.Top, unsigned(std::max(1, AArea.Width())),
                        unsigned(std::max(1, AArea.Height())));
      XFlush(FX->Dpy);
    }
    return;
  }
  if (W.Width == AArea.Width() && W.Height == AArea.Height()) return;
  W.Width = AArea.Width();
  W.Height = AArea.Height();
  TBackendEvent L;
  L.Kind = TEventKind::WindowResized;
  L.Window = AId;
  L.Width = W.Width;
  L.Height = W.Height;
  L.TimeMs = ATimeMs;
  FPending.push_back(L);
}

// Owned windows stay above their owners. Where a window manager still puts
// an owner above a shown owned window, the user sees the owner: the owned
// window is reported closed, as when the user closes it.
void TSdlBackend::CloseOwnedWindowsBelowTheirOwners(std::uint64_t ATimeMs) {
  if (!FX) return;
  std::vector<unsigned long> LOrder;  // bottom to top
  if (FX->HasWindowManager()) {
    LOrder = ReadCardinals(FX->Dpy, FX->Root, FX->Atoms[aClientListStacking], XA_WINDOW, 4096);
  } else {
    Window LRoot, LParent, *LChildren = nullptr;
    unsigned LCount = 0;
    if (XQueryTree(FX->Dpy, FX->Root, &LRoot, &LParent, &LChildren, &LCount) && LChildren) {
      LOrder.assign(LChildren, LChildren + LCount);
      XFree(LChildren);
    }
  }
  auto LPlace = [&](unsigned long AWindow) {
    auto It = std::find(LOrder.begin(), LOrder.end(), AWindow);
    return It == LOrder.end() ? -1 : static_cast<int>(It - LOrder.begin());
  };
  for (auto& [LId, LWindow] : FWindows) {
    TWindow* O = Find(LWindow.Params.Owner);
    if (!O || !LWindow.Shown || LWindow.MapPending || LWindow.Gone || !O->Shown || O->MapPending || O->Gone) continue;
    const int LMine = LPlace(LWindow.XWindow), LOwners = LPlace(O->XWindow);
    if (LMine < 0 || LOwners < LMine) continue;
    TBackendEvent L;
    L.Kind = TEventKind::WindowClose;
    L.Window = LId;
    L.TimeMs = ATimeMs;
    FPending.push_back(L);
  }
}

std::uint64_t TSdlBackend::NowMs() { return SDL_GetTicks64(); }

std::unique_ptr<TBackend> CreateSdlBackend() {
  const TDisplayProbe LProbe = ProbeDisplay();
  ProbeSessionBus(std::cerr);
  return std::make_unique<TSdlBackend>(&LProbe);
}

void TSdlBackend::SetClipboardText(const std::string& AText, bool APrimary) {
  // SDL answers requests onto the requestor whether or not it is still there,
  // and all at once: on X11 the selections are served here.
  if (FX) {
    if (!FX->Selection) FX->Selection = std::make_unique<TX11Selection>(FX->Dpy);
    FX->Selection->SetText(AText, APrimary, FX->LastInputTime);
    return;
  }
  if (!APrimary) {
    SDL_SetClipboardText(AText.c_str());
    return;
  }
#if SDL_VERSION_ATLEAST(2, 26, 0)
  SDL_SetPrimarySelectionText(AText.c_str());
#endif
}

bool TSdlBackend::RunsMainContext() {
  const char* L = SDL_GetCurrentVideoDriver();
  return L && std::string(L) == "x11";
}
