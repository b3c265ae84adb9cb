#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/sdl/SdlEvents.h"
#include "platform/backend/sdl/SdlSignals.h"
#include "platform/backend/sdl/SdlSurfaces.h"
#include "platform/backend/sdl/SdlWindows.h"
#include "platform/backend/sdl/X11Wait.h"

// Real windows through SDL2's window surfaces. One instance at a time: it
// owns SDL's initialisation and the process's quit signal handlers. Its
// parts: the signal thread, the windows with the X11 session they share,
// the surfaces, and the events; their events queue up here.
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
  TRect WorkArea() override { return FWindows.WorkArea(); }
  // From the desktop at start: GDK_SCALE, else Xft.dpi.
  double Scale() override { return FScale; }
  TWindowId CreateWindow(const TWindowParams& AParams) override { return FWindows.Create(AParams); }
  void DestroyWindow(TWindowId AWindow) override;
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override {
    FWindows.SetVisible(AWindow, AVisible, NowMs());
  }
  void RaiseWindow(TWindowId AWindow) override { FWindows.Raise(AWindow); }
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override { FWindows.SetBounds(AWindow, ABounds); }
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override {
    FWindows.SetCaption(AWindow, ACaption);
  }
  void SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) override { FWindows.SetIcon(AWindow, APixels); }
  void SetWindowIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages) override;
  TWindowSurface LockSurface(TWindowId AWindow) override;
  void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) override;
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override;
  std::uint64_t NowMs() override;
  void SetClipboardText(const std::string& AText, bool APrimary) override;
  bool RunsMainContext() override;

private:
  std::deque<TBackendEvent> FPending;
  std::uint32_t FWakeEvent = 0;
  TX11Wait FX11Wait;
  TSdlSignals FSignals;
  TSdlWindows FWindows;
  TSdlSurfaces FSurfaces;
  TSdlEvents FEvents{FWindows};
  double FScale = 1;
};

// Throws EBackendError with a one-line message when there is no display.
std::unique_ptr<TBackend> CreateSdlBackend();
