#include "platform/backend/sdl/SdlWindows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/backend/sdl/DesktopScale.h"
#include "platform/backend/sdl/X11Desktop.h"
#include "platform/backend/sdl/X11Frame.h"
#include "platform/backend/sdl/X11Session.h"
#include "platform/core/Exception.h"

namespace {
std::string SdlError(const char* AWhat) { return std::string(AWhat) + " (SDL: " + SDL_GetError() + ")"; }
}  // namespace

TSdlWindow::TSdlWindow() = default;
TSdlWindow::~TSdlWindow() = default;
TSdlWindow::TSdlWindow(TSdlWindow&&) noexcept = default;
TSdlWindow& TSdlWindow::operator=(TSdlWindow&&) noexcept = default;

TSdlWindows::TSdlWindows() = default;
TSdlWindows::~TSdlWindows() {
  CloseAll();
  ReleaseX11();
}

void TSdlWindows::CloseAll() {
  for (auto& [LId, LWindow] : FWindows) DestroyHandle(LWindow);
  FWindows.clear();
  if (FArrow) SDL_FreeCursor(std::exchange(FArrow, nullptr));
}

void TSdlWindows::ReleaseX11() { FX.reset(); }

TSdlWindow* TSdlWindows::Find(TWindowId AWindow) {
  auto It = FWindows.find(AWindow);
  return It == FWindows.end() ? nullptr : &It->second;
}

TWindowId TSdlWindows::IdOfSdl(std::uint32_t ASdlId) const {
  for (const auto& [LId, LWindow] : FWindows)
    if (LWindow.Handle && SDL_GetWindowID(LWindow.Handle) == ASdlId) return LId;
  return 0;
}

TWindowId TSdlWindows::IdOfX(unsigned long AXWindow) const {
  TWindowId L = 0;
  for (const auto& [LId, W] : FWindows)
    if (W.XWindow == AXWindow && !W.Gone) L = LId;
  return L;
}

TSdlWindow* TSdlWindows::Single() { return FWindows.size() == 1 ? &FWindows.begin()->second : nullptr; }

void TSdlWindows::Push(TEventKind AKind, TWindowId AWindow, std::uint64_t ATimeMs) {
  TBackendEvent L;
  L.Kind = AKind;
  L.Window = AWindow;
  L.TimeMs = ATimeMs;
  OnEvent(L);
}

TRect TSdlWindows::WorkArea() {
  if (FWorkAreaKnown) return FWorkArea;
  SDL_Rect R;
  TRect LArea;
  // SDL keeps the display's size from its start; the server knows the current one.
  if (FX && SDL_GetNumVideoDisplays() <= 1) {
    if (!FX->ScreenBounds(LArea)) throw EBackendError("Cannot read the display's size");
  } else if (SDL_GetDisplayBounds(0, &R) != 0) {
    throw EBackendError(SdlError("Cannot read the display's bounds"));
  } else {
    LArea = TRect::Bounds(R.x, R.y, R.w, R.h);
  }
  if (!FX) {
    if (SDL_GetDisplayUsableBounds(0, &R) == 0) LArea = TRect::Bounds(R.x, R.y, R.w, R.h);
    // Asked anew once the first window brings the X session; until then each asking costs round trips.
    FWorkArea = LArea;
    FWorkAreaKnown = true;
    return LArea;
  }
  LArea = FX->UsableArea(LArea);
  // A tiling window manager's usable area is where it put the maximised main window.
  if (FX->NoWorkArea())
    for (auto& [LId, W] : FWindows)
      if (W.Params.Maximized && !W.Params.Owner && W.Shown && !W.MapPending && !W.Gone && W.XWindow) {
        const TRect LFrame = X11FrameBounds(FX->Dpy(), W.XWindow).Intersect(LArea);
        if (!LFrame.IsEmpty()) LArea = LFrame;
        break;
      }
  FWorkArea = LArea;
  FWorkAreaKnown = true;
  return LArea;
}

TWindowId TSdlWindows::Create(const TWindowParams& AParams) {
  TSdlWindow W;
  W.Params = AParams;
  CreateHandle(W);
  // A window keeps the id of its first handle, also when made anew.
  const TWindowId LId = SDL_GetWindowID(W.Handle);
  FWindows[LId] = std::move(W);
  return LId;
}

void TSdlWindows::CreateHandle(TSdlWindow& W) {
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
  if (FArrow) SDL_SetCursor(FArrow);
}

// The arrow over every window, also where no window manager sets one; made
// once the first window shows, so that its first frame waits for no cursor
// theme.
void TSdlWindows::MakeArrow() {
  if (FArrow) return;
  if (FX) ScaleCursors(FX->Dpy());
  FArrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (FArrow) SDL_SetCursor(FArrow);
}

void TSdlWindows::DestroyHandle(TSdlWindow& W) {
  if (W.Gone && FX) {
    // SDL hides a window it thinks shown before destroying it, and waits for
    // the server to say it was unmapped, which a destroyed window never does.
    XEvent E{};
    E.type = UnmapNotify;
    E.xunmap.display = FX->Dpy();
    E.xunmap.event = E.xunmap.window = W.XWindow;
    XPutBackEvent(FX->Dpy(), &E);
  }
  W.Frame.reset();
  SDL_DestroyWindow(W.Handle);
  W.Handle = nullptr;
}

void TSdlWindows::SetUpX11(TSdlWindow& W) {
  SDL_SysWMinfo LInfo;
  SDL_VERSION(&LInfo.version);
  if (!SDL_GetWindowWMInfo(W.Handle, &LInfo) || LInfo.subsystem != SDL_SYSWM_X11) return;
  Display* D = LInfo.info.x11.display;
  if (!FX) {
    FX = std::make_unique<TX11Session>(D);
    FWorkAreaKnown = false;
    TX11Frame::Prefetch(D);
  }
  // The root's size and properties tell of resolution, panel and stacking
  // changes. SDL sets the root's mask anew for every window it makes.
  XWindowAttributes LRoot;
  long LMask = StructureNotifyMask | PropertyChangeMask;
  if (XGetWindowAttributes(D, FX->Root(), &LRoot)) LMask |= LRoot.your_event_mask;
  XSelectInput(D, FX->Root(), LMask);
  W.XWindow = LInfo.info.x11.window;
  if (!W.Params.AppId.empty()) {
    std::string LName = W.Params.AppId;
    XClassHint LClass{LName.data(), LName.data()};
    XSetClassHint(D, W.XWindow, &LClass);
  }
  if (TSdlWindow* O = Find(W.Params.Owner); O && O->XWindow) XSetTransientForHint(D, W.XWindow, O->XWindow);
  if (W.IconsSet) PutIcons(D, W.XWindow);
}

void TSdlWindows::Destroy(TWindowId AWindow) {
  if (TSdlWindow* W = Find(AWindow)) {
    ReturnFrame(*W, 0);
    DestroyHandle(*W);
    FWindows.erase(AWindow);
  }
}

void TSdlWindows::SetVisible(TWindowId AWindow, bool AVisible, std::uint64_t ANowMs) {
  TSdlWindow* W = Find(AWindow);
  if (!W || W->Shown == AVisible) return;
  W->Shown = AVisible;
  if (AVisible) {
    W->RenewPending = false;
    if (W->Gone) {
      DestroyHandle(*W);
      CreateHandle(*W);
      if (W->Params.Maximized) FitToWorkArea(AWindow, *W, WorkArea(), ANowMs);
    }
    // Mapped with its first frame, so that nothing unpainted is ever seen.
    W->MapPending = true;
    return;
  }
  W->RaisePending = false;
  if (W->MapPending) {
    W->MapPending = false;
    ReturnFrame(*W, ANowMs);
    return;
  }
  if (W->Gone) return;
  // The owner takes the fullscreen back before this window goes, so that it is never seen framed.
  if (TSdlWindow* O = Find(W->Params.Owner); W->FullscreenAboveOwner && FX && O && O->XWindow && !O->Gone) {
    FX->RequestState(O->XWindow, FX->Atoms(TX11Session::aFullscreen), true);
    XFlush(FX->Dpy());
  }
  W->FullscreenAboveOwner = false;
  W->BelowOwner = false;
  W->RenewPending = W->Params.Owner && FX;
  SDL_HideWindow(W->Handle);
  if (W->BackgroundSet && FX) {
    XSetWindowBackgroundPixmap(FX->Dpy(), W->XWindow, None);
    W->BackgroundSet = W->BackgroundLive = false;
  }
  ReturnFrame(*W, ANowMs);
  W->Frame.reset();
}

// Only a maximised window above its maximised owner, of the same size, hides it whole.
bool TSdlWindows::BorrowFrame(TSdlWindow& W, int AWidth, int AHeight) {
  TSdlWindow* O = Find(W.Params.Owner);
  if (!O || !FX || !W.MapPending || !W.Params.Maximized || !O->Params.Maximized || !O->Shown || O->MapPending ||
      O->Gone || O->Lent || !O->Frame || O->Frame->Width() != AWidth || O->Frame->Height() != AHeight)
    return false;
  if (O->BackgroundSet) {
    XSetWindowBackgroundPixmap(FX->Dpy(), O->XWindow, None);
    O->BackgroundSet = O->BackgroundLive = false;
  }
  O->Frame->MoveTo(W.XWindow);
  W.Frame = std::move(O->Frame);
  W.Lender = W.Params.Owner;
  O->Lent = true;
  return true;
}

// The owner shows again what this window covered: it paints its whole frame
// before anything of it is seen.
void TSdlWindows::ReturnFrame(TSdlWindow& W, std::uint64_t ATimeMs) {
  const TWindowId LLender = std::exchange(W.Lender, 0);
  TSdlWindow* O = Find(LLender);
  if (!O || !O->Lent) return;
  O->Lent = false;
  int LWidth = 0, LHeight = 0;
  SDL_GetWindowSize(O->Handle, &LWidth, &LHeight);
  if (O->Frame || O->Gone || !O->Shown || !W.Frame || W.Frame->Width() != LWidth || W.Frame->Height() != LHeight)
    return;
  W.Frame->MoveTo(O->XWindow);
  O->Frame = std::move(W.Frame);
  O->BackgroundDue = true;
  Push(TEventKind::WindowExposed, LLender, ATimeMs);
}

void TSdlWindows::Map(TSdlWindow& W, const TPixelView* AFrame) {
  W.MapPending = false;
  W.Placed = false;
  if (W.Gone) return;
  if (FX && W.XWindow) SetMapState(W, AFrame);
  // SDL waits for the map and, where no window manager runs, gives it the keyboard.
  SDL_ShowWindow(W.Handle);
  MakeArrow();
  W.PlacePending = FX && FX->HasWindowManager();
  if (W.RaisePending) Raise(W);
}

void TSdlWindows::SetMapState(TSdlWindow& W, const TPixelView* AFrame) {
  Display* D = FX->Dpy();
  // Window managers drop these states when a window is withdrawn; each map sets them again.
  std::vector<Atom> LState;
  if (W.Params.Maximized)
    LState.insert(LState.end(), {FX->Atoms(TX11Session::aMaxVert), FX->Atoms(TX11Session::aMaxHorz)});
  const TSdlWindow* O = Find(W.Params.Owner);
  W.FullscreenAboveOwner = W.Params.Maximized && O && O->Fullscreen && O->Shown && !O->Gone;
  if (W.Fullscreen || W.FullscreenAboveOwner) LState.push_back(FX->Atoms(TX11Session::aFullscreen));
  if (!W.Params.OnTaskbar)
    LState.insert(LState.end(), {FX->Atoms(TX11Session::aSkipTaskbar), FX->Atoms(TX11Session::aSkipPager)});
  XChangeProperty(D, W.XWindow, FX->Atoms(TX11Session::aNetWmState), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(LState.data()), static_cast<int>(LState.size()));
  // Window managers let a window mapped for the user's input take the focus.
  if (const unsigned long LTime = FX->LastInputTime())
    XChangeProperty(D, W.XWindow, XInternAtom(D, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&LTime), 1);
  // The frame becomes the window's background: the server shows it the moment the window appears.
  if (W.Frame && AFrame && AFrame->Data == W.Frame->Data()) {
    bool LShared = false;
    if (Pixmap LPixmap = W.Frame->MakePixmap(LShared)) {
      XSetWindowBackgroundPixmap(D, W.XWindow, LPixmap);
      XFreePixmap(D, LPixmap);  // the window keeps it while it is its background
      W.BackgroundSet = true;
      W.BackgroundLive = LShared;
    }
  } else if (XWindowAttributes A; AFrame && AFrame->Data && ImageByteOrder(D) == LSBFirst &&
                                  XGetWindowAttributes(D, W.XWindow, &A) && (A.depth == 24 || A.depth == 32)) {
    Pixmap LPixmap = XCreatePixmap(D, W.XWindow, AFrame->Width, AFrame->Height, A.depth);
    GC LGc = XCreateGC(D, LPixmap, 0, nullptr);
    XImage* LImage =
        XCreateImage(D, A.visual, A.depth, ZPixmap, 0, reinterpret_cast<char*>(const_cast<std::uint8_t*>(AFrame->Data)),
                     AFrame->Width, AFrame->Height, 32, AFrame->Stride);
    if (LImage && LImage->bits_per_pixel == 32) {
      XPutImage(D, LPixmap, LGc, LImage, 0, 0, 0, 0, AFrame->Width, AFrame->Height);
      XSetWindowBackgroundPixmap(D, W.XWindow, LPixmap);
      W.BackgroundSet = true;
    }
    if (LImage) {
      LImage->data = nullptr;  // not ours to free
      XDestroyImage(LImage);
    }
    XFreeGC(D, LGc);
    XFreePixmap(D, LPixmap);
  }
}

void TSdlWindows::MapPendingWindows() {
  for (auto& [LId, LWindow] : FWindows)
    if (LWindow.MapPending) Map(LWindow, nullptr);
}

// wlroots' compositors (cage) hand the keyboard back to the owner when an
// owned X window is destroyed, not when it is only withdrawn (and cage 0.1.4
// then crashed on the next click). Made anew here, once the turn that hid
// it has presented, so that going back waits for neither.
void TSdlWindows::RenewHiddenWindows() {
  for (auto& [LId, W] : FWindows) {
    if (!W.RenewPending) continue;
    W.RenewPending = false;
    if (W.Shown || W.Gone) continue;
    DestroyHandle(W);
    CreateHandle(W);
  }
}

void TSdlWindows::Raise(TWindowId AWindow) {
  TSdlWindow* W = Find(AWindow);
  if (!W || W->Gone) return;
  if (W->MapPending) {
    W->RaisePending = true;
    return;
  }
  Raise(*W);
}

void TSdlWindows::Raise(TSdlWindow& W) {
  W.RaisePending = false;
  if (FX && W.XWindow) {
    XRaiseWindow(FX->Dpy(), W.XWindow);
    const Time LTime = static_cast<Time>(InputTime());
    if (FX->HasWindowManager()) {
      const TSdlWindow* O = Find(W.Params.Owner);
      X11RequestActivation(FX->Dpy(), FX->Root(), W.XWindow, LTime, O && O->Shown && !O->Gone ? O->XWindow : 0);
    }
    W.FocusPending = true;
    FocusWhenViewable(W);
    XFlush(FX->Dpy());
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
void TSdlWindows::FocusWhenViewable(TSdlWindow& W) {
  if (!W.FocusPending || !FX || !W.XWindow || W.Gone || !W.Shown || W.MapPending) return;
  if (!X11Viewable(FX->Dpy(), W.XWindow)) return;
  W.FocusPending = false;
  Window LFocus;
  int LRevert;
  XGetInputFocus(FX->Dpy(), &LFocus, &LRevert);
  if (LFocus != W.XWindow) XSetInputFocus(FX->Dpy(), W.XWindow, RevertToParent, static_cast<Time>(InputTime()));
}

// The server time of the last input, else the server's time now.
std::uint64_t TSdlWindows::InputTime() {
  if (!FX) return 0;
  if (!FX->LastInputTime())
    for (auto& [LId, W] : FWindows)
      if (W.XWindow && !W.Gone) {
        FX->SetLastInputTime(X11ServerTime(FX->Dpy(), W.XWindow, XInternAtom(FX->Dpy(), "_QUENLO_TIME", False)));
        break;
      }
  return FX->LastInputTime();
}

void TSdlWindows::SetBounds(TWindowId AWindow, const TRect& ABounds) {
  TSdlWindow* W = Find(AWindow);
  if (!W || W->Gone) return;
  W->Params.Bounds = ABounds;
  // A maximised window on show is the window manager's to fit.
  if (W->Params.Maximized && W->Shown && !W->MapPending && FX && FX->HasWindowManager()) return;
  SDL_SetWindowPosition(W->Handle, ABounds.Left, ABounds.Top);
  SDL_SetWindowSize(W->Handle, std::max(1, ABounds.Width()), std::max(1, ABounds.Height()));
}

void TSdlWindows::SetCaption(TWindowId AWindow, const std::string& ACaption) {
  if (TSdlWindow* W = Find(AWindow)) {
    W->Params.Caption = ACaption;
    SDL_SetWindowTitle(W->Handle, ACaption.c_str());
  }
}

void TSdlWindows::SetIcon(TWindowId AWindow, const TPixelView& APixels) {
  TSdlWindow* W = Find(AWindow);
  if (!W || W->Gone || !APixels.Data) return;
  SDL_Surface* LIcon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(APixels.Data), APixels.Width,
                                                          APixels.Height, 32, APixels.Stride,
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!LIcon) return;
  SDL_SetWindowIcon(W->Handle, LIcon);
  SDL_FreeSurface(LIcon);
}

bool TSdlWindows::SetIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages) {
  // SDL hands the window system one size only; on X11 _NET_WM_ICON takes
  // them all: width, height, then straight ARGB pixels, one long each.
  TSdlWindow* W = Find(AWindow);
  SDL_SysWMinfo LInfo;
  SDL_VERSION(&LInfo.version);
  if (!W || !SDL_GetWindowWMInfo(W->Handle, &LInfo) || LInfo.subsystem != SDL_SYSWM_X11) return false;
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
          // Opaque and clear pixels, most of them, need no division.
          if (A == 255 || A == 0) {
            FIconData.push_back(A ? P : 0);
            continue;
          }
          auto Un = [A](std::uint32_t C) { return std::min<std::uint32_t>(255, (C * 255 + A / 2) / A); };
          FIconData.push_back(A << 24 | Un((P >> 16) & 0xFF) << 16 | Un((P >> 8) & 0xFF) << 8 | Un(P & 0xFF));
        }
      }
    }
  }
  W->IconsSet = true;
  PutIcons(LInfo.info.x11.display, LInfo.info.x11.window);
  XFlush(LInfo.info.x11.display);
  return true;
}

void TSdlWindows::PutIcons(Display* ADisplay, unsigned long AXWindow) {
  if (FIconData.empty()) return;
  XChangeProperty(ADisplay, AXWindow, XInternAtom(ADisplay, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(FIconData.data()), int(FIconData.size()));
}

bool TSdlWindows::Exposed(TWindowId AWindow, std::uint64_t ATimeMs) {
  TSdlWindow* W = Find(AWindow);
  if (!W) return true;
  // Once: a window manager that floats the window may place it elsewhere on map.
  if (W->PlacePending && W->Params.Maximized && FX && W->XWindow) {
    W->PlacePending = false;
    try {
      FitToWorkArea(AWindow, *W, WorkArea(), ATimeMs);
    } catch (const EBackendError&) {
    }
  }
  FocusWhenViewable(*W);
  FFramesChanged = true;
  // Repainting what the server filled from the frame itself would change nothing.
  return !(W->BackgroundLive && W->Frame);
}

void TSdlWindows::WorkAreaChanged() {
  FWorkAreaChanged = true;
  for (auto& [LId, W] : FWindows) W.Placed = false;
}

void TSdlWindows::XConfigured(unsigned long AXWindow) {
  FStackingChanged = true;
  FFramesChanged = true;
  for (auto& [LId, W] : FWindows)
    if (W.XWindow == AXWindow && W.Shown && !W.MapPending && !W.Gone) W.Placed = true;
  if (FX && FX->NoWorkArea())
    for (const auto& [LId, W] : FWindows)
      if (W.XWindow == AXWindow && W.Params.Maximized && !W.Params.Owner) FWorkAreaChanged = true;
}

void TSdlWindows::XDestroyed(unsigned long AXWindow, std::uint64_t ATimeMs) {
  for (auto& [LId, LWindow] : FWindows) {
    if (LWindow.XWindow != AXWindow || LWindow.Gone) continue;
    LWindow.Gone = true;
    LWindow.MapPending = false;
    // Destroyed from outside: an owned window is closed, and made anew if
    // shown again; the program cannot go on without its main window.
    if (LWindow.Params.Owner)
      Push(TEventKind::WindowClose, LId, ATimeMs);
    else
      FMainWindowLost = true;
  }
}

void TSdlWindows::HandleDesktopChanges(std::uint64_t ATimeMs) {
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
  if (FFramesChanged) {
    FFramesChanged = false;
    FullscreenFramedWindows();
  }
  if (FStackingChanged) {
    FStackingChanged = false;
    RaiseOwnedWindowsBelowTheirOwners();
  }
}

// Shown or hidden, a maximised window takes the work area's size; a shown one
// under a window manager is fitted by the manager, and SDL reports the result.
void TSdlWindows::FitToWorkArea(TWindowId AId, TSdlWindow& W, const TRect& AArea, std::uint64_t ATimeMs) {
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
    if (FX->NoWorkArea() && !W.Params.Owner) return;
    if (W.XWindow && X11ClientBounds(FX->Dpy(), W.XWindow) != AArea) {
      XMoveResizeWindow(FX->Dpy(), W.XWindow, AArea.Left, AArea.Top, unsigned(std::max(1, AArea.Width())),
                        unsigned(std::max(1, AArea.Height())));
      XFlush(FX->Dpy());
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
  OnEvent(L);
}

// Owned windows stay above their owners: where a window manager puts an
// owner above a shown owned window (the user switched to it, or the manager
// lists a new window below its owner and never restacks), the owned window
// is raised again. An order acted on once is not acted on again, so that a
// manager that never restacks is asked once.
void TSdlWindows::RaiseOwnedWindowsBelowTheirOwners() {
  if (!FX) return;
  const std::vector<unsigned long> LOrder = FX->StackingOrder();  // bottom to top
  const bool LActedOn = LOrder == FActedOnOrder;
  auto LPlace = [&](unsigned long AWindow) {
    auto It = std::find(LOrder.begin(), LOrder.end(), AWindow);
    return It == LOrder.end() ? -1 : static_cast<int>(It - LOrder.begin());
  };
  for (auto& [LId, LWindow] : FWindows) {
    LWindow.BelowOwner = false;
    TSdlWindow* O = Find(LWindow.Params.Owner);
    if (!O || !LWindow.Shown || LWindow.MapPending || LWindow.Gone || !O->Shown || O->MapPending || O->Gone) continue;
    const int LMine = LPlace(LWindow.XWindow), LOwners = LPlace(O->XWindow);
    if (LMine < 0 || LOwners < LMine) continue;
    LWindow.BelowOwner = true;
    if (LActedOn) continue;
    FActedOnOrder = LOrder;
    Raise(LWindow);
  }
}

// Where the manager keeps a shown owned window listed below its owner
// (wlroots' X window manager never restacks for cage, which shows it in
// front), the X server hands the owner the pointer over the owned window:
// while that window has the keyboard, such input is its own.
void TSdlWindows::RetargetPointer(TWindowId& AWindow, int& AX, int& AY) {
  if (!FX) return;
  TSdlWindow* O = Find(AWindow);
  if (!O || !O->Handle) return;
  SDL_Window* LFocus = SDL_GetKeyboardFocus();
  for (auto& [LId, W] : FWindows) {
    if (W.Params.Owner != AWindow || !W.BelowOwner || !W.Shown || W.MapPending || W.Gone || W.Handle != LFocus)
      continue;
    int LOwnerX, LOwnerY, LX, LY, LWidth, LHeight;
    SDL_GetWindowPosition(O->Handle, &LOwnerX, &LOwnerY);
    SDL_GetWindowPosition(W.Handle, &LX, &LY);
    SDL_GetWindowSize(W.Handle, &LWidth, &LHeight);
    const int LInX = AX + LOwnerX - LX, LInY = AY + LOwnerY - LY;
    if (LInX < 0 || LInY < 0 || LInX >= LWidth || LInY >= LHeight) continue;
    AWindow = LId;
    AX = LInX;
    AY = LInY;
    return;
  }
}

// Also where the manager, having placed the window, left it short of the usable area.
void TSdlWindows::FullscreenFramedWindows() {
  if (!FX || !FX->HasWindowManager()) return;
  for (auto& [LId, W] : FWindows) {
    if (!W.Params.Maximized || W.Params.Owner || W.Fullscreen || !W.Shown || W.MapPending || W.Gone || !W.XWindow)
      continue;
    if (!FX->Framed(W.XWindow) && !(W.Placed && FX->ShortOfUsableArea(W.XWindow))) continue;
    W.Fullscreen = true;
    FX->RequestState(W.XWindow, FX->Atoms(TX11Session::aFullscreen), true);
    XFlush(FX->Dpy());
  }
}
