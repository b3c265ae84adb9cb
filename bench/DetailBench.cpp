// Detail showings and start-up layout work of the real program on the
// headless display at 1920x1080. Times are CPU times of this thread (steadier
// than wall time on a shared machine), given as "fills": over one full-frame
// solid fill of a 1920x1080 ARGB32 buffer measured in the same run, so that
// runs on different machines compare.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/graphics/TextEngine.h"

namespace {

constexpr int KWidth = 1920, KHeight = 1080;
struct TClock {
  static double now() {
    timespec T;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
  }
};

double SecondsSince(double AStart) { return TClock::now() - AStart; }

double Median(std::vector<double> A) {
  std::nth_element(A.begin(), A.begin() + A.size() / 2, A.end());
  return A[A.size() / 2];
}

// The reference: the median of 21 full-frame solid fills, after a warm-up.
double FillSeconds() {
  static cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, KWidth, KHeight);
  static bool LToggle = false;
  auto LFill = [] {
    cairo_t* C = cairo_create(S);
    cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
    LToggle = !LToggle;
    cairo_set_source_rgb(C, LToggle ? 0.1 : 0.2, 0.3, 0.4);
    cairo_paint(C);
    cairo_destroy(C);
    cairo_surface_flush(S);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(S));
  };
  for (int I = 0; I < 5; ++I) LFill();
  std::vector<double> L;
  for (int I = 0; I < 21; ++I) {
    double T0 = TClock::now();
    LFill();
    L.push_back(SecondsSince(T0));
  }
  return Median(L);
}

// A fresh run of the real program, started as main starts it, the hub shown
// and painted; freed when it goes out of scope.
class TProgram {
public:
  TProgram() {
    auto L = std::make_unique<THeadlessBackend>(KWidth, KHeight);
    FDisplay = L.get();
    CreateApplication(std::move(L));
    QuenloStartup();
    Application->MainForm()->Show();
    Application->ProcessMessages();
  }
  ~TProgram() {
    DestroyApplication();
    GridForm = nullptr;
    DetailForm = nullptr;
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  void Tap(const TControl* AControl) {
    TPoint O = AControl->FormOrigin();
    FDisplay->Tap(O.X + AControl->Width() / 2, O.Y + AControl->Height() / 2);
    Application->ProcessMessages();
  }
  // A tap on a tile, to the detail screen's painted frame; returns seconds.
  double ShowDetail() {
    double T0 = TClock::now();
    Tap(GridForm->Image4);
    double L = SecondsSince(T0);
    if (!DetailForm || Application->ActiveForm() != DetailForm || !DetailForm->Damage().empty())
      throw std::runtime_error("the detail screen was not shown and painted");
    ++FShowings;
    return L;
  }
  void Back() {
    Tap(DetailForm->Image1);
    if (Application->ActiveForm() != GridForm) throw std::runtime_error("the back arrow did not return to the hub");
  }
  void Key(std::uint16_t AKey) {
    FDisplay->Key(AKey);
    Application->ProcessMessages();
  }
  // End, Home and Page Down in the first memo, each to its painted frame.
  struct TKeyTimes {
    double End, Next;
  };
  TKeyTimes MemoKeys() {
    DetailForm->Memo1->SetFocus();
    Application->ProcessMessages();
    double T0 = TClock::now();
    Key(vk::End);
    double LEnd = SecondsSince(T0);
    Key(vk::Home);
    double T1 = TClock::now();
    Key(vk::Next);
    double LNext = SecondsSince(T1);
    if (DetailForm->Memo1->TopOffset() <= 0) throw std::runtime_error("Page Down did not scroll the memo");
    return {LEnd, LNext};
  }
  int Showings() const { return FShowings; }

private:
  THeadlessBackend* FDisplay = nullptr;
  int FShowings = 0;
};

std::size_t HeapInUse() { return mallinfo2().uordblks; }

#define QUENLO_GUARD(STATE, ...)      \
  try {                               \
    __VA_ARGS__;                      \
  } catch (const std::exception& E) { \
    STATE.SkipWithError(E.what());    \
  }

// The layout work of start-up, counted on the process's first start-up
// (this benchmark runs first): text lookups, one-line layouts and font
// variants made up to the first painted frame, and its time in fills.
void BM_Startup_LayoutWork(benchmark::State& AState) {
  const double LRef = FillSeconds();
  TextEngine::TStats LBefore = TextEngine::Stats(), LAfter;
  double LSeconds = 0;
  QUENLO_GUARD(AState, for (auto _ : AState) {
    double T0 = TClock::now();
    TProgram LProgram;
    LSeconds = SecondsSince(T0);
    AState.SetIterationTime(LSeconds);
    LAfter = TextEngine::Stats();
  });
  AState.counters["text_lookups"] = double(LAfter.Lookups - LBefore.Lookups);
  AState.counters["text_layouts"] = double(LAfter.Layouts - LBefore.Layouts);
  AState.counters["font_variants"] = double(LAfter.FontVariants - LBefore.FontVariants);
  AState.counters["fills"] = LSeconds / LRef;
}

// A detail showing after the first: tap on a tile to the painted frame,
// going back to the hub between showings (not timed).
void BM_Detail_Showing(benchmark::State& AState) {
  QUENLO_GUARD(AState, {
    TProgram LProgram;
    LProgram.ShowDetail();
    LProgram.Back();
    const double LRef = FillSeconds();
    std::vector<double> L;
    for (auto _ : AState) {
      double LSeconds = LProgram.ShowDetail();
      AState.SetIterationTime(LSeconds);
      L.push_back(LSeconds);
      LProgram.Back();
    }
    AState.counters["fills"] = Median(L) / LRef;
  });
}

// Heap added per showing (and back), over 200 showings after two.
void BM_Detail_MemoryPerShowing(benchmark::State& AState) {
  constexpr int KShowings = 200;
  QUENLO_GUARD(AState, for (auto _ : AState) {
    TProgram LProgram;
    for (int I = 0; I < 2; ++I) {
      LProgram.ShowDetail();
      LProgram.Back();
    }
    std::size_t LBefore = HeapInUse();
    double T0 = TClock::now();
    for (int I = 0; I < KShowings; ++I) {
      LProgram.ShowDetail();
      LProgram.Back();
    }
    AState.SetIterationTime(SecondsSince(T0));
    AState.counters["bytes_per_showing"] = (double(HeapInUse()) - double(LBefore)) / KShowings;
  });
}

// The 1,000th showing against the 2nd: medians of showings 2-31 and
// 1000-1029 of one run; then End and Page Down in a memo holding 1,030
// copies of the text against the same in another run after 2 showings.
void BM_Detail_ThousandthAgainstSecond(benchmark::State& AState) {
  QUENLO_GUARD(AState, for (auto _ : AState) {
    TProgram LProgram;
    std::vector<double> LEarly, LLate;
    double T0 = TClock::now();
    constexpr int KLast = 1029;
    while (LProgram.Showings() < KLast) {
      double L = LProgram.ShowDetail();
      int N = LProgram.Showings();
      if (N >= 2 && N <= 31) LEarly.push_back(L);
      if (N >= 1000) LLate.push_back(L);
      if (N < KLast) LProgram.Back();
    }
    AState.SetIterationTime(SecondsSince(T0));
    const double LRef = FillSeconds();
    TProgram::TKeyTimes LLateKeys = LProgram.MemoKeys();
    AState.counters["second_fills"] = Median(LEarly) / LRef;
    AState.counters["thousandth_fills"] = Median(LLate) / LRef;
    AState.counters["ratio"] = Median(LLate) / Median(LEarly);
    // The fastest of each window: what interference from other work on a shared machine leaves untouched.
    AState.counters["ratio_of_fastest"] =
        *std::min_element(LLate.begin(), LLate.end()) / *std::min_element(LEarly.begin(), LEarly.end());
    AState.counters["end_key_fills"] = LLateKeys.End / LRef;
    AState.counters["page_down_fills"] = LLateKeys.Next / LRef;
  });
  QUENLO_GUARD(AState, {
    TProgram LProgram;
    LProgram.ShowDetail();
    LProgram.Back();
    LProgram.ShowDetail();
    TProgram::TKeyTimes LEarlyKeys = LProgram.MemoKeys();
    const double LRef = FillSeconds();
    AState.counters["end_key_at_2nd_fills"] = LEarlyKeys.End / LRef;
    AState.counters["page_down_at_2nd_fills"] = LEarlyKeys.Next / LRef;
  });
}

}  // namespace

BENCHMARK(BM_Startup_LayoutWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail_Showing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail_MemoryPerShowing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail_ThousandthAgainstSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
