// Painting and layout loading of the real program on the headless display
// at 1920x1080. Each result carries "ratio": its time over a reference
// measured in the same run (a full-frame fill of a buffer of the painted
// size; for layout loading, parsing the same text), so that runs on
// different machines compare.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/resources/Resources.h"
#include "platform/streaming/Layout.h"

namespace {

constexpr int KWidth = 1920, KHeight = 1080;
constexpr int KSmallWidth = 1366, KSmallHeight = 768;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point AStart) {
  return std::chrono::duration<double>(TClock::now() - AStart).count();
}

// The median time of one call, from batches of at least 10 ms each, after a
// warm-up. Measured afresh for every benchmark run, right before it, so that
// both sides of a ratio see the same load on a shared machine.
template <class F>
double MedianSecondsPerCall(F&& ACall) {
  for (int I = 0; I < 3; ++I) ACall();
  int LCount = 1;
  for (;;) {
    TClock::time_point T0 = TClock::now();
    for (int I = 0; I < LCount; ++I) ACall();
    if (SecondsSince(T0) >= 0.01) break;
    LCount *= 2;
  }
  std::vector<double> LBatches;
  for (int B = 0; B < 7; ++B) {
    TClock::time_point T0 = TClock::now();
    for (int I = 0; I < LCount; ++I) ACall();
    LBatches.push_back(SecondsSince(T0) / LCount);
  }
  std::nth_element(LBatches.begin(), LBatches.begin() + 3, LBatches.end());
  return LBatches[3];
}

class TFillReference {
public:
  TFillReference(int AWidth, int AHeight)
      : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, AWidth, AHeight)) {}
  ~TFillReference() { cairo_surface_destroy(FSurface); }
  TFillReference(const TFillReference&) = delete;
  TFillReference& operator=(const TFillReference&) = delete;

  void Fill() {
    cairo_t* C = cairo_create(FSurface);
    cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
    // Alternating colours, so that no frame is the same as the last.
    FToggle = !FToggle;
    cairo_set_source_rgb(C, FToggle ? 0.1 : 0.2, 0.3, 0.4);
    cairo_paint(C);
    cairo_destroy(C);
    cairo_surface_flush(FSurface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(FSurface));
  }

private:
  cairo_surface_t* FSurface;
  bool FToggle = false;
};

TFillReference& FillBuffer(int AWidth, int AHeight) {
  if (AWidth == KWidth && AHeight == KHeight) {
    static TFillReference L(KWidth, KHeight);
    return L;
  }
  static TFillReference L(KSmallWidth, KSmallHeight);
  if (AWidth != KSmallWidth || AHeight != KSmallHeight) throw std::logic_error("no reference of that size");
  return L;
}

// The reference: one full-frame solid fill of an ARGB32 buffer of the size
// the program paints at.
double FillSeconds(int AWidth = KWidth, int AHeight = KHeight) {
  TFillReference& LBuffer = FillBuffer(AWidth, AHeight);
  return MedianSecondsPerCall([&] { LBuffer.Fill(); });
}

const std::string& GridLayoutText() {
  static const std::string L(Resources::Find("RCDATA", "TGRIDFORM"));
  return L;
}

// The reference for layout loading: parsing the same text, nothing created.
double ParseSeconds() {
  return MedianSecondsPerCall([] { benchmark::DoNotOptimize(ParseLayout(GridLayoutText(), "TGRIDFORM")); });
}

// The real program, started as main starts it, main form shown and painted.
THeadlessBackend& Program() {
  static THeadlessBackend* L = [] {
    auto LBackend = std::make_unique<THeadlessBackend>(KWidth, KHeight);
    THeadlessBackend* LDisplay = LBackend.get();
    CreateApplication(std::move(LBackend));
    QuenloStartup();
    Application->MainForm()->Show();
    Application->ProcessMessages();
    return LDisplay;
  }();
  return *L;
}

double DamageArea(const TForm* AForm) {
  double L = 0;
  for (const TRect& R : AForm->Damage()) L += double(R.Width()) * R.Height();
  return L;
}

// Times each iteration's body by hand, reports it as the benchmark's time
// and sets "ratio" against the given reference; "damage_px" says how much
// of the frame the body had to repaint.
template <class F>
void Measure(benchmark::State& AState, double AReferenceSeconds, F&& ABody) {
  double LTotal = 0, LDamage = 0;
  for (auto _ : AState) {
    TClock::time_point T0 = TClock::now();
    LDamage += ABody();
    double LSeconds = SecondsSince(T0);
    AState.SetIterationTime(LSeconds);
    LTotal += LSeconds;
  }
  const double LIterations = double(AState.iterations());
  AState.counters["ratio"] = LTotal / LIterations / AReferenceSeconds;
  if (LDamage > 0) AState.counters["damage_px"] = LDamage / LIterations;
}

void FlushHub(double& ADamage) {
  ADamage += DamageArea(GridForm);
  if (GridForm->FlushPaint() == 0) throw std::runtime_error("nothing was painted");
}

#define QUENLO_GUARD(STATE, ...)                  \
  try {                                           \
    __VA_ARGS__;                                  \
  } catch (const std::exception& E) {             \
    STATE.SkipWithError(E.what());                \
  }

void BM_Reference_FullFrameFill(benchmark::State& AState) {
  const int LWidth = int(AState.range(0)), LHeight = int(AState.range(1));
  const double LRef = FillSeconds(LWidth, LHeight);
  TFillReference& LBuffer = FillBuffer(LWidth, LHeight);
  Measure(AState, LRef, [&] {
    LBuffer.Fill();
    return 0.0;
  });
}

void BM_Hub_FullRepaint(benchmark::State& AState) {
  Program();
  const double LRef = FillSeconds();
  QUENLO_GUARD(AState, Measure(AState, LRef, [] {
    double LDamage = 0;
    GridForm->AddDamage(GridForm->ClientRect());
    FlushHub(LDamage);
    return LDamage;
  }));
}

void BM_Hub_PaintAll(benchmark::State& AState) {
  Program();
  const double LRef = FillSeconds();
  Measure(AState, LRef, [] {
    GridForm->PaintAll();
    return double(KWidth) * KHeight;
  });
}

void BM_Hub_TileInvalidate(benchmark::State& AState) {
  Program();
  const double LRef = FillSeconds();
  QUENLO_GUARD(AState, Measure(AState, LRef, [] {
    double LDamage = 0;
    GridForm->GroupPanel2_1->Invalidate();
    FlushHub(LDamage);
    return LDamage;
  }));
}

void BM_Hub_LabelCaption(benchmark::State& AState) {
  Program();
  const double LRef = FillSeconds();
  TLabel* LLabel = GridForm->Label3;
  const std::string LOriginal = LLabel->Caption();
  const std::string LOther = LOriginal + "0";
  bool LToggle = false;
  QUENLO_GUARD(AState, Measure(AState, LRef, [&] {
    double LDamage = 0;
    LToggle = !LToggle;
    LLabel->SetCaption(LToggle ? LOther : LOriginal);
    FlushHub(LDamage);
    return LDamage;
  }));
  LLabel->SetCaption(LOriginal);
  GridForm->FlushPaint();
}

// One iteration: to 1366x768 and back, each through the loop as a window
// resize arrives (relayout, fit to height, repaint, present).
void BM_Hub_ResizeThereAndBack(benchmark::State& AState) {
  THeadlessBackend& LDisplay = Program();
  const double LRef = FillSeconds();
  auto LStep = [&](int AWidth, int AHeight) {
    LDisplay.SetDisplaySize(AWidth, AHeight);
    const int LPaints = GridForm->PaintCount();
    Application->ProcessMessages();
    if (GridForm->Width() != AWidth || GridForm->Height() != AHeight || GridForm->PaintCount() == LPaints)
      throw std::runtime_error("the hub did not follow the resize");
  };
  QUENLO_GUARD(AState, Measure(AState, LRef, [&] {
    LStep(KSmallWidth, KSmallHeight);
    LStep(KWidth, KHeight);
    return 0.0;
  }));
}

// One iteration: the tile band moves 100 px sideways (alternately right and
// back left) and is repainted. At 1920x1080 the three groups fit and the
// hub does not scroll, so this runs at 1366x768 against a fill of that size.
void BM_Hub_Scroll100(benchmark::State& AState) {
  THeadlessBackend& LDisplay = Program();
  const double LRef = FillSeconds(KSmallWidth, KSmallHeight);
  LDisplay.SetDisplaySize(KSmallWidth, KSmallHeight);
  Application->ProcessMessages();
  TScrollBox* LBox = GridForm->ScrollBox2;
  const int LStart = LBox->HorzScrollBar().Position;
  const int LMax = LBox->HorzScrollBar().MaxPosition();
  if (GridForm->Width() != KSmallWidth || LMax < 100) {
    AState.SkipWithError("the hub does not scroll 100 px at 1366x768");
  } else {
    const int LBase = std::min(LStart, LMax - 100);
    bool LForward = false;
    QUENLO_GUARD(AState, Measure(AState, LRef, [&] {
      double LDamage = 0;
      LForward = !LForward;
      LBox->SetHorzPosition(LForward ? LBase + 100 : LBase);
      FlushHub(LDamage);
      return LDamage;
    }));
    LBox->SetHorzPosition(LStart);
  }
  LDisplay.SetDisplaySize(KWidth, KHeight);
  Application->ProcessMessages();
}

// A full repaint with present at the hub's current size, the reference of a scroll.
double HubRepaintSeconds() {
  return MedianSecondsPerCall([] {
    GridForm->AddDamage(GridForm->ClientRect());
    GridForm->FlushPaint();
  });
}

// One iteration: the band moves by AStep px (alternately right and back
// left) at 1366x768 and is repainted and presented; "vs_repaint" compares
// it with a full repaint of the hub at that size.
void ScrollSteps(benchmark::State& AState, int AStep) {
  THeadlessBackend& LDisplay = Program();
  LDisplay.SetDisplaySize(KSmallWidth, KSmallHeight);
  Application->ProcessMessages();
  TScrollBox* LBox = GridForm->ScrollBox2;
  const int LStart = LBox->HorzScrollBar().Position;
  const int LMax = LBox->HorzScrollBar().MaxPosition();
  const double LRef = FillSeconds(KSmallWidth, KSmallHeight);
  const double LRepaint = HubRepaintSeconds();
  if (GridForm->Width() != KSmallWidth || LMax < AStep) {
    AState.SkipWithError("the hub does not scroll at 1366x768");
  } else {
    const int LBase = std::min(LStart, LMax - AStep);
    bool LForward = false;
    QUENLO_GUARD(AState, Measure(AState, LRef, [&] {
      double LDamage = 0;
      LForward = !LForward;
      LBox->SetHorzPosition(LForward ? LBase + AStep : LBase);
      FlushHub(LDamage);
      return LDamage;
    }));
    AState.counters["vs_repaint"] = AState.counters["ratio"] * LRef / LRepaint;
    LBox->SetHorzPosition(LStart);
  }
  LDisplay.SetDisplaySize(KWidth, KHeight);
  Application->ProcessMessages();
}

void BM_Hub_Scroll100VsRepaint(benchmark::State& AState) { ScrollSteps(AState, 100); }
// A finger pan frame: 16 px, a brisk pan at 60 frames a second.
void BM_Hub_PanFrameVsRepaint(benchmark::State& AState) { ScrollSteps(AState, 16); }

TPoint CentreOnForm(const TControl* AControl) {
  TPoint O = AControl->FormOrigin();
  return {O.X + AControl->Width() / 2, O.Y + AControl->Height() / 2};
}

// One showing of the detail screen from a tap on the first tile until its
// frame is presented; going back is not timed.
double ShowDetailOnce(THeadlessBackend& ADisplay) {
  TPoint P = CentreOnForm(GridForm->GroupPanel1_1);
  ADisplay.Tap(P.X, P.Y);
  TClock::time_point T0 = TClock::now();
  Application->ProcessMessages();
  double L = SecondsSince(T0);
  if (!DetailForm || !DetailForm->FormVisible()) throw std::runtime_error("the detail screen did not show");
  TPoint B = CentreOnForm(DetailForm->Image1);
  ADisplay.Tap(B.X, B.Y);
  Application->ProcessMessages();
  if (DetailForm->FormVisible()) throw std::runtime_error("the detail screen did not go back");
  return L;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// "ratio" is in full-frame fills; "heap_B" the memory each showing keeps.
void BM_Detail_Showing(benchmark::State& AState) {
  THeadlessBackend& LDisplay = Program();
  const double LRef = FillSeconds();
  double LTotal = 0;
  const std::size_t LHeap0 = HeapInUse();
  try {
    for (auto _ : AState) {
      double LSeconds = ShowDetailOnce(LDisplay);
      AState.SetIterationTime(LSeconds);
      LTotal += LSeconds;
    }
  } catch (const std::exception& E) {
    AState.SkipWithError(E.what());
    return;
  }
  const double N = double(AState.iterations());
  AState.counters["ratio"] = LTotal / N / LRef;
  AState.counters["heap_B"] = (double(HeapInUse()) - double(LHeap0)) / N;
}

// 1,000 showings in a fresh run of the screens: the 991st to 1,000th
// against the 2nd to 11th (medians), and the memory each showing keeps.
void BM_Detail_ThousandShowings(benchmark::State& AState) {
  THeadlessBackend& LDisplay = Program();
  for (auto _ : AState) {
    std::vector<double> LTimes;
    const std::size_t LHeap0 = HeapInUse();
    TClock::time_point T0 = TClock::now();
    try {
      for (int I = 0; I < 1000; ++I) LTimes.push_back(ShowDetailOnce(LDisplay));
    } catch (const std::exception& E) {
      AState.SkipWithError(E.what());
      return;
    }
    AState.SetIterationTime(SecondsSince(T0));
    auto LMedian = [&](int AFrom, int ATo) {
      std::vector<double> L(LTimes.begin() + AFrom, LTimes.begin() + ATo);
      std::nth_element(L.begin(), L.begin() + L.size() / 2, L.end());
      return L[L.size() / 2];
    };
    AState.counters["late_vs_early"] = LMedian(990, 1000) / LMedian(1, 11);
    AState.counters["heap_B_per_show"] = (double(HeapInUse()) - double(LHeap0)) / 1000.0;
  }
}

void BM_Layout_ParseReference(benchmark::State& AState) {
  Program();
  const double LRef = ParseSeconds();
  QUENLO_GUARD(AState, Measure(AState, LRef, [] {
    benchmark::DoNotOptimize(ParseLayout(GridLayoutText(), "TGRIDFORM"));
    return 0.0;
  }));
}

// Creating the hub from its resource: find, parse, create the components,
// bind fields and handlers, size, first resizes. Freeing it is not timed.
void BM_Layout_NewGridForm(benchmark::State& AState) {
  Program();
  const double LRef = ParseSeconds();
  double LTotal = 0;
  try {
    for (auto _ : AState) {
      TClock::time_point T0 = TClock::now();
      TGridForm* LForm = NewForm<TGridForm>(nullptr);
      double LSeconds = SecondsSince(T0);
      AState.SetIterationTime(LSeconds);
      LTotal += LSeconds;
      delete LForm;
    }
  } catch (const std::exception& E) {
    AState.SkipWithError(E.what());
    return;
  }
  AState.counters["ratio"] = LTotal / double(AState.iterations()) / LRef;
}

}  // namespace

BENCHMARK(BM_Reference_FullFrameFill)
    ->Args({KWidth, KHeight})
    ->Args({KSmallWidth, KSmallHeight})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_FullRepaint)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_PaintAll)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_TileInvalidate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_LabelCaption)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_ResizeThereAndBack)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_Scroll100)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_Scroll100VsRepaint)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hub_PanFrameVsRepaint)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Detail_Showing)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Detail_ThousandShowings)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_ParseReference)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout_NewGridForm)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("references: full-frame ARGB32 fill %dx%d %.1f us, %dx%d %.1f us; TGRIDFORM parse %.1f us\n", KWidth,
              KHeight, FillSeconds() * 1e6, KSmallWidth, KSmallHeight, FillSeconds(KSmallWidth, KSmallHeight) * 1e6,
              (Program(), ParseSeconds()) * 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyApplication();
  return 0;
}
