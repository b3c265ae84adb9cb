#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/sdl/X11Wait.h"

// Only the sources of this folder see SDL itself.
struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

// Real windows through SDL2's window surfaces. One instance at a time: it
// owns SDL's initialisation and the process's quit signal handlers.
class TX11Frame;
struct TDisplayProbe;

class TSdlBackend : public TBackend {
public:
  // Throws EBackendError when SDL's video cannot start (no display). What a
  // probe of the display found is not asked of the server again.
  explicit TSdlBackend(const TDisplayProbe* AProbe = nullptr);
  ~TSdlBackend() override;
  TSdlBackend(const TSdlBackend&) = delete;
  TSdlBackend& operator=(const TSdlBackend&) = delete;

  const char* Name() const override { return "sdl"; }
  TRect WorkArea() override;
  // From the desktop at start: GDK_SCALE, else Xft.dpi.
  double Scale() override { return FScale; }
  TWindowId CreateWindow(const TWindowParams& AParams) override;
  void DestroyWindow(TWindowId AWindow) override;
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override;
  void RaiseWindow(TWindowId AWindow) override;
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override;
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override;
  void SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) override;
  void SetWindowIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages) override;
  TWindowSurface LockSurface(TWindowId AWindow) override;
  void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) override;
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override;
  std::uint64_t NowMs() override;
  void SetClipboardText(const std::string& AText, bool APrimary) override;
  bool RunsMainContext() override;

private:
  struct TWindow {
    SDL_Window* Handle = nullptr;
    TWindowParams Params;
    int Width = 0, Height = 0;  // the size last reported upwards
    // Painted here and converted on present when the window's surface is
    // not 32-bit XRGB or must be locked; empty otherwise.
    std::vector<std::uint32_t> Shadow;
    int ShadowWidth = 0, ShadowHeight = 0;
    // On X11, the pixels shared with the server; SDL's surface is not used then.
    std::unique_ptr<TX11Frame> Frame;
    unsigned long XWindow = 0;  // 0: not on X11
    bool Shown = false;         // asked to be visible
    bool MapPending = false;    // shown, waiting for its first frame to map with
    bool BackgroundSet = false; // mapped with a frame as its background
    bool BackgroundLive = false; // that background is the frame's own memory: exposures show the current pixels
    bool Gone = false;          // destroyed from outside
    bool RaisePending = false;  // raised before it was mapped
    bool FocusPending = false;  // raised, to take the keyboard once viewable
    bool PlacePending = false;  // mapped under a window manager, not yet seen placed
    // A window that covers its owner whole paints into the owner's frame,
    // which the owner gets back, to paint anew, when the window hides.
    TWindowId Lender = 0;       // whose frame this is
    bool Lent = false;          // this window's frame is with a window above it
    bool BackgroundDue = false; // got its frame back: its next present makes it the background again
  };

  TWindow* Find(TWindowId AWindow);
  TWindow* LenderFor(TWindow& AWindow, int AWidth, int AHeight);
  void ReturnFrame(TWindow& W);
  TWindowId IdOfSdl(std::uint32_t ASdlId) const;
  void CreateHandle(TWindow& AWindow);
  void DestroyHandle(TWindow& AWindow);
  void SetUpX11(TWindow& AWindow);
  void Map(TWindow& AWindow, const TPixelView* AFrame);
  void MapPendingWindows();
  void Raise(TWindow& AWindow);
  void FocusWhenViewable(TWindow& AWindow);
  std::uint64_t InputTime();
  // False when the SDL event is not one of ours; may queue further events.
  bool Translate(const SDL_Event& ASource, TBackendEvent& AEvent);
  void TranslateX11(const void* AXEvent, std::uint64_t ATimeMs);
  // An X key press SDL passes over (its keycode has no scancode of SDL's) as
  // our key event (X11Keys.cpp); false when SDL reports the key itself.
  bool TranslateMissedKey(const void* AXEvent, TBackendEvent& AEvent) const;
  void HandleDesktopChanges(std::uint64_t ATimeMs);
  void FitToWorkArea(TWindowId AId, TWindow& AWindow, const TRect& AArea, std::uint64_t ATimeMs);
  void CloseOwnedWindowsBelowTheirOwners(std::uint64_t ATimeMs);
  void InstallSignalHandlers();
  void RemoveSignalHandlers();

  std::map<TWindowId, TWindow> FWindows;
  std::deque<TBackendEvent> FPending;
  std::uint32_t FWakeEvent = 0;
  TX11Wait FX11Wait;
  std::thread FSignalThread;
  int FSignalWriteFd = -1;
  struct TX11;
  std::unique_ptr<TX11> FX;  // set once the first window is on X11
  bool FWorkAreaChanged = false, FStackingChanged = false;
  TRect FWorkArea;
  bool FWorkAreaKnown = false;
  SDL_Cursor* FArrow = nullptr;
  // _NET_WM_ICON's data, made once for the images it was made from: every window carries the same icon.
  std::vector<TPixelView> FIconImages;
  std::vector<unsigned long> FIconData;
  double FScale = 1;
};

// Throws EBackendError with a one-line message when there is no display.
std::unique_ptr<TBackend> CreateSdlBackend();
