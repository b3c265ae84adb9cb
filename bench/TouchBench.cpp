// Frames of a finger pan and of the glide after it, with real touch events:
// the real screens on the SDL backend of an X server whose inputtest driver
// takes the fingers (bench/touch_bench.sh starts Xorg), or on the Wayland
// backend of the stand-in compositor with a 16 ms frame clock. Prints, for
// the pan and the glide: the frame interval's median and 99th percentile,
// CPU per frame (also in full-frame fills of the same buffer, measured in
// the same run), frames per glide and the time from the lift to the glide's
// first frame. Not a test: figures, no verdict.
// usage: touch_bench x11 INPUTTEST_CLIENT SOCKET_DIR W H [ROUNDS]
//        touch_bench wayland W H SCALE [ROUNDS]
#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Screens.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/wayland/WaylandBackend.h"
#include "platform/styles/StyleManager.h"
#include "tests/wayland/FakeCompositor.h"

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// The loop's own thread: the stand-in compositor runs in the same process.
double CpuMs() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// What reached the window system: each present's time and the process's CPU time then.
struct TFrame {
  double At, Cpu;
};

// The real backend, with its presents and finger lifts written down.
class TTimedBackend : public TBackend {
public:
  explicit TTimedBackend(std::unique_ptr<TBackend> AInner) : FInner(std::move(AInner)) {}
  std::vector<TFrame> Frames;
  double LastLift = 0;

  const char* Name() const override { return FInner->Name(); }
  TRect WorkArea() override { return FInner->WorkArea(); }
  double Scale() override { return FInner->Scale(); }
  TWindowId CreateWindow(const TWindowParams& P) override { return FInner->CreateWindow(P); }
  void DestroyWindow(TWindowId W) override { FInner->DestroyWindow(W); }
  void SetWindowVisible(TWindowId W, bool V) override { FInner->SetWindowVisible(W, V); }
  void RaiseWindow(TWindowId W) override { FInner->RaiseWindow(W); }
  void SetWindowBounds(TWindowId W, const TRect& B) override { FInner->SetWindowBounds(W, B); }
  void SetWindowCaption(TWindowId W, const std::string& C) override { FInner->SetWindowCaption(W, C); }
  void SetWindowIcons(TWindowId W, const std::vector<TPixelView>& I) override { FInner->SetWindowIcons(W, I); }
  TWindowSurface LockSurface(TWindowId W) override { return FInner->LockSurface(W); }
  void PresentSurface(TWindowId W, const std::vector<TRect>& R) override {
    FInner->PresentSurface(W, R);
    Frames.push_back({::NowMs(), CpuMs()});
  }
  bool RequestFrame(TWindowId W) override { return FInner->RequestFrame(W); }
  bool WaitEvent(TBackendEvent& E, int T) override {
    const bool L = FInner->WaitEvent(E, T);
    if (L && E.Kind == TEventKind::FingerUp) LastLift = ::NowMs();
    return L;
  }
  std::uint64_t NowMs() override { return FInner->NowMs(); }
  void SetClipboardText(const std::string& A, bool P) override { FInner->SetClipboardText(A, P); }

private:
  std::unique_ptr<TBackend> FInner;
};

// A full-frame solid fill of a buffer of the window's size, in ms.
double FillMs(int AWidth, int AHeight) {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, AWidth, AHeight);
  std::vector<double> L;
  for (int I = 0; I < 31; ++I) {
    const double T = CpuMs();
    cairo_t* C = cairo_create(S);
    cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(C, I % 2 ? 0.1 : 0.2, 0.3, 0.4);
    cairo_paint(C);
    cairo_destroy(C);
    cairo_surface_flush(S);
    L.push_back(CpuMs() - T);
  }
  cairo_surface_destroy(S);
  std::nth_element(L.begin(), L.begin() + 15, L.end());
  return L[15];
}

double Percentile(std::vector<double> A, double P) {
  if (A.empty()) return 0;
  std::sort(A.begin(), A.end());
  return A[std::min(A.size() - 1, std::size_t(P * double(A.size() - 1) + 0.5))];
}

struct TPhase {
  std::vector<double> Intervals;
  double Cpu = 0;
  int Frames = 0;
  void Add(const std::vector<TFrame>& F, std::size_t AFrom, std::size_t ATo, double ACpuBefore) {
    for (std::size_t I = AFrom; I < ATo; ++I) {
      if (I > AFrom) Intervals.push_back(F[I].At - F[I - 1].At);
      ++Frames;
    }
    if (ATo > AFrom) Cpu += F[ATo - 1].Cpu - ACpuBefore;
  }
};

// Runs the loop as the program does, until AUntil holds or AMs pass.
void Run(const std::function<bool()>& AUntil, double AMs = 5000) {
  const double LEnd = NowMs() + AMs;
  while (!AUntil() && NowMs() < LEnd) {
    if (Application->Animating())
      Application->HandleMessage();
    else {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

}  // namespace

int main(int AArgc, char** AArgv) {
  const std::string LMode = AArgc > 1 ? AArgv[1] : "";
  const bool LX11 = LMode == "x11";
  if ((LX11 && AArgc < 6) || (!LX11 && (LMode != "wayland" || AArgc < 5))) {
    std::fprintf(stderr, "usage: touch_bench x11 INPUTTEST_CLIENT SOCKET_DIR W H [ROUNDS]\n"
                         "       touch_bench wayland W H SCALE [ROUNDS]\n");
    return 2;
  }
  const int W = std::atoi(AArgv[LX11 ? 4 : 2]), H = std::atoi(AArgv[LX11 ? 5 : 3]);
  const int LScale = LX11 ? 1 : std::atoi(AArgv[4]);
  const int LRounds = AArgc > 6 ? std::atoi(AArgv[6]) : (!LX11 && AArgc > 5 ? std::atoi(AArgv[5]) : 7);

  std::unique_ptr<TFakeCompositor> LCompositor;
  FILE* LFingers = nullptr;
  std::unique_ptr<TBackend> LInner;
  if (LX11) {
    const std::string LDir = AArgv[3];
    const std::string LCommand = std::string(AArgv[2]) + " --touch " + LDir + "/touch.sock --width " +
                                 std::to_string(W) + " --height " + std::to_string(H);
    LFingers = popen(LCommand.c_str(), "w");
    if (!LFingers) return 1;
    LInner = CreateSdlBackend();
  } else {
    TFakeCompositor::TOptions O;
    O.Width = W / LScale;
    O.Height = H / LScale;
    O.OutputScale = LScale;
    O.Touch = true;
    O.FrameIntervalMs = 16;
    LCompositor = std::make_unique<TFakeCompositor>(O);
    setenv("WAYLAND_DISPLAY", LCompositor->Socket().c_str(), 1);
    LInner = CreateWaylandBackend();
  }
  auto* LBackend = new TTimedBackend(std::move(LInner));
  CreateApplication(std::unique_ptr<TBackend>(LBackend));
  QuenloStartup();
  Application->MainForm()->Show();
  Run([&] { return !LBackend->Frames.empty() && GridForm->Damage().empty(); });
  Run([] { return false; }, 500);  // the first frames' work done
  const double LScaleNow = Application->Scale();
  const int LLimit = GridForm->ScrollBox2->PanLimit();

  // A flick of 1 px/ms in layout units: 80 units in ten 8 ms steps, then the lift.
  const int LFrom = int(900 * LScaleNow), LY = int(400 * LScaleNow), LTo = int(820 * LScaleNow);
  TPhase LPan, LGlide;
  std::vector<double> LLiftToFirst;
  // Round 0 warms up (first layouts of what comes into view) and is not counted.
  for (int R = 0; R <= LRounds && LLimit > 0; ++R) {
    GridForm->ScrollBox2->SetHorzPosition(0);
    Application->ProcessMessages();
    Run([] { return !Application->Animating(); });
    const std::size_t LStart = LBackend->Frames.size();
    const double LCpuStart = CpuMs();
    LBackend->LastLift = 0;
    std::atomic<bool> LSent{false};
    std::thread LScript;
    if (LFingers) {
      std::fprintf(LFingers, "swipe 1 %d %d %d %d 10 8 0\n", LFrom, LY, LTo, LY);
      std::fflush(LFingers);
      LSent = true;
    } else {
      LScript = std::thread([&] {
        // The compositor speaks in logical pixels.
        LCompositor->SendTouch(TFakeCompositor::TTouch::Down, 1, LFrom / double(LScale), LY / double(LScale));
        for (int I = 1; I <= 10; ++I) {
          std::this_thread::sleep_for(std::chrono::milliseconds(8));
          LCompositor->SendTouch(TFakeCompositor::TTouch::Motion, 1,
                                 (LFrom + (LTo - LFrom) * I / 10) / double(LScale), LY / double(LScale));
        }
        LCompositor->SendTouch(TFakeCompositor::TTouch::Up, 1, LTo / double(LScale), LY / double(LScale));
        LSent = true;
      });
    }
    Run([&] { return LBackend->LastLift > 0; });
    const std::size_t LLift = LBackend->Frames.size();
    const double LCpuLift = CpuMs();
    Run([&] { return !Application->Animating(); });
    if (LScript.joinable()) LScript.join();
    const std::size_t LEnd = LBackend->Frames.size();
    if (R == 0) continue;
    LPan.Add(LBackend->Frames, LStart, LLift, LCpuStart);
    LGlide.Add(LBackend->Frames, LLift, LEnd, LCpuLift);
    if (LEnd > LLift) LLiftToFirst.push_back(LBackend->Frames[LLift].At - LBackend->LastLift);
  }
  const double LFill = FillMs(W, H);
  std::printf("%s %dx%d at %gx: band range %d units, fill %.3f ms\n", LX11 ? "x11" : "wayland", W, H, LScaleNow,
              LLimit, LFill);
  if (LLimit <= 0) {
    std::printf("  the band fits: a pan moves nothing and draws no frame\n");
  } else {
    for (auto [LName, P] : {std::pair{"pan", &LPan}, {"glide", &LGlide}}) {
      const double LCpu = P->Frames ? P->Cpu / P->Frames : 0;
      std::printf("  %-5s frames %5.1f a round, interval median %.1f ms p99 %.1f ms, CPU %.2f ms a frame (%.1f fills)\n",
                  LName, double(P->Frames) / LRounds, Percentile(P->Intervals, 0.5), Percentile(P->Intervals, 0.99),
                  LCpu, LFill > 0 ? LCpu / LFill : 0);
    }
    std::printf("  lift to the glide's first frame: median %.1f ms, p99 %.1f ms\n", Percentile(LLiftToFirst, 0.5),
                Percentile(LLiftToFirst, 0.99));
  }
  DestroyApplication();
  TStyleManager::ResetToSystemStyle();
  if (LFingers) pclose(LFingers);
  return 0;
}
