// A seeded storm of real input on the built program in a real window system:
// X11 (the program through SDL on the X server DISPLAY names) or Wayland (on
// the compositor WAYLAND_DISPLAY names, whose input comes from the X server
// DISPLAY names, as weston's X11 backend takes it). xdotool makes the taps,
// keys, strokes and wheel turns; xclip or wl-paste read the clipboard and
// the primary selection and are killed early now and then; on X11, xrandr
// changes the screen's mode and a close request (WM_DELETE_WINDOW) comes as
// a window manager sends it. The program reports its state after every turn
// of its loop (QUENLO_STATE_FD); every report is checked against what the
// headless storm checks.
//   real_storm --program PATH --system x11|wayland --width W --height H
//              [--events N] [--seed S] [--log FILE] [--slow K] [--session 1] [--early-readers 0]
// Prints the seed, and on failure the event number, its kind, what broke
// and the program's last reports; exits 1. --session 1 runs the memcheck
// session instead (every tile and back, the bars, Page Down, close) and
// exits with the program's code; --slow K gives every wait K times longer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "detail/ItemDetail1.h"
#include "hub/Catalogue.h"
#include "platform/core/Color.h"
#include "tests/storm/StormExpected.h"

// After the program's headers: Xlib's macros (None, Bool, ...) would clash.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using TClock = std::chrono::steady_clock;

struct TStormFailure {
  std::string What;
};
[[noreturn]] void Fail(const std::string& AWhat) { throw TStormFailure{AWhat}; }

struct TRectText {
  int L = 0, T = 0, W = 0, H = 0;
  static TRectText Parse(const std::string& A) {
    TRectText R;
    std::sscanf(A.c_str(), "%d,%d,%d,%d", &R.L, &R.T, &R.W, &R.H);
    return R;
  }
  std::string Text() const {
    return std::to_string(L) + "," + std::to_string(T) + " " + std::to_string(W) + "x" + std::to_string(H);
  }
  bool operator==(const TRectText&) const = default;
};

std::vector<std::string> Words(const std::string& A) {
  std::istringstream S(A);
  std::vector<std::string> L;
  for (std::string W; S >> W;) L.push_back(W);
  return L;
}

double CpuSecondsOf(pid_t APid) {
  std::ifstream F("/proc/" + std::to_string(APid) + "/stat");
  std::string L;
  std::getline(F, L);
  const std::size_t P = L.rfind(')');
  if (P == std::string::npos) return 0;
  std::vector<std::string> W = Words(L.substr(P + 2));
  if (W.size() < 13) return 0;
  return double(std::stoll(W[11]) + std::stoll(W[12])) / double(sysconf(_SC_CLK_TCK));
}

// The program, started with a socket for its reports.
class TProgram {
public:
  TProgram(const std::string& APath, const std::string& ASystem, const std::string& ALog) {
    int L[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, L) != 0) Fail("no socket pair");
    FPid = fork();
    if (FPid == 0) {
      if (L[1] == 3) fcntl(3, F_SETFD, 0);
      else dup2(L[1], 3);
      setenv("QUENLO_STATE_FD", "3", 1);
      unsetenv(ASystem == "x11" ? "WAYLAND_DISPLAY" : "DISPLAY");
      if (!ALog.empty()) {
        if (FILE* F = std::fopen(ALog.c_str(), "a")) dup2(fileno(F), 2);
      }
      execl(APath.c_str(), APath.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(L[1]);
    FFd = L[0];
  }
  ~TProgram() {
    if (FPid > 0 && !FExited) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FFd >= 0) close(FFd);
  }
  pid_t Pid() const { return FPid; }

  // The next whole report within AMs, false at the time limit; throws when
  // the program has ended (Ended() then says how).
  struct TReport {
    std::string Events;
    std::vector<std::pair<std::string, std::string>> Changes;
  };
  bool Next(TReport& AReport, int AMs) {
    const auto LEnd = TClock::now() + std::chrono::milliseconds(AMs);
    for (;;) {
      std::size_t LStop = FBuffer.find("\nend\n");
      if (LStop != std::string::npos) {
        std::istringstream S(FBuffer.substr(0, LStop));
        FBuffer.erase(0, LStop + 5);
        AReport = {};
        std::string L;
        std::getline(S, L);
        AReport.Events = L.substr(std::min(L.size(), L.find(' ', 5) == std::string::npos ? L.size() : L.find(' ', 5) + 1));
        while (std::getline(S, L)) {
          const std::size_t P = L.find(' ');
          AReport.Changes.emplace_back(L.substr(0, P), P == std::string::npos ? "" : L.substr(P + 1));
        }
        return true;
      }
      const int LLeft = int(std::chrono::duration_cast<std::chrono::milliseconds>(LEnd - TClock::now()).count());
      if (LLeft <= 0) return false;
      pollfd P{FFd, POLLIN, 0};
      if (poll(&P, 1, LLeft) <= 0) continue;
      char LData[65536];
      const ssize_t N = read(FFd, LData, sizeof LData);
      if (N > 0) {
        FBuffer.append(LData, std::size_t(N));
        continue;
      }
      Reap();
      throw FExit;
    }
  }
  struct TExit {
    int Code = -1, Signal = 0;
    double CpuSeconds = 0;
  };
  void Reap() {
    if (FExited) return;
    // Its processor time, read before it is reaped.
    siginfo_t I{};
    waitid(P_PID, FPid, &I, WEXITED | WNOWAIT);
    FExit.CpuSeconds = CpuSecondsOf(FPid);
    int LStatus = 0;
    waitpid(FPid, &LStatus, 0);
    FExited = true;
    if (WIFEXITED(LStatus)) FExit.Code = WEXITSTATUS(LStatus);
    if (WIFSIGNALED(LStatus)) FExit.Signal = WTERMSIG(LStatus);
  }
  const TExit& Exit() const { return FExit; }
  double CpuSeconds() const { return FExited ? FExit.CpuSeconds : CpuSecondsOf(FPid); }

private:
  pid_t FPid = -1;
  int FFd = -1;
  bool FExited = false;
  TExit FExit;
  std::string FBuffer;
};

// xdotool reading commands from a pipe, one line each.
class TXdotool {
public:
  TXdotool() { Start(); }
  ~TXdotool() { Stop(); }
  void Send(const std::string& ACommands) {
    const std::string L = ACommands + "\n";
    if (write(FFd, L.data(), L.size()) != ssize_t(L.size())) {
      // A command it refused ends it: start it again for the next one.
      Stop();
      Start();
    }
  }

private:
  void Start() {
    int P[2];
    if (pipe2(P, O_CLOEXEC) != 0) Fail("no pipe for xdotool");
    FPid = fork();
    if (FPid == 0) {
      dup2(P[0], 0);
      const int LNull = open("/dev/null", O_WRONLY);
      dup2(LNull, 1);
      execlp("xdotool", "xdotool", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(P[0]);
    FFd = P[1];
  }
  void Stop() {
    close(FFd);
    waitpid(FPid, nullptr, 0);
  }
  pid_t FPid = -1;
  int FFd = -1;
};

int Run(const std::vector<std::string>& AArgs, int AKillAfterMs = -1) {
  const pid_t P = fork();
  if (P == 0) {
    const int LNull = open("/dev/null", O_RDWR);
    dup2(LNull, 0);
    dup2(LNull, 1);
    dup2(LNull, 2);
    std::vector<char*> L;
    for (const std::string& A : AArgs) L.push_back(const_cast<char*>(A.c_str()));
    L.push_back(nullptr);
    execvp(L[0], L.data());
    _exit(127);
  }
  int LStatus = 0;
  if (AKillAfterMs >= 0) {
    const auto LEnd = TClock::now() + std::chrono::milliseconds(AKillAfterMs);
    while (waitpid(P, &LStatus, WNOHANG) == 0) {
      if (TClock::now() >= LEnd) {
        kill(P, SIGKILL);
        waitpid(P, &LStatus, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    waitpid(P, &LStatus, 0);
  }
  return WIFEXITED(LStatus) ? WEXITSTATUS(LStatus) : -1;
}

// The program ended after a close and was started anew.
struct TRestarted {};

class TRealStorm {
public:
  struct TOptions {
    std::string Program, System, Log;
    int Width = 0, Height = 0;
    std::uint64_t Seed = 0;
    int Slow = 1;  // every time limit this many times longer (under valgrind)
    bool EarlyReaders = true;  // some selection readers killed before they are done
  };

  explicit TRealStorm(const TOptions& AOptions) : FOptions(AOptions), FRandom(AOptions.Seed) {
    FX11 = FOptions.System == "x11";
    FScreenW = FOptions.Width;
    FScreenH = FOptions.Height;
    FKeys = StormSelectionKeys();
    FCopyLines = StormCopyLines();
    FCopyHashes.push_back(14695981039346656037ull);
    FXDisplay = XOpenDisplay(nullptr);
    // A window looked at or sent a close may have gone meanwhile, as it may
    // for a window manager: the detail screen's is made anew after it hides.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!FXDisplay) Fail("cannot open the X display " + std::string(getenv("DISPLAY") ? getenv("DISPLAY") : ""));
    if (FX11) AddModes();
    Start();
  }
  ~TRealStorm() {
    FProgram.reset();
    if (FX11 && (FScreenW != FOptions.Width || FScreenH != FOptions.Height))
      Run({"xrandr", "--dpi", "96", "--output", "screen", "--mode", Mode(FOptions.Width, FOptions.Height)});
    if (FXDisplay) XCloseDisplay(FXDisplay);
  }

  const char* Step() {
    FKind = "restart";
    const char* LKind = FKind;
    try {
      LKind = FKind = Mix();
      Settle();
    } catch (const TRestarted&) {
      FSettling = false;
    }
    return LKind;
  }

  const char* Kind() const { return FKind; }

  // The memcheck session: the bars up and down, every tile opened, Page
  // Down in a memo and back, then the close picture. Returns the program's
  // exit code.
  int Session() {
    auto Expect = [](bool AHolds, const std::string& AWhat) {
      if (!AHolds) Fail("the session went astray: " + AWhat);
    };
    // A key the window system may hand to the form beneath while the top
    // one takes the keyboard: pressed again until it has had its effect.
    auto PressUntil = [this](const char* AKey, const std::function<bool()>& ADone) {
      for (int I = 0; I < 10; ++I) {
        FXdo.Send(std::string("key --delay 0 ") + AKey);
        Mark();
        if (ADone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 * FOptions.Slow));
        Mark();
        if (ADone()) return true;
      }
      return false;
    };
    // A tap, again until it has had its effect: input the compositor sent
    // to a window just hidden is lost.
    auto TapUntil = [this, &Expect](const std::string& AWhere, const std::function<bool()>& ADone, bool AMemo = false) {
      for (int I = 0; I < 10; ++I) {
        TPoint2 P;
        if (AMemo) {
          std::vector<std::string> W = Words(Get("memo." + AWhere));
          Expect(W.size() >= 4, "no " + AWhere);
          const TRectText R = TRectText::Parse(W[3]);
          P = {R.L + R.W / 2, R.T + R.H / 2};
        } else {
          Expect(CentreOf(AWhere, P), AWhere + " is off the screen");
        }
        Tap(P);
        Mark();
        if (ADone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 * FOptions.Slow));
        Mark();
        if (ADone()) return true;
      }
      return false;
    };
    auto BarUp = [this](const char* AForm) { return Get(std::string("ctl.") + AForm + ".AppBar").rfind("1 ", 0) == 0; };
    auto MemoTop = [this] { return std::stoi(Words(Get("memo.DetailForm.Memo2"))[2]); };
    Expect(PressUntil("Escape", [&] { return BarUp("GridForm"); }), "Esc brings up the hub's bar");
    Expect(PressUntil("Escape", [&] { return !BarUp("GridForm"); }), "Esc hides the hub's bar");
    for (const TCatalogueTile& T : CatalogueTiles) {
      Expect(TapUntil(std::string("GridForm.") + T.Image, [&] { return Top() == "DetailForm"; }),
             std::string("tile ") + T.Panel + " opens the detail screen");
      Expect(PressUntil("Escape", [&] { return BarUp("DetailForm"); }), "Esc brings up the detail screen's bar");
      Expect(PressUntil("Escape", [&] { return !BarUp("DetailForm"); }), "Esc hides the detail screen's bar");
      TapUntil("DetailForm.Memo2", [] { return true; }, true);
      const int LTop = MemoTop();
      Expect(PressUntil("Next", [&] { return MemoTop() > LTop; }), "Page Down scrolls the memo");
      Expect(TapUntil("DetailForm.Image1", [&] { return Top() == "GridForm"; }), "the back arrow returns to the hub");
    }
    Expect(PressUntil("Escape", [&] { return BarUp("GridForm"); }), "Esc brings up the hub's bar");
    TPoint2 P;
    Expect(CentreOf("GridForm.Image11", P), "no close picture");
    Tap(P);
    for (;;) {
      TProgram::TReport R;
      try {
        if (!FProgram->Next(R, 60000 * FOptions.Slow)) Fail("the close picture did not end the program");
      } catch (const TProgram::TExit& E) {
        if (E.Signal) Fail("the program was killed by signal " + std::to_string(E.Signal));
        return E.Code;
      }
      Apply(R);
    }
  }

private:
  // One event of the mix, by its share in a thousand; returns the kind it
  // turned out to be (an open with no hub in front is a back, and so on).
  const char* Mix() {
    using TAction = const char* (TRealStorm::*)();
    static const struct {
      int Share;
      const char* Name;
      TAction Action;
    } Kinds[] = {{180, "tap", &TRealStorm::TapAnywhere}, {200, "key", &TRealStorm::Key},
                 {150, "stroke", &TRealStorm::Stroke}, {100, "wheel", &TRealStorm::Wheel},
                 {30, "resize", &TRealStorm::Resize}, {4, "window close", &TRealStorm::WindowClose},
                 {30, "selection reader", &TRealStorm::ReadSelection}, {150, "open", &TRealStorm::Open},
                 {153, "back", &TRealStorm::Back}, {3, "close", &TRealStorm::Close}};
    int LRoll = Pick(0, 999);
    for (const auto& K : Kinds) {
      if (LRoll >= K.Share) {
        LRoll -= K.Share;
        continue;
      }
      FKind = K.Name;
      return (this->*K.Action)();
    }
    return Key();
  }

public:
  int Restarts() const { return FRestarts; }
  int Showings() const { return FTotalShowings; }
  long long Reports() const { return FReports; }
  int Readers() const { return FReaders; }
  int ReadersKilled() const { return FReadersKilled; }
  int ReadersServed() const { return FReadersServed; }
  // Readers that had no answer within 5 s.
  int ReadersHung() const { return FReadersHung; }
  double ProgramCpu() const { return FProgramCpu + (FProgram ? FProgram->CpuSeconds() : 0); }
  std::string LastReports() const {
    std::string L;
    for (const std::string& R : FRecent) L += "  | " + R + "\n";
    return L;
  }

private:
  int Pick(int AFrom, int ATo) { return std::uniform_int_distribution<int>(AFrom, ATo)(FRandom); }

  // Modes of the one output Xvfb's RandR offers, up to its screen size.
  static std::string Mode(int W, int H) { return std::to_string(W) + "x" + std::to_string(H); }
  void AddModes() {
    const int LSizes[][2] = {{32, 24}, {120, 90}, {320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 720},
                             {1280, 1024}, {1366, 768}, {1440, 900}, {1600, 900}, {1920, 1080}, {1920, 1200},
                             {2560, 1440}};
    for (const auto& S : LSizes) {
      if (S[0] > FOptions.Width || S[1] > FOptions.Height) continue;
      if (S[0] == FOptions.Width && S[1] == FOptions.Height) continue;
      const std::string M = Mode(S[0], S[1]), W = std::to_string(S[0]), H = std::to_string(S[1]);
      Run({"xrandr", "--newmode", M, "0", W, "0", "0", "0", H, "0", "0", "0"});
      if (Run({"xrandr", "--addmode", "screen", M}) == 0) FModes.push_back({S[0], S[1]});
    }
    FModes.push_back({FOptions.Width, FOptions.Height});
  }

  void Start() {
    FProgram = std::make_unique<TProgram>(FOptions.Program, FOptions.System, FOptions.Log);
    FState.clear();
    FShowings = 0;
    const auto LEnd = TClock::now() + std::chrono::seconds(20 * FOptions.Slow);
    // Until the hub is shown and fills the screen.
    for (;;) {
      if (TClock::now() > LEnd) Fail("no hub filling the screen within 20 s after a start");
      Mark();
      if (Shown().size() == 1 && Shown()[0] == "GridForm" && FillsScreen()) break;
    }
  }

  // Reads reports until the pointer's move to a spot of its own arrives:
  // everything sent before it has then been handled. A move the window
  // system dropped (no window under the pointer yet) is made again.
  void Mark() {
    const auto LEnd = TClock::now() + std::chrono::milliseconds(15000 * FOptions.Slow);
    for (;;) {
      ++FMarks;
      const int X = 1 + FMarks % 6, Y = 1 + FMarks / 6 % 6;
      FXdo.Send("mousemove " + std::to_string(X) + " " + std::to_string(Y));
      const std::string LWant = "move:" + std::to_string(X) + "," + std::to_string(Y);
      const auto LAgain = std::min(LEnd, TClock::now() + std::chrono::milliseconds(60 * FOptions.Slow));
      for (;;) {
        TProgram::TReport R;
        const int LLeft = int(std::chrono::duration_cast<std::chrono::milliseconds>(LAgain - TClock::now()).count());
        bool LGot = false;
        try {
          LGot = LLeft > 0 && FProgram->Next(R, LLeft);
        } catch (const TProgram::TExit& E) {
          Ended(E);
          return;
        }
        if (!LGot) break;
        Apply(R);
        if (R.Events.find(LWant) != std::string::npos) return;
      }
      if (TClock::now() >= LEnd) Fail("the program handled no input for " + std::to_string(15 * FOptions.Slow) + " s");
    }
  }

  // The program ended: fine after a close (it is started anew), else a failure.
  void Ended(const TProgram::TExit& E) {
    FProgramCpu += E.CpuSeconds;
    if (E.Code != 0)
      Fail(E.Signal ? "the program was killed by signal " + std::to_string(E.Signal)
                    : "the program exited with code " + std::to_string(E.Code));
    // A tap (the close picture), a window close, or Q (with Ctrl, the quit shortcut).
    if (FRecent.empty() || (FRecent.back().find(" up:") == std::string::npos &&
                            FRecent.back().find(" close") == std::string::npos &&
                            FRecent.back().find(" key:81") == std::string::npos))
      Fail("the program ended without a close");
    ++FRestarts;
    FProgram.reset();
    Start();
    throw TRestarted{};
  }

  void Apply(const TProgram::TReport& R) {
    ++FReports;
    std::string LLine = "turn" + (R.Events.empty() ? std::string() : " " + R.Events);
    for (const auto& [K, V] : R.Changes) {
      FState[K] = V;
      if (K.rfind("lbl.GridForm.", 0) != 0 && K.rfind("img.GridForm.Image", 0) != 0) LLine += "; " + K + " " + V;
    }
    FRecent.push_back(LLine.substr(0, 400));
    if (FRecent.size() > 8) FRecent.pop_front();
    Check();
  }

  std::string Get(const std::string& AKey) const {
    auto It = FState.find(AKey);
    return It == FState.end() ? std::string() : It->second;
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> L = Words(Get("shown"));
    if (!L.empty()) L.erase(L.begin());
    return L;
  }
  std::string Top() const {
    std::vector<std::string> L = Shown();
    return L.empty() ? std::string() : L.back();
  }
  TRectText FormBounds(const std::string& AForm) const {
    std::vector<std::string> W = Words(Get("form." + AForm));
    return W.size() >= 4 ? TRectText::Parse(W[3]) : TRectText{};
  }
  int FormShows(const std::string& AForm) const {
    std::vector<std::string> W = Words(Get("form." + AForm));
    return W.size() >= 3 ? std::stoi(W[2]) : 0;
  }
  bool FillsScreen() const {
    for (const std::string& F : Shown())
      if (!(FormBounds(F) == TRectText{0, 0, FScreenW, FScreenH})) return false;
    return true;
  }

  void Check() {
    if (const std::string E = Get("errors"); !E.empty() && E[0] != '0') Fail("an error was reported: " + E);
    for (const std::string& F : Shown())
      if (F != "GridForm" && F != "DetailForm") Fail("a form of its own was shown: " + F);
    for (const std::string& C : Words(Get("forms")))
      if (C.rfind("TDetailForm=", 0) == 0 && C != "TDetailForm=1") Fail(C.substr(12) + " detail screens");
    if (!FSettling && !FillsScreen())
      for (const std::string& F : Shown())
        Fail(F + " is " + FormBounds(F).Text() + " on a screen of " + std::to_string(FScreenW) + "x" +
             std::to_string(FScreenH));
    for (const char* LForm : {"GridForm", "DetailForm"}) {
      std::vector<std::string> W = Words(Get(std::string("ctl.") + LForm + ".AppBar"));
      if (W.size() < 2 || W[0] != "1") continue;
      const TRectText LForm1 = FormBounds(LForm), LBar = TRectText::Parse(W[1]);
      const TRectText LWant{0, LForm1.H - 75, LForm1.W, 75};
      if (!(LBar == LWant)) Fail(std::string(LForm) + "'s app bar is at " + LBar.Text() + ", not " + LWant.Text());
    }
    const int LShows = FormShows("DetailForm");
    if (LShows > 0) {
      const std::string LKey = SelectedKey();
      if (!FKeys.count(LKey)) Fail("the detail screen shows '" + Get("lbl.DetailForm.TitleLabel") + "' / '" +
                                   Get("lbl.DetailForm.ItemTitle") + "', the captions of no tile");
    }
    if (LShows > FShowings) {
      FTotalShowings += LShows - FShowings;
      FShowings = LShows;
    }
    for (int M = 1; M <= 4; ++M) {
      const std::string LName = "Memo" + std::to_string(M);
      std::vector<std::string> W = Words(Get("memo.DetailForm." + LName));
      if (W.size() < 2) continue;
      const std::size_t LLines = FCopyLines.size() * std::size_t(LShows);
      if (std::stoul(W[0]) != LLines)
        Fail(LName + " holds " + W[0] + " lines after " + std::to_string(LShows) + " showings");
      if (std::stoull(W[1]) != CopiesHash(LShows)) Fail(LName + " holds other text than the detail text");
    }
    for (int K = 1; K <= 10; ++K) {
      std::vector<std::string> W = Words(Get("img.GridForm.Image" + std::to_string(K)));
      const TColor LWant = ColorToRGB(ImageFillColor(K));
      char LArgb[16];
      std::snprintf(LArgb, sizeof LArgb, "%08x",
                    0xFF000000u | (LWant & 0xFF) << 16 | (LWant & 0xFF00) | (LWant >> 16 & 0xFF));
      if (W.empty() || W[0] != LArgb) Fail("Image" + std::to_string(K) + " lost its colour");
    }
  }

  // The key whose captions the detail screen shows.
  std::string SelectedKey() {
    const std::string LTitle = Get("lbl.DetailForm.TitleLabel"), LItem = Get("lbl.DetailForm.ItemTitle");
    for (const std::string& K : FKeys) {
      const TItemCaptions C = CaptionsForKey(K);
      if (C.Header == LTitle && C.ItemTitle == LItem) return K;
    }
    return "?";
  }

  std::uint64_t CopiesHash(int ACopies) {
    while (int(FCopyHashes.size()) <= ACopies) {
      std::uint64_t H = FCopyHashes.back();
      for (const std::string& L : FCopyLines)
        for (char Ch : L + '\n') H = (H ^ std::uint8_t(Ch)) * 1099511628211ull;
      FCopyHashes.push_back(H);
    }
    return FCopyHashes[std::size_t(ACopies)];
  }

  // After a step: everything it sent is handled; after a mode change, the
  // shown forms fill the new screen within 10 s.
  void Settle() {
    Mark();
    if (!FSettling) return;
    const auto LEnd = TClock::now() + std::chrono::seconds(10 * FOptions.Slow);
    while (!FillsScreen()) {
      if (TClock::now() > LEnd) {
        FSettling = false;
        Check();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Mark();
    }
    FSettling = false;
  }

  struct TPoint2 {
    int X, Y;
  };
  TPoint2 AnyPoint() { return {Pick(0, std::max(0, FScreenW - 1)), Pick(0, std::max(0, FScreenH - 1))}; }
  static std::string At(TPoint2 P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }
  // The centre of a picture of the top form, if it is on the screen.
  bool CentreOf(const std::string& AImage, TPoint2& APoint) {
    std::vector<std::string> W = Words(Get("img." + AImage));
    if (W.size() < 3) return false;
    const TRectText R = TRectText::Parse(W[2]);
    APoint = {R.L + R.W / 2, R.T + R.H / 2};
    return APoint.X >= 0 && APoint.Y >= 0 && APoint.X < FScreenW && APoint.Y < FScreenH;
  }
  void Tap(TPoint2 P) { FXdo.Send("mousemove " + At(P) + " mousedown 1 mouseup 1"); }

  const char* TapAnywhere() {
    Tap(AnyPoint());
    return "tap";
  }

  const char* Key() {
    static const char* const Keys[] = {"Escape", "Escape", "Left", "Right", "Up", "Down", "Prior", "Next", "Next",
                                       "Home", "End", "Shift_L", "Control_L", "Alt_L", "a", "q", "z", "space",
                                       "Tab", "Return", "ctrl+a", "ctrl+c"};
    static const char* const Shifts[] = {"", "", "", "shift+", "ctrl+", "alt+"};
    std::string L = Keys[Pick(0, std::size(Keys) - 1)];
    if (L.find('+') == std::string::npos) L = Shifts[Pick(0, std::size(Shifts) - 1)] + L;
    FXdo.Send("key --delay 0 " + L);
    return "key";
  }

  // A mouse stroke in any direction, long or short.
  const char* Stroke() {
    const TPoint2 A = AnyPoint();
    const int LLength = Pick(0, 600), LAngle = Pick(0, 359), LSteps = Pick(2, 12);
    std::string L = "mousemove " + At(A) + " mousedown 1";
    for (int I = 1; I <= LSteps; ++I) {
      const double F = double(I) / LSteps;
      TPoint2 P{A.X + int(F * LLength * std::cos(LAngle * 3.14159265 / 180)),
                A.Y + int(F * LLength * std::sin(LAngle * 3.14159265 / 180))};
      P.X = std::clamp(P.X, 0, std::max(0, FScreenW - 1));
      P.Y = std::clamp(P.Y, 0, std::max(0, FScreenH - 1));
      L += " mousemove " + At(P);
    }
    FXdo.Send(L + " mouseup 1");
    return "stroke";
  }

  // Up, down, left, right: buttons 4 to 7, one to three notches, Shift now and then.
  const char* Wheel() {
    const bool LSideways = Pick(0, 3) == 0;
    const int LButton = LSideways ? Pick(6, 7) : Pick(4, 5);
    const std::string LClick = "click --repeat " + std::to_string(Pick(1, 3)) + " --delay 1 " + std::to_string(LButton);
    if (Pick(0, 4) == 0)
      FXdo.Send("mousemove " + At(AnyPoint()) + " keydown shift " + LClick + " keyup shift");
    else
      FXdo.Send("mousemove " + At(AnyPoint()) + " " + LClick);
    return "wheel";
  }

  const char* Resize() {
    if (!FX11 || FModes.empty()) return Key();
    const auto& M = FModes[std::size_t(Pick(0, int(FModes.size()) - 1))];
    if (Run({"xrandr", "--dpi", "96", "--output", "screen", "--mode", Mode(M.first, M.second)}) != 0)
      Fail("xrandr could not set " + Mode(M.first, M.second));
    if (M.first != FScreenW || M.second != FScreenH) FSettling = true;
    FScreenW = M.first;
    FScreenH = M.second;
    return "resize";
  }

  // The top form's window, by its name, among the program's top-level
  // windows, looked up each time.
  Window WindowOf(const std::string& AName) {
    Window LRoot, LParent, *LChildren = nullptr;
    unsigned LCount = 0;
    Window LFound = 0;
    if (XQueryTree(FXDisplay, DefaultRootWindow(FXDisplay), &LRoot, &LParent, &LChildren, &LCount)) {
      for (unsigned I = 0; I < LCount && !LFound; ++I) {
        char* LName = nullptr;
        if (XFetchName(FXDisplay, LChildren[I], &LName) && LName) {
          if (AName == LName) LFound = LChildren[I];
          XFree(LName);
        }
      }
      XFree(LChildren);
    }
    return LFound;
  }

  // What a window manager sends when its close button is pressed.
  const char* WindowClose() {
    if (!FX11) return Key();
    const Window W = WindowOf(Top());
    if (!W) return Key();
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = W;
    E.xclient.message_type = XInternAtom(FXDisplay, "WM_PROTOCOLS", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = long(XInternAtom(FXDisplay, "WM_DELETE_WINDOW", False));
    E.xclient.data.l[1] = CurrentTime;
    XSendEvent(FXDisplay, W, False, NoEventMask, &E);
    XSync(FXDisplay, False);
    return "window close";
  }

  // A short-lived reader of the clipboard or the primary selection, killed
  // before it is done now and then.
  const char* ReadSelection() {
    const bool LPrimary = Pick(0, 2) == 0;
    std::vector<std::string> L;
    if (FX11) L = {"xclip", "-o", "-selection", LPrimary ? "primary" : "clipboard", "-t", "UTF8_STRING"};
    else L = {"wl-paste", "--no-newline"};
    if (!FX11 && LPrimary) L.push_back("--primary");
    ++FReaders;
    const bool LEarly = Pick(0, 2) == 0 && FOptions.EarlyReaders;
    const int LCode = Run(L, LEarly ? Pick(0, 15) : 5000);
    if (LCode == -1) ++(LEarly ? FReadersKilled : FReadersHung);
    if (LCode == 0) ++FReadersServed;
    return "selection reader";
  }

  const char* Open() {
    if (Top() != "GridForm") return Back();
    TPoint2 P;
    if (!CentreOf(std::string("GridForm.") + CatalogueTiles[std::size_t(Pick(0, 9))].Image, P)) return Key();
    Tap(P);
    return "open";
  }

  const char* Back() {
    if (Top() != "DetailForm") return Key();
    TPoint2 P;
    if (!CentreOf(Pick(0, 3) ? "DetailForm.Image1" : "DetailForm.CloseButton", P)) return Key();
    Tap(P);
    return "back";
  }

  const char* Close() {
    if (Top() != "GridForm") return Back();
    if (Get("ctl.GridForm.AppBar").rfind("1 ", 0) != 0) {
      FXdo.Send("key --delay 0 Escape");
      Mark();
    }
    TPoint2 P;
    if (!CentreOf("GridForm.Image11", P)) return Key();
    Tap(P);
    return "close";
  }

  TOptions FOptions;
  std::mt19937_64 FRandom;
  bool FX11 = true;
  Display* FXDisplay = nullptr;
  TXdotool FXdo;
  std::unique_ptr<TProgram> FProgram;
  std::map<std::string, std::string> FState;
  std::deque<std::string> FRecent;
  std::set<std::string> FKeys;
  std::vector<std::string> FCopyLines;
  std::vector<std::uint64_t> FCopyHashes;
  std::vector<std::pair<int, int>> FModes;
  int FScreenW = 0, FScreenH = 0;
  int FMarks = 0;
  bool FSettling = false;
  const char* FKind = "start";
  int FShowings = 0, FTotalShowings = 0, FRestarts = 0, FReaders = 0, FReadersKilled = 0, FReadersHung = 0, FReadersServed = 0;
  long long FReports = 0;
  double FProgramCpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  TRealStorm::TOptions LOptions;
  LOptions.Seed = std::random_device()();
  long long LEvents = 10000;
  bool LSession = false;
  for (int I = 1; I + 1 < argc; I += 2) {
    const std::string A = argv[I], V = argv[I + 1];
    if (A == "--events") LEvents = std::atoll(V.c_str());
    else if (A == "--seed") LOptions.Seed = std::strtoull(V.c_str(), nullptr, 10);
    else if (A == "--program") LOptions.Program = V;
    else if (A == "--system") LOptions.System = V;
    else if (A == "--width") LOptions.Width = std::atoi(V.c_str());
    else if (A == "--height") LOptions.Height = std::atoi(V.c_str());
    else if (A == "--log") LOptions.Log = V;
    else if (A == "--slow") LOptions.Slow = std::max(1, std::atoi(V.c_str()));
    else if (A == "--session") LSession = V == "1";
    else if (A == "--early-readers") LOptions.EarlyReaders = V != "0";
    else {
      std::cerr << "usage: real_storm --program PATH --system x11|wayland --width W --height H [--events N] "
                   "[--seed S] [--log FILE] [--slow K] [--session 1] [--early-readers 0]\n";
      return 2;
    }
  }
  if (!LSession)
    std::cout << "real storm (" << LOptions.System << "): seed " << LOptions.Seed << ", " << LEvents << " events"
              << std::endl;
  long long LEvent = 0;
  const char* LKind = "start";
  std::unique_ptr<TRealStorm> LStorm;
  const auto LStart = TClock::now();
  std::map<std::string, std::pair<long long, double>> LByKind;  // count, wall seconds
  try {
    LStorm = std::make_unique<TRealStorm>(LOptions);
    if (LSession) {
      const int LCode = LStorm->Session();
      std::cout << "session (" << LOptions.System << "): " << CatalogueTiles.size() << " showings, closed; exit code "
                << LCode << std::endl;
      return LCode;
    }
    for (LEvent = 1; LEvent <= LEvents; ++LEvent) {
      const auto LBefore = TClock::now();
      LKind = LStorm->Step();
      auto& LTally = LByKind[LKind];
      ++LTally.first;
      LTally.second += std::chrono::duration<double>(TClock::now() - LBefore).count();
      if (LEvents >= 100000 && LEvent % (LEvents / 10) == 0)
        std::cout << "real storm: " << LEvent << " events, "
                  << long(LEvent / std::chrono::duration<double>(TClock::now() - LStart).count()) << "/s" << std::endl;
    }
    const double LSeconds = std::chrono::duration<double>(TClock::now() - LStart).count();
    const double LCpu = LStorm->ProgramCpu();
    std::cout << "real storm (" << LOptions.System << "): " << LEvents << " events in " << LSeconds << " s, "
              << long(LEvents / LSeconds) << " events/s; the program used " << LCpu << " s of processor time ("
              << long(LEvents / std::max(LCpu, 1e-3)) << " events per processor second); " << LStorm->Reports()
              << " reports checked, " << LStorm->Showings() << " showings, " << LStorm->Restarts() << " restarts, "
              << LStorm->Readers() << " selection readers (" << LStorm->ReadersServed() << " served, " << LStorm->ReadersKilled() << " killed early, " << LStorm->ReadersHung() << " unanswered in 5 s)"
              << std::endl;
    for (const auto& [LName, LTally] : LByKind)
      std::cout << "  " << LName << ": " << LTally.first << " events, " << LTally.second * 1000 / double(LTally.first)
                << " ms each" << std::endl;
  } catch (const TStormFailure& F) {
    if (LSession)
      std::cerr << "session (" << LOptions.System << "): " << F.What << std::endl;
    else
      std::cerr << "real storm (" << LOptions.System << "): seed " << LOptions.Seed << ", event " << LEvent << " ("
                << (LStorm ? LStorm->Kind() : LKind) << "): " << F.What << std::endl;
    if (LStorm) std::cerr << "the program's last reports:\n" << LStorm->LastReports();
    return 1;
  }
  return 0;
}
