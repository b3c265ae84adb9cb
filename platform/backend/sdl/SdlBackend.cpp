#include "platform/backend/sdl/SdlBackend.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

volatile std::sig_atomic_t GSignalPending = 0;
std::atomic<int> GSignalWriteFd{-1};
struct sigaction GOldSigInt, GOldSigTerm;
TSdlBackend* GInstance = nullptr;
pid_t GMessageBoxParent = 0;  // set while SDL_ShowMessageBox runs

// SDL shows its X11 message box in a forked child (on Wayland it starts
// zenity). When a second signal ends us, that child must not stay behind
// with the box open.
void OnForkChild() {
  if (!GMessageBoxParent) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != GMessageBoxParent) _exit(1);
}

extern "C" void OnTerminationSignal(int ASignal) {
  if (GSignalPending) _exit(128 + ASignal);
  GSignalPending = ASignal;
  const int LSavedErrno = errno;
  const int LFd = GSignalWriteFd.load();
  if (LFd >= 0) {
    const char LByte = 's';
    [[maybe_unused]] ssize_t LIgnored = write(LFd, &LByte, 1);
  }
  errno = LSavedErrno;
}

bool TakeSignal() {
  if (!GSignalPending) return false;
  GSignalPending = 0;
  return true;
}

void ForwardSignals(int AReadFd, std::uint32_t AWakeEvent) {
  char LByte;
  for (;;) {
    const ssize_t LRead = read(AReadFd, &LByte, 1);
    if (LRead < 0 && errno == EINTR) continue;
    if (LRead <= 0) break;
    SDL_Event LEvent{};
    LEvent.type = AWakeEvent;
    SDL_PushEvent(&LEvent);
  }
  close(AReadFd);
}

// SDL wakes a waiting loop with a message to one of its windows, sent over a
// second connection; one that the server reads after that window was
// destroyed must not end the program.
XErrorHandler GPreviousXHandler = nullptr;
int ForgiveStaleWindows(Display* ADisplay, XErrorEvent* AError) {
  if (AError->error_code == BadWindow && AError->request_code == X_SendEvent) return 0;
  return GPreviousXHandler ? GPreviousXHandler(ADisplay, AError) : 0;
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

}  // namespace

TSdlBackend::TSdlBackend() {
  if (GInstance) throw EBackendError("The SDL backend is already running");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
  // Closing a window is the layer above's decision; Quit means quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
  // Without a window system SDL falls back to drawing nowhere; say so instead.
  bool LDriverAsked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!LDriverAsked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    throw EBackendError("No display: cannot open a window (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // Only the window systems that were named are tried, so a dead one fails quietly.
  if (!LDriverAsked) SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
  // Set before SDL starts, so that SDL keeps it as the handler it chains to
  // and puts back when it closes its connections.
  if (!GPreviousXHandler) GPreviousXHandler = XSetErrorHandler(ForgiveStaleWindows);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw EBackendError(SdlError("No display: cannot open a window"));
  const char* LDriver = SDL_GetCurrentVideoDriver();
  if (!LDriverAsked && LDriver && (std::strcmp(LDriver, "offscreen") == 0 || std::strcmp(LDriver, "dummy") == 0)) {
    SDL_Quit();
    throw EBackendError("No display: cannot open a window (no window system answered)");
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
  for (auto& [LId, LWindow] : FWindows) SDL_DestroyWindow(LWindow.Handle);
  FWindows.clear();
  SDL_Quit();
  GInstance = nullptr;
}

void TSdlBackend::InstallSignalHandlers() {
  int LPipe[2];
  if (pipe2(LPipe, O_CLOEXEC) != 0) throw EBackendError(std::string("Cannot create a pipe: ") + std::strerror(errno));
  fcntl(LPipe[1], F_SETFL, fcntl(LPipe[1], F_GETFL) | O_NONBLOCK);
  // The thread starts with both signals blocked so that they reach the UI thread.
  sigset_t LBlock, LOld;
  sigemptyset(&LBlock);
  sigaddset(&LBlock, SIGINT);
  sigaddset(&LBlock, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &LBlock, &LOld);
  try {
    FSignalThread = std::thread(ForwardSignals, LPipe[0], FWakeEvent);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
    close(LPipe[0]);
    close(LPipe[1]);
    throw EBackendError("Cannot start the signal thread");
  }
  pthread_sigmask(SIG_SETMASK, &LOld, nullptr);
  GSignalPending = 0;
  GSignalWriteFd = LPipe[1];
  struct sigaction LAction {};
  LAction.sa_handler = OnTerminationSignal;
  sigemptyset(&LAction.sa_mask);
  LAction.sa_flags = SA_RESTART;
  sigaction(SIGINT, &LAction, &GOldSigInt);
  sigaction(SIGTERM, &LAction, &GOldSigTerm);
}

void TSdlBackend::RemoveSignalHandlers() {
  sigaction(SIGINT, &GOldSigInt, nullptr);
  sigaction(SIGTERM, &GOldSigTerm, nullptr);
  const int LFd = GSignalWriteFd.exchange(-1);
  if (LFd >= 0) close(LFd);  // the thread reads end-of-file and stops
  if (FSignalThread.joinable()) FSignalThread.join();
  GSignalPending = 0;
}

TSdlBackend::TWindow* TSdlBackend::Find(TWindowId AWindow) {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

TRect TSdlBackend::WorkArea() {
  SDL_Rect R;
  if (SDL_GetDisplayUsableBounds(0, &R) != 0 && SDL_GetDisplayBounds(0, &R) != 0)
    throw EBackendError(SdlError("Cannot read the display's bounds"));
  return TRect::Bounds(R.x, R.y, R.w, R.h);
}

TWindowId TSdlBackend::CreateWindow(const TWindowParams& AParams) {
  Uint32 LFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (!AParams.OnTaskbar) LFlags |= SDL_WINDOW_SKIP_TASKBAR;
  const int LWidth = std::max(1, AParams.Bounds.Width()), LHeight = std::max(1, AParams.Bounds.Height());
  SDL_Window* LHandle =
      SDL_CreateWindow(AParams.Caption.c_str(), AParams.Bounds.Left, AParams.Bounds.Top, LWidth, LHeight, LFlags);
  if (!LHandle) throw EBackendError(SdlError("Cannot create a window"));
  const TWindowId LId = SDL_GetWindowID(LHandle);
  SDL_GetWindowSize(LHandle, &FWindows[LId].Width, &FWindows[LId].Height);
  FWindows[LId].Handle = LHandle;
  return LId;
}

void TSdlBackend::DestroyWindow(TWindowId AWindow) {
  if (TWindow* W = Find(AWindow)) {
    SDL_DestroyWindow(W->Handle);
    FWindows.erase(AWindow);
    std::erase_if(FPending, [AWindow](const TBackendEvent& E) { return E.Window == AWindow; });
  }
}

void TSdlBackend::SetWindowVisible(TWindowId AWindow, bool AVisible) {
  if (TWindow* W = Find(AWindow)) AVisible ? SDL_ShowWindow(W->Handle) : SDL_HideWindow(W->Handle);
}

void TSdlBackend::RaiseWindow(TWindowId AWindow) {
  TWindow* W = Find(AWindow);
  if (!W) return;
  SDL_RaiseWindow(W->Handle);
  // Without a window manager nobody hands the keyboard on when a window
  // above goes away, so the raised window takes it itself.
  if (SDL_GetWindowFlags(W->Handle) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(W->Handle);
}

void TSdlBackend::SetWindowBounds(TWindowId AWindow, const TRect& ABounds) {
  if (TWindow* W = Find(AWindow)) {
    SDL_SetWindowPosition(W->Handle, ABounds.Left, ABounds.Top);
    SDL_SetWindowSize(W->Handle, std::max(1, ABounds.Width()), std::max(1, ABounds.Height()));
  }
}

void TSdlBackend::SetWindowCaption(TWindowId AWindow, const std::string& ACaption) {
  if (TWindow* W = Find(AWindow)) SDL_SetWindowTitle(W->Handle, ACaption.c_str());
}

void TSdlBackend::SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) {
  TWindow* W = Find(AWindow);
  if (!W || !APixels.Data) return;
  SDL_Surface* LIcon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(APixels.Data), APixels.Width,
                                                          APixels.Height, 32, APixels.Stride,
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!LIcon) return;
  SDL_SetWindowIcon(W->Handle, LIcon);
  SDL_FreeSurface(LIcon);
}

void TSdlBackend::Present(TWindowId AWindow, const TPixelView& APixels, const std::vector<TRect>& ARects) {
  TWindow* W = Find(AWindow);
  if (!W || !APixels.Data) return;
  // Fetched every time: a resize invalidates the previous surface.
  SDL_Surface* LTarget = SDL_GetWindowSurface(W->Handle);
  if (!LTarget) return;
  const TRect LLimit{0, 0, std::min(APixels.Width, LTarget->w), std::min(APixels.Height, LTarget->h)};
  std::vector<SDL_Rect> LRects;
  LRects.reserve(ARects.size());
  for (const TRect& R : ARects) {
    const TRect C = R.Intersect(LLimit);
    if (!C.IsEmpty()) LRects.push_back({C.Left, C.Top, C.Width(), C.Height()});
  }
  if (LRects.empty()) return;

  // XRGB8888 shares ARGB8888's byte order; premultiplied pixels over black are right as they are.
  const Uint32 LFormat = LTarget->format->format;
  if (LFormat == SDL_PIXELFORMAT_ARGB8888 || LFormat == SDL_PIXELFORMAT_RGB888) {
    if (SDL_MUSTLOCK(LTarget) && SDL_LockSurface(LTarget) != 0) return;
    auto* LDst = static_cast<std::uint8_t*>(LTarget->pixels);
    for (const SDL_Rect& R : LRects)
      for (int Y = R.y; Y < R.y + R.h; ++Y)
        std::memcpy(LDst + std::size_t(Y) * LTarget->pitch + std::size_t(R.x) * 4,
                    APixels.Data + std::size_t(Y) * APixels.Stride + std::size_t(R.x) * 4, std::size_t(R.w) * 4);
    if (SDL_MUSTLOCK(LTarget)) SDL_UnlockSurface(LTarget);
  } else {
    SDL_Surface* LSource = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(APixels.Data), APixels.Width,
                                                              APixels.Height, 32, APixels.Stride,
                                                              SDL_PIXELFORMAT_ARGB8888);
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
    if (TakeSignal()) {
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
    SDL_Event LEvent;
    int LGot;
    if (ATimeoutMs < 0) {
      LGot = SDL_WaitEvent(&LEvent);
      if (!LGot) throw EBackendError(SdlError("Waiting for events failed"));
    } else {
      const std::uint64_t LNow = SDL_GetTicks64();
      LGot = LNow >= LDeadline ? SDL_PollEvent(&LEvent)
                               : SDL_WaitEventTimeout(&LEvent, static_cast<int>(LDeadline - LNow));
      if (!LGot && SDL_GetTicks64() >= LDeadline) {
        if (!GSignalPending) return false;
        continue;
      }
    }
    if (LGot && Translate(LEvent, AEvent)) return true;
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
      AEvent.Window = E.button.windowID;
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
      AEvent.Window = E.motion.windowID;
      AEvent.X = E.motion.x;
      AEvent.Y = E.motion.y;
      AEvent.Shift = ModifierState(SDL_GetModState()) | ButtonState(E.motion.state);
      return true;
    case SDL_MOUSEWHEEL: {
      if (E.wheel.which == SDL_TOUCH_MOUSEID) return false;
      AEvent.Kind = TEventKind::MouseWheel;
      AEvent.Window = E.wheel.windowID;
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
      AEvent.Key = SdlKeyToVirtualKey(E.key.keysym.sym, E.key.keysym.scancode);
      if (!AEvent.Key) return false;
      AEvent.Kind = E.type == SDL_KEYDOWN ? TEventKind::KeyDown : TEventKind::KeyUp;
      AEvent.Window = E.key.windowID;
      AEvent.Shift = ModifierState(E.key.keysym.mod);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      SDL_Window* LHandle = E.tfinger.windowID ? SDL_GetWindowFromID(E.tfinger.windowID) : nullptr;
      if (!LHandle) LHandle = SDL_GetMouseFocus();
      if (!LHandle) LHandle = SDL_GetKeyboardFocus();
      if (!LHandle && FWindows.size() == 1) LHandle = FWindows.begin()->second.Handle;
      if (!LHandle || !Find(SDL_GetWindowID(LHandle))) return false;
      int LWidth, LHeight;
      SDL_GetWindowSize(LHandle, &LWidth, &LHeight);
      AEvent.Kind = E.type == SDL_FINGERDOWN ? TEventKind::FingerDown
                    : E.type == SDL_FINGERUP ? TEventKind::FingerUp
                                             : TEventKind::FingerMove;
      AEvent.Window = SDL_GetWindowID(LHandle);
      AEvent.X = static_cast<int>(std::floor(E.tfinger.x * LWidth));
      AEvent.Y = static_cast<int>(std::floor(E.tfinger.y * LHeight));
      AEvent.FingerId = E.tfinger.fingerId;
      AEvent.Shift = ModifierState(SDL_GetModState()) | ssTouch;
      return true;
    }
    case SDL_WINDOWEVENT:
      AEvent.Window = E.window.windowID;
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
        case SDL_WINDOWEVENT_EXPOSED: AEvent.Kind = TEventKind::WindowExposed; return true;
        case SDL_WINDOWEVENT_CLOSE: AEvent.Kind = TEventKind::WindowClose; return true;
        default: return false;
      }
    case SDL_QUIT:
      AEvent.Kind = TEventKind::Quit;
      return true;
    case SDL_DISPLAYEVENT:
      QueueWorkAreaResizes(AEvent.TimeMs);
      if (FPending.empty()) return false;
      AEvent = FPending.front();
      FPending.pop_front();
      return true;
    default:
      return false;  // among them our signal wake-up: the flag is read before each wait
  }
}

// Windows follow the work area (the layer above maximises them), so a
// display change is reported as a resize of each window to the new area.
void TSdlBackend::QueueWorkAreaResizes(std::uint64_t ATimeMs) {
  TRect LArea;
  try {
    LArea = WorkArea();
  } catch (const EBackendError&) {
    return;
  }
  for (auto& [LId, LWindow] : FWindows) {
    if (LWindow.Width == LArea.Width() && LWindow.Height == LArea.Height()) continue;
    LWindow.Width = LArea.Width();
    LWindow.Height = LArea.Height();
    TBackendEvent LEvent;
    LEvent.Kind = TEventKind::WindowResized;
    LEvent.Window = LId;
    LEvent.Width = LArea.Width();
    LEvent.Height = LArea.Height();
    LEvent.TimeMs = ATimeMs;
    FPending.push_back(LEvent);
  }
}

std::uint64_t TSdlBackend::NowMs() { return SDL_GetTicks64(); }

std::vector<TSdlDialogButton> SdlDialogButtons(TMsgDlgButtons AButtons) {
  static const struct {
    TMsgDlgBtn Button;
    TModalResult Result;
    const char* Text;
  } KOrder[] = {{mbOK, mrOk, "OK"},         {mbYes, mrYes, "Yes"},          {mbNo, mrNo, "No"},
                {mbRetry, mrRetry, "Retry"}, {mbAbort, mrAbort, "Abort"},    {mbIgnore, mrIgnore, "Ignore"},
                {mbCancel, mrCancel, "Cancel"}, {mbClose, mrClose, "Close"}};
  if (!(AButtons & (mbOK | mbYes | mbNo | mbRetry | mbAbort | mbIgnore | mbCancel | mbClose))) AButtons = mbOK;
  std::vector<TSdlDialogButton> L;
  for (const auto& B : KOrder)
    if (AButtons & B.Button) L.push_back({B.Result, B.Text, L.empty(), false});
  auto LEscape = std::find_if(L.begin(), L.end(), [](auto& B) { return B.Result == mrCancel; });
  if (LEscape == L.end()) LEscape = std::find_if(L.begin(), L.end(), [](auto& B) { return B.Result == mrClose; });
  if (LEscape == L.end()) LEscape = std::find_if(L.begin(), L.end(), [](auto& B) { return B.Result == mrNo; });
  if (LEscape == L.end() && L.size() == 1) LEscape = L.begin();
  if (LEscape != L.end()) LEscape->EscapeDefault = true;
  return L;
}

int TSdlBackend::MessageBox(const std::string& ACaption, const std::string& AText, TMsgDlgType AType,
                            TMsgDlgButtons AButtons) {
  const std::vector<TSdlDialogButton> LButtons = SdlDialogButtons(AButtons);
  std::vector<SDL_MessageBoxButtonData> LData;
  int LEscapeResult = mrCancel;
  for (const TSdlDialogButton& B : LButtons) {
    Uint32 LFlags = 0;
    if (B.ReturnDefault) LFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (B.EscapeDefault) {
      LFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      LEscapeResult = B.Result;
    }
    LData.push_back({LFlags, B.Result, B.Text});
  }
  Uint32 LFlags = AType == TMsgDlgType::mtError     ? SDL_MESSAGEBOX_ERROR
                  : AType == TMsgDlgType::mtWarning ? SDL_MESSAGEBOX_WARNING
                                                    : SDL_MESSAGEBOX_INFORMATION;
  LFlags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  const SDL_MessageBoxData LBox{LFlags, nullptr, ACaption.c_str(), AText.c_str(),
                                static_cast<int>(LData.size()), LData.data(), nullptr};
  static const bool KAtForkRegistered = pthread_atfork(nullptr, nullptr, OnForkChild) == 0;
  (void)KAtForkRegistered;
  int LPressed = -1;
  GMessageBoxParent = getpid();
  const int LShown = SDL_ShowMessageBox(&LBox, &LPressed);
  GMessageBoxParent = 0;
  if (LShown != 0) throw EBackendError(SdlError("Cannot show a message box"));
  return LPressed < 0 ? LEscapeResult : LPressed;  // -1: closed without a button
}

std::unique_ptr<TBackend> CreateSdlBackend() {
  ProbeDisplay();
  return std::make_unique<TSdlBackend>();
}
