#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "platform/backend/Backend.h"

// Only the sources of this folder see SDL itself.
struct SDL_Window;
union SDL_Event;

// Real windows through SDL2's window surfaces. One instance at a time: it
// owns SDL's initialisation and the process's SIGINT and SIGTERM handlers.
class TSdlBackend : public TBackend {
public:
  // Throws EBackendError when SDL's video cannot start (no display).
  TSdlBackend();
  ~TSdlBackend() override;
  TSdlBackend(const TSdlBackend&) = delete;
  TSdlBackend& operator=(const TSdlBackend&) = delete;

  const char* Name() const override { return "sdl"; }
  TRect WorkArea() override;
  TWindowId CreateWindow(const TWindowParams& AParams) override;
  void DestroyWindow(TWindowId AWindow) override;
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override;
  void RaiseWindow(TWindowId AWindow) override;
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override;
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override;
  void SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) override;
  void Present(TWindowId AWindow, const TPixelView& APixels, const std::vector<TRect>& ARects) override;
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override;
  std::uint64_t NowMs() override;

private:
  struct TWindow {
    SDL_Window* Handle = nullptr;
    int Width = 0, Height = 0;  // the size last reported upwards
  };

  TWindow* Find(TWindowId AWindow);
  // False when the SDL event is not one of ours; may queue further events.
  bool Translate(const SDL_Event& ASource, TBackendEvent& AEvent);
  void QueueWorkAreaResizes(std::uint64_t ATimeMs);
  void InstallSignalHandlers();
  void RemoveSignalHandlers();

  std::map<TWindowId, TWindow> FWindows;
  std::deque<TBackendEvent> FPending;
  std::uint32_t FWakeEvent = 0;
  std::thread FSignalThread;
};

// Throws EBackendError with a one-line message when there is no display.
std::unique_ptr<TBackend> CreateSdlBackend();
