// Start-up to the first presented frame, on a real display.
//   startup_harness quenlo          the real program on X11 through SDL; it ends itself after its first present
//   startup_harness quenlo-wayland  the same on a Wayland compositor, through our own backend
//   startup_harness reference       a bare SDL window: create, fill, present, end
// Prints one line of key=value pairs; bench/startup.sh runs it and compares.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/Screens.h"
#include "platform/app/Application.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/core/Exception.h"

namespace {

std::int64_t RealtimeMicroseconds() {
  timespec T;
  clock_gettime(CLOCK_REALTIME, &T);
  return std::int64_t(T.tv_sec) * 1000000 + T.tv_nsec / 1000;
}

struct TFirstFrame {
  std::int64_t RealtimeUs = 0;
  long long Pixels = 0;  // presented by the first frame
  std::chrono::steady_clock::time_point Steady;
};

// Forwards everything to the SDL backend; at the first present it notes the
// time and asks the application to end.
class TFirstFrameBackend : public TBackend {
public:
  TFirstFrameBackend(std::unique_ptr<TBackend> AInner, TFirstFrame& AResult)
      : FInner(std::move(AInner)), FResult(AResult) {}

  const char* Name() const override { return FInner->Name(); }
  TRect WorkArea() override { return FInner->WorkArea(); }
  TWindowId CreateWindow(const TWindowParams& AParams) override { return FInner->CreateWindow(AParams); }
  void DestroyWindow(TWindowId AWindow) override { FInner->DestroyWindow(AWindow); }
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override { FInner->SetWindowVisible(AWindow, AVisible); }
  void RaiseWindow(TWindowId AWindow) override { FInner->RaiseWindow(AWindow); }
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override {
    FInner->SetWindowBounds(AWindow, ABounds);
  }
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override {
    FInner->SetWindowCaption(AWindow, ACaption);
  }
  void Present(TWindowId AWindow, const TPixelView& APixels, const std::vector<TRect>& ARects) override {
    FInner->Present(AWindow, APixels, ARects);
    Presented(ARects);
  }
  TWindowSurface LockSurface(TWindowId AWindow) override { return FInner->LockSurface(AWindow); }
  void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) override {
    FInner->PresentSurface(AWindow, ARects);
    Presented(ARects);
  }
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override { return FInner->WaitEvent(AEvent, ATimeoutMs); }
  std::uint64_t NowMs() override { return FInner->NowMs(); }
  int MessageBox(const std::string& ACaption, const std::string& AText, TMsgDlgType AType,
                 TMsgDlgButtons AButtons) override {
    return FInner->MessageBox(ACaption, AText, AType, AButtons);
  }

private:
  void Presented(const std::vector<TRect>& ARects) {
    if (FResult.RealtimeUs) return;
    FResult.RealtimeUs = RealtimeMicroseconds();
    FResult.Steady = std::chrono::steady_clock::now();
    for (const TRect& R : ARects) FResult.Pixels += (long long)R.Width() * R.Height();
    if (Application) Application->Terminate();
  }

  std::unique_ptr<TBackend> FInner;
  TFirstFrame& FResult;
};

bool RunQuenlo(TFirstFrame& AResult, bool AWayland) {
  try {
    CreateApplication(
        std::make_unique<TFirstFrameBackend>(AWayland ? CreateWaylandBackend() : CreateSdlBackend(), AResult));
  } catch (const Exception& E) {
    std::fprintf(stderr, "startup_harness: %s\n", E.Message().c_str());
    return false;
  }
  QuenloRun();
  DestroyApplication();
  return AResult.RealtimeUs != 0;
}

// What any SDL program must do to show one full-screen frame the same way.
bool RunReference(TFirstFrame& AResult) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "startup_harness: %s\n", SDL_GetError());
    return false;
  }
  SDL_Rect R;
  if (SDL_GetDisplayUsableBounds(0, &R) != 0 && SDL_GetDisplayBounds(0, &R) != 0) R = {0, 0, 1920, 1080};
  SDL_Window* LWindow = SDL_CreateWindow("reference", R.x, R.y, R.w, R.h, SDL_WINDOW_BORDERLESS);
  SDL_Surface* LSurface = LWindow ? SDL_GetWindowSurface(LWindow) : nullptr;
  bool LOk = LSurface && SDL_FillRect(LSurface, nullptr, SDL_MapRGB(LSurface->format, 30, 30, 30)) == 0 &&
             SDL_UpdateWindowSurface(LWindow) == 0;
  if (LOk) {
    AResult.RealtimeUs = RealtimeMicroseconds();
    AResult.Steady = std::chrono::steady_clock::now();
    AResult.Pixels = (long long)LSurface->w * LSurface->h;
  } else {
    std::fprintf(stderr, "startup_harness: %s\n", SDL_GetError());
  }
  if (LWindow) SDL_DestroyWindow(LWindow);
  SDL_Quit();
  return LOk;
}

}  // namespace

int main(int argc, char** argv) {
  const auto LMainStart = std::chrono::steady_clock::now();
  const char* LMode = argc == 2 ? argv[1] : "";
  const bool LWayland = std::strcmp(LMode, "quenlo-wayland") == 0;
  const bool LQuenlo = LWayland || std::strcmp(LMode, "quenlo") == 0;
  if (!LQuenlo && std::strcmp(LMode, "reference") != 0) {
    std::fprintf(stderr, "usage: startup_harness quenlo|quenlo-wayland|reference\n");
    return 2;
  }
  TFirstFrame LResult;
  if (!(LQuenlo ? RunQuenlo(LResult, LWayland) : RunReference(LResult))) return 1;
  rusage LUsage{};
  getrusage(RUSAGE_SELF, &LUsage);
  const double LMainMs = std::chrono::duration<double, std::milli>(LResult.Steady - LMainStart).count();
  std::printf("mode=%s first_present_realtime_us=%lld main_to_present_ms=%.2f first_present_px=%lld peak_rss_kb=%ld\n",
              LMode, static_cast<long long>(LResult.RealtimeUs), LMainMs, LResult.Pixels,
              LUsage.ru_maxrss);
  return 0;
}
