#include "platform/backend/sdl/SdlBackend.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/backend/QuitSignals.h"
#include "platform/backend/sdl/DesktopScale.h"
#include "platform/backend/sdl/DisplayProbe.h"
#include "platform/backend/sdl/X11Errors.h"
#include "platform/backend/sdl/X11Selection.h"
#include "platform/backend/sdl/X11Session.h"
#include "platform/backend/sdl/X11Visual.h"
#include "platform/core/Exception.h"

namespace {
TSdlBackend* GInstance = nullptr;

std::string SdlError(const char* AWhat) { return std::string(AWhat) + " (SDL: " + SDL_GetError() + ")"; }
}  // namespace

// SDL opens an input method for every X11 display it connects to, which
// loads the locale's Compose table or talks to an input-method server. The
// program takes no text input, so this stands in for Xlib's and opens none.
extern "C" XIM XOpenIM(Display*, struct _XrmHashBucketRec*, char*, char*) { return nullptr; }
// SDL sets the locale's input-method modifiers around that call, which loads
// Xlib's whole locale database for nothing: there is no input method to
// modify.
extern "C" char* XSetLocaleModifiers(const char*) {
  static char KNone[] = "";
  return KNone;
}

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
    try {
      ChooseX11Visual();
    } catch (...) {
      SDL_Quit();
      throw;
    }
    FScale = AProbe && AProbe->Connected
                 ? DesktopScale(std::getenv("GDK_SCALE"), AProbe->HasResources ? AProbe->Resources.c_str() : nullptr)
                 : X11DesktopScale();
    FEvents.FilterX11();
  }
  FWindows.OnEvent = [this](TBackendEvent E) { FPending.push_back(E); };
  FSurfaces.X11 = [this] { return FWindows.X11(); };
  FSurfaces.Map = [this](TSdlWindow& W, const TPixelView* AFrame) { FWindows.Map(W, AFrame); };
  FSurfaces.BorrowFrame = [this](TSdlWindow& W, int AWidth, int AHeight) {
    return FWindows.BorrowFrame(W, AWidth, AHeight);
  };
  FWakeEvent = SDL_RegisterEvents(1);
  try {
    if (FWakeEvent == static_cast<std::uint32_t>(-1)) throw EBackendError(SdlError("Cannot register an event"));
    FSignals.Install(FWakeEvent, FX11Wait.WakeFd());
  } catch (...) {
    SDL_Quit();
    throw;
  }
  GInstance = this;
}

TSdlBackend::~TSdlBackend() {
  FSignals.Remove();
  FWindows.CloseAll();
  FEvents.StopFilter();
  FWindows.ReleaseX11();
  SDL_Quit();
  GInstance = nullptr;
}

void TSdlBackend::DestroyWindow(TWindowId AWindow) {
  if (!FWindows.Find(AWindow)) return;
  FWindows.Destroy(AWindow);
  std::erase_if(FPending, [AWindow](const TBackendEvent& E) { return E.Window == AWindow; });
}

void TSdlBackend::SetWindowIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages) {
  if (!FWindows.SetIcons(AWindow, AImages)) TBackend::SetWindowIcons(AWindow, AImages);
}

TWindowSurface TSdlBackend::LockSurface(TWindowId AWindow) {
  TSdlWindow* W = FWindows.Find(AWindow);
  return W ? FSurfaces.Lock(*W) : TWindowSurface{};
}

void TSdlBackend::PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) {
  if (TSdlWindow* W = FWindows.Find(AWindow)) FSurfaces.Present(*W, ARects);
}

bool TSdlBackend::WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) {
  const std::uint64_t LDeadline = SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(0, ATimeoutMs));
  for (;;) {
    // As a window killed with its connection is, which Xlib reports in one line.
    if (FWindows.MainWindowLost()) throw EBackendError("lost the main window: another program destroyed it");
    FWindows.HandleDesktopChanges(NowMs());
    TX11Session* X = FWindows.X11();
    if (X && X->SelectionIfAny()) X->SelectionIfAny()->Expire(NowMs());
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
    if (ATimeoutMs != 0) {
      FWindows.MapPendingWindows();
      FWindows.RenewHiddenWindows();
    }
    SDL_Event LEvent;
    int LGot;
    if (X) {
      // One poll for X, the signal thread's wake-ups and GLib; a selection
      // transfer in progress wakes it in time to give up on its requestor.
      int LWaitMs = ATimeoutMs < 0 ? -1 : static_cast<int>(LDeadline > SDL_GetTicks64() ? LDeadline - SDL_GetTicks64() : 0);
      const int LSelectionLimit = X->SelectionIfAny() ? X->SelectionIfAny()->WaitLimitMs(SDL_GetTicks64()) : -1;
      if (LSelectionLimit >= 0 && (LWaitMs < 0 || LSelectionLimit < LWaitMs)) LWaitMs = LSelectionLimit;
      const TX11Wait::TResult LWaited = FX11Wait.Wait(X->Dpy(), LWaitMs);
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
    // The keyboard going to none of ours has no window either.
    if (LGot && FEvents.Translate(LEvent, AEvent) &&
        (AEvent.Window || AEvent.Kind == TEventKind::Quit || AEvent.Kind == TEventKind::KeyboardFocus))
      return true;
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
  if (TX11Session* X = FWindows.X11()) {
    X->Selection().SetText(AText, APrimary, X->LastInputTime());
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
