// A seeded storm of user input on the real screens, on the headless display,
// checking after every event what must always hold.
//   storm [--events N] [--seed S]
// Prints the seed, and on failure the event number and what broke; exits 1.
#include <cairo.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <map>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/Catalogue.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/styles/StyleManager.h"
#include "tests/storm/StormExpected.h"

namespace {

// Thrown by Fail and caught in main, which adds the seed and the event number. It does not derive
// from std::exception, so main needs a catch clause of its own for it.
struct TStormFailure {
  std::string What;
};

// Owns the random generator and runs one application at a time. A caller alternates Step, which
// sends one input event and lets the application digest it, with Check, which only reads the
// screens and throws on the first broken rule.
class TStorm {
public:
  // FRandom has to be seeded before Start runs, since Start already draws the display size from
  // it.
  TStorm(std::uint64_t ASeed) : FRandom(ASeed) {
    FKeys = StormSelectionKeys();
    FCopyLines = StormCopyLines();
    Start();
  }
  ~TStorm() { Stop(); }

  // One event of the mix; returns its name for messages.
  const char* Step() {
    // The thresholds are running totals out of 1000: a tap has rolls 0 to 179 (18%), a key 180 to
    // 379 (20%), a window close 720 to 723 (0.4%) and Close only 998 and 999 (0.2%). The last two
    // are kept rare because they can end the application and cost a restart.
    const int LRoll = Pick(0, 999);
    const char* LKind = nullptr;
    if (LRoll < 180) LKind = TapAnywhere();
    else if (LRoll < 380) LKind = Key();
    else if (LRoll < 480) LKind = Stroke();
    else if (LRoll < 560) LKind = Pan();
    else if (LRoll < 660) LKind = Wheel();
    else if (LRoll < 720) LKind = Resize();
    else if (LRoll < 724) LKind = WindowClose();
    else if (LRoll < 860) LKind = Open();
    else if (LRoll < 998) LKind = Back();
    else LKind = Close();
    // The event's effects are worked off first, so a termination it caused shows here. The restart
    // happens within the same step, which means Check meets a running application.
    Application->ProcessMessages();
    if (Application->Terminated()) {
      ++FRestarts;
      Stop();
      Start();
    }
    // This names what was really done, not what was rolled: Open and Close can fall back to Back,
    // and Back to Key, so a roll of 800 may be tallied as "key".
    return LKind;
  }

  void Check() {
    if (!Display->MessageBoxes().empty()) Fail("an error was reported: " + Display->MessageBoxes().back().Text);
    int LDetails = 0;
    // A detail form may be owned by the application or by the grid form, so both component lists
    // are counted together. The casts give the braced list a single element type.
    for (TComponent* LOwner : {static_cast<TComponent*>(Application), static_cast<TComponent*>(GridForm)})
      for (int I = 0; I < LOwner->ComponentCount(); ++I)
        if (dynamic_cast<TDetailForm*>(LOwner->Components(I))) ++LDetails;
    if (LDetails > 1) Fail(std::to_string(LDetails) + " detail screens");
    if (!FKeys.count(GridForm->SelectedGroup)) Fail("SelectedGroup is '" + GridForm->SelectedGroup + "'");
    const TRect LArea = Display->WorkArea();
    for (TForm* F : Application->ZOrder())
      if (F->BoundsRect() != LArea) Fail(F->Name() + " is " + Text(F->BoundsRect()) + " on a display of " + Text(LArea));
    CheckBar(GridForm, GridForm->AppBar);
    if (DetailForm) CheckBar(DetailForm, DetailForm->AppBar);
    for (int K = 1; K <= 10; ++K) {
      auto* LImage = static_cast<TImage*>(GridForm->FindComponent("Image" + std::to_string(K)));
      const TColor LWant = ColorToRGB(ImageFillColor(K));
      // The colour value has red in its low byte, the cairo pixel has red in bits 16 to 23 below
      // an opaque alpha, so red and blue change places: 0x00112233 becomes 0xFF332211.
      const std::uint32_t LArgb = 0xFF000000u | (LWant & 0xFF) << 16 | (LWant & 0xFF00) | (LWant >> 16 & 0xFF);
      if (LImage->Picture().Empty() || PixelOf(LImage->Picture().Graphic()->Surface()) != LArgb)
        Fail("Image" + std::to_string(K) + " lost its colour");
    }
    if (DetailForm)
      for (TMemo* M : {DetailForm->Memo1, DetailForm->Memo2, DetailForm->Memo3, DetailForm->Memo4}) CheckMemo(M);
  }

  int Showings() const { return FShowings; }
  int Restarts() const { return FRestarts; }
  int Shown() const { return FTotalShowings; }

private:
  [[noreturn]] void Fail(const std::string& AWhat) { throw TStormFailure{AWhat}; }
  static std::string Text(const TRect& R) {
    return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) + "x" +
           std::to_string(R.Height());
  }
  static std::uint32_t PixelOf(cairo_surface_t* S) {
    // Zero stands for a surface without pixels. It can't equal a wanted colour, whose alpha is
    // 0xFF, so the check fails as it should.
    if (cairo_image_surface_get_width(S) < 1 || cairo_image_surface_get_height(S) < 1) return 0;
    // Cairo may still hold drawing back; it must be flushed before the pixel memory is read
    // directly.
    cairo_surface_flush(S);
    return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(S));
  }

  // A visible bar spans the form's width in its bottom 75 pixels: on a form of 1000x700 it must be
  // at 0,625 with size 1000x75. On a form 10 high the same sum asks for a top of -65, so tiny
  // displays are held to the rule too.
  void CheckBar(TForm* AForm, TControl* ABar) {
    if (!ABar->Visible()) return;
    const TRect LWant = TRect::Bounds(0, AForm->Height() - 75, AForm->Width(), 75);
    if (ABar->BoundsRect() != LWant)
      Fail(AForm->Name() + "'s app bar is at " + Text(ABar->BoundsRect()) + ", not " + Text(LWant));
  }

  // k showings: k whole copies, each line checked once when it arrives.
  void CheckMemo(TMemo* AMemo) {
    const std::size_t LLines = FCopyLines.size() * std::size_t(FShowings);
    if (std::size_t(AMemo->LinesCount()) != LLines)
      Fail(AMemo->Name() + " holds " + std::to_string(AMemo->LinesCount()) + " lines after " +
           std::to_string(FShowings) + " showings");
    // A reference into the map, starting at 0 for a memo not met before. The loop advances the
    // stored count itself, so the next check begins at the first new line.
    std::size_t& LChecked = FCheckedLines[AMemo];
    for (; LChecked < LLines; ++LChecked)
      if (AMemo->Line(int(LChecked)) != FCopyLines[LChecked % FCopyLines.size()])
        Fail(AMemo->Name() + " line " + std::to_string(LChecked) + " is not the detail text");
  }

  // Builds a fresh application on a display of random size. The backend's address is kept before
  // ownership moves into CreateApplication, because the storm goes on sending its input through
  // Display.
  void Start() {
    auto L = std::make_unique<THeadlessBackend>(Pick(600, 2560), Pick(400, 1440));
    Display = L.get();
    CreateApplication(std::move(L));
    QuenloStartup();
    Application->MainForm()->Show();
    // Showings counted where they happen, so that the memos can be checked.
    TNotifyEvent LShow = DetailForm->OnShow;
    // The form's own handler is still called after counting. The lambda holds this, so the
    // application must be gone before the TStorm is; the destructor sees to that through Stop.
    DetailForm->OnShow = [this, LShow](TObject* S) {
      ++FShowings;
      ++FTotalShowings;
      LShow(S);
    };
    Application->ProcessMessages();
    // The counts start over with the new application's memos. The map is keyed by address, and a
    // new memo could get the address of an old one and inherit its count.
    FShowings = 0;
    FCheckedLines.clear();
  }

  // The global form pointers would otherwise go on pointing into the destroyed application. The
  // style is reset as well, so that the next Start doesn't inherit one chosen during the last run.
  void Stop() {
    DestroyApplication();
    GridForm = nullptr;
    DetailForm = nullptr;
    Display = nullptr;
    TStyleManager::ResetToSystemStyle();
  }

  // Both ends are included, hence the "size - 1" at the arrays. All choices draw from the one
  // generator, so adding or removing a single Pick changes everything a given seed does
  // afterwards.
  int Pick(int AFrom, int ATo) { return std::uniform_int_distribution<int>(AFrom, ATo)(FRandom); }
  // Reaches 10 pixels past each edge, so some input misses the display altogether.
  TPoint AnyPoint() {
    const TRect A = Display->WorkArea();
    return {Pick(-10, A.Width() + 10), Pick(-10, A.Height() + 10)};
  }
  TPoint CentreOf(const TControl* C) {
    const TPoint O = C->FormOrigin();
    return {O.X + C->Width() / 2, O.Y + C->Height() / 2};
  }
  TForm* Top() { return Application->ActiveForm(); }

  const char* TapAnywhere() {
    const TPoint P = AnyPoint();
    Display->Tap(P.X, P.Y);
    return "tap";
  }

  const char* Key() {
    // Repeated entries are weights: Escape and Next each have 2 chances in 20, the others 1. In
    // the table below, half the picks carry no modifier.
    static const std::uint16_t Keys[] = {vk::Escape, vk::Escape, vk::Left, vk::Right, vk::Up, vk::Down, vk::Prior,
                                         vk::Next, vk::Next, vk::Home, vk::End, vk::Shift, vk::Control, vk::Menu,
                                         'A', 'Q', 'Z', vk::Space, vk::Tab, vk::Return};
    static const TShiftState Shifts[] = {0, 0, 0, ssShift, ssCtrl, ssAlt};
    Display->Key(Keys[Pick(0, std::size(Keys) - 1)], Shifts[Pick(0, std::size(Shifts) - 1)]);
    return "key";
  }

  // A mouse stroke in any direction, long or short.
  const char* Stroke() {
    const TPoint A = AnyPoint();
    const int LLength = Pick(0, 600), LAngle = Pick(0, 359);
    // Turns length and angle into an end point: 100 at 90 degrees ends 100 pixels straight below
    // the start. A length of 0 presses and releases on the spot.
    const TPoint B{A.X + int(LLength * std::cos(LAngle * 3.14159265 / 180)),
                   A.Y + int(LLength * std::sin(LAngle * 3.14159265 / 180))};
    Display->Drag(A, B, Pick(2, 12));
    return "stroke";
  }

  // A finger pan, fast enough at times to glide on.
  const char* Pan() {
    const TPoint A = AnyPoint();
    // Far wider than high, so that most pans run sideways.
    const TPoint B{A.X + Pick(-900, 900), A.Y + Pick(-60, 60)};
    Display->Swipe(A, B, Pick(2, 10), Pick(4, 40), Pick(1, 3));
    return "pan";
  }

  const char* Wheel() {
    const TPoint P = AnyPoint();
    static const float Turns[] = {-3, -1, -0.5f, 0.5f, 1, 3};
    const bool LSideways = Pick(0, 3) == 0;
    Display->Wheel(P.X, P.Y, LSideways ? Turns[Pick(0, 5)] : 0, LSideways ? 0 : Turns[Pick(0, 5)],
                   Pick(0, 4) == 0 ? ssShift : 0);
    return "wheel";
  }

  // Tiny (zero included), ordinary, and now and then huge.
  const char* Resize() {
    const int LKind = Pick(0, 999);
    int W, H;
    if (LKind < 150) W = Pick(0, 12), H = Pick(0, 12);
    else if (LKind < 995) W = Pick(200, 2560), H = Pick(150, 1600);
    else W = Pick(3000, 7680), H = Pick(2000, 4320);
    Display->SetDisplaySize(W, H);
    return "resize";
  }

  const char* WindowClose() {
    // Without an active form, or when it has no window, nothing is sent and the event still
    // counts.
    if (TForm* F = Top(); F && F->Window()) Display->CloseWindow(F->Window());
    return "window close";
  }

  const char* Open() {
    if (Top() != GridForm) return Back();
    const TCatalogueTile& T = CatalogueTiles[Pick(0, 9)];
    auto* LImage = static_cast<TControl*>(GridForm->FindComponent(T.Image));
    const TPoint P = CentreOf(LImage);
    Display->Tap(P.X, P.Y);
    return "open";
  }

  const char* Back() {
    if (!DetailForm || Top() != DetailForm) return Key();
    // Three times in four the image is tapped, otherwise the close button.
    const TPoint P = CentreOf(Pick(0, 3) ? static_cast<TControl*>(DetailForm->Image1) : DetailForm->CloseButton);
    Display->Tap(P.X, P.Y);
    return "back";
  }

  const char* Close() {
    if (Top() != GridForm) return Back();
    if (!GridForm->AppBar->Visible()) {
      // Messages are processed at once, so that the key has taken effect before Image11's position
      // is read below.
      Display->Key(vk::Escape);
      Application->ProcessMessages();
    }
    const TPoint P = CentreOf(GridForm->Image11);
    Display->Tap(P.X, P.Y);
    return "close";
  }

public:
  THeadlessBackend* Display = nullptr;

private:
  std::mt19937_64 FRandom;
  std::set<std::string> FKeys;
  std::vector<std::string> FCopyLines;
  std::map<TMemo*, std::size_t> FCheckedLines;
  // FShowings belongs to the current application and is zeroed by Start; the other two run over
  // the whole storm.
  int FShowings = 0, FTotalShowings = 0, FRestarts = 0;
};

}  // namespace

// Processor time of this process: on a shared machine, wall time says more
// about the neighbours than about the storm.
double CpuSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
  long long LEvents = 100000;
  std::uint64_t LSeed = std::random_device()();
  // Arguments are read in pairs, so a lone last one is not looked at.
  for (int I = 1; I + 1 < argc; I += 2) {
    if (std::strcmp(argv[I], "--events") == 0) LEvents = std::atoll(argv[I + 1]);
    else if (std::strcmp(argv[I], "--seed") == 0) LSeed = std::strtoull(argv[I + 1], nullptr, 10);
    else {
      std::cerr << "usage: storm [--events N] [--seed S]\n";
      return 2;
    }
  }
  // Printed and flushed before the storm starts, so even a crash leaves the seed needed to replay
  // it.
  std::cout << "storm: seed " << LSeed << ", " << LEvents << " events" << std::endl;
  long long LEvent = 0;
  // Declared outside the try block for the catch clauses; a failure before the first event reads
  // "event 0 (start)".
  const char* LKind = "start";
  const auto LStart = std::chrono::steady_clock::now();
  const double LCpuStart = CpuSeconds();
  std::map<std::string, std::pair<long long, double>> LByKind;  // count, processor seconds
  try {
    TStorm LStorm(LSeed);
    LStorm.Check();
    for (LEvent = 1; LEvent <= LEvents; ++LEvent) {
      const double LBefore = CpuSeconds();
      LKind = LStorm.Step();
      LStorm.Check();
      auto& LTally = LByKind[LKind];
      ++LTally.first;
      LTally.second += CpuSeconds() - LBefore;
      // Long runs report ten times, 100000 events after every 10000. The first test also keeps the
      // modulo from dividing by zero when there are fewer than ten events.
      if (LEvents >= 100000 && LEvent % (LEvents / 10) == 0)
        std::cout << "storm: " << LEvent << " events, " << long(LEvent / (CpuSeconds() - LCpuStart))
                  << " per processor second" << std::endl;
    }
    const double LSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - LStart).count();
    const double LCpu = CpuSeconds() - LCpuStart;
    std::cout << "storm: " << LEvents << " events in " << LSeconds << " s (" << LCpu << " s of processor time), "
              << long(LEvents / LSeconds) << " events/s (" << long(LEvents / LCpu) << " per processor second); "
              << LStorm.Shown() << " showings, " << LStorm.Restarts() << " restarts" << std::endl;
    for (const auto& [LName, LTally] : LByKind)
      std::cout << "  " << LName << ": " << LTally.first << " events, " << LTally.second * 1000 / double(LTally.first)
                << " ms each" << std::endl;
  } catch (const TStormFailure& F) {
    std::cerr << "storm: seed " << LSeed << ", event " << LEvent << " (" << LKind << "): " << F.What << std::endl;
    return 1;
  } catch (const std::exception& E) {
    std::cerr << "storm: seed " << LSeed << ", event " << LEvent << " (" << LKind << "): exception escaped: "
              << E.what() << std::endl;
    return 1;
  }
  return 0;
}
