// Start-up to the first frame as the X server sees it, for any program:
//   startup_harness [--then-click X,Y X,Y,RRGGBB] X,Y,RRGGBB PROGRAM [ARGS...]
// Starts PROGRAM and watches the pixel at X,Y of the root window until it
// has the colour RRGGBB; then reads the program's CPU time, page faults and
// peak memory from /proc and ends it. With --then-click it first clicks at
// the given point (XTest) and waits for the second pixel, and reports the time
// from the button's release, as the server has taken it, to that pixel, and
// the memory then and 500 ms later. Prints one line of key=value pairs;
// bench/startup.sh runs it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TPixelWatch {
  int X = 0, Y = 0;
  unsigned long Rgb = 0;
};

bool ParseWatch(const char* A, TPixelWatch& W) { return std::sscanf(A, "%d,%d,%lx", &W.X, &W.Y, &W.Rgb) == 3; }

struct TProcessFigures {
  double CpuMs = 0;
  long Faults = 0;
  long PeakKb = 0, RssKb = 0;
};

// CPU time of every thread (schedstat: nanoseconds on a CPU), faults of the process, memory.
TProcessFigures Read(pid_t APid) {
  TProcessFigures F;
  const std::string LBase = "/proc/" + std::to_string(APid);
  if (DIR* D = opendir((LBase + "/task").c_str())) {
    while (dirent* E = readdir(D)) {
      if (E->d_name[0] == '.') continue;
      std::ifstream S(LBase + "/task/" + E->d_name + "/schedstat");
      double LNs = 0;
      if (S >> LNs) F.CpuMs += LNs / 1e6;
    }
    closedir(D);
  }
  std::ifstream LStat(LBase + "/stat");
  std::string LLine;
  std::getline(LStat, LLine);
  // Fields after the command's closing parenthesis: state is field 3.
  std::istringstream LFields(LLine.substr(LLine.rfind(')') + 2));
  std::vector<std::string> L;
  for (std::string T; LFields >> T;) L.push_back(T);
  if (L.size() > 10) F.Faults = std::stol(L[7]) + std::stol(L[9]);  // minflt, majflt
  std::ifstream LStatus(LBase + "/status");
  while (std::getline(LStatus, LLine)) {
    if (LLine.rfind("VmHWM:", 0) == 0) F.PeakKb = std::stol(LLine.substr(6));
    if (LLine.rfind("VmRSS:", 0) == 0) F.RssKb = std::stol(LLine.substr(6));
  }
  return F;
}

unsigned long PixelAt(Display* ADisplay, int X, int Y) {
  XImage* I = XGetImage(ADisplay, DefaultRootWindow(ADisplay), X, Y, 1, 1, AllPlanes, ZPixmap);
  if (!I) return ~0ul;
  unsigned long P = XGetPixel(I, 0, 0) & 0xFFFFFF;
  XDestroyImage(I);
  return P;
}

// Polls until the pixel shows; false when the program ends first or the
// time (ms, 0: none) runs out.
bool WaitForPixel(Display* ADisplay, const TPixelWatch& W, pid_t APid, int ATimeoutMs = 0) {
  const auto LEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    if (PixelAt(ADisplay, W.X, W.Y) == W.Rgb) return true;
    int LStatus;
    if (waitpid(APid, &LStatus, WNOHANG) == APid) return false;
    if (ATimeoutMs > 0 && std::chrono::steady_clock::now() > LEnd) return false;
    usleep(1000);  // often enough, yet leaving the X server and the program the CPU
  }
}

}  // namespace

int main(int argc, char** argv) {
  int A = 1;
  bool LClick = false;
  int LClickX = 0, LClickY = 0;
  TPixelWatch LFirst, LSecond;
  if (A + 2 < argc && std::strcmp(argv[A], "--then-click") == 0) {
    LClick = std::sscanf(argv[A + 1], "%d,%d", &LClickX, &LClickY) == 2 && ParseWatch(argv[A + 2], LSecond);
    if (!LClick) {
      std::fprintf(stderr, "startup_harness: bad --then-click arguments\n");
      return 2;
    }
    A += 3;
  }
  if (A + 1 >= argc || !ParseWatch(argv[A], LFirst)) {
    std::fprintf(stderr, "usage: startup_harness [--then-click X,Y X,Y,RRGGBB] X,Y,RRGGBB PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* LDisplay = XOpenDisplay(nullptr);
  if (!LDisplay) {
    std::fprintf(stderr, "startup_harness: cannot open the display\n");
    return 1;
  }
  if (PixelAt(LDisplay, LFirst.X, LFirst.Y) == LFirst.Rgb) {
    std::fprintf(stderr, "startup_harness: the pixel shows before the program starts\n");
    return 1;
  }
  const auto LStart = std::chrono::steady_clock::now();
  const pid_t LPid = fork();
  if (LPid == 0) {
    execv(argv[A + 1], argv + A + 1);
    std::perror("startup_harness: exec");
    _exit(127);
  }
  const bool LSeen = WaitForPixel(LDisplay, LFirst, LPid);
  const double LWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LStart).count();
  const TProcessFigures LAtFirst = LSeen ? Read(LPid) : TProcessFigures{};
  TProcessFigures LAtSecond, LSettled;
  bool LSecondSeen = false;
  double LTapMs = 0;
  if (LSeen && LClick) {
    XTestFakeMotionEvent(LDisplay, -1, LClickX, LClickY, CurrentTime);
    XSync(LDisplay, False);
    // A click that comes before the program reads its input may be lost: tap again.
    for (int LTry = 0; LTry < 5 && !LSecondSeen; ++LTry) {
      XTestFakeButtonEvent(LDisplay, 1, True, CurrentTime);
      XTestFakeButtonEvent(LDisplay, 1, False, CurrentTime);
      XSync(LDisplay, False);  // the server has taken the release
      const auto LReleased = std::chrono::steady_clock::now();
      LSecondSeen = WaitForPixel(LDisplay, LSecond, LPid, 3000);
      LTapMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LReleased).count();
    }
    if (LSecondSeen) {
      LAtSecond = Read(LPid);
      usleep(500000);  // what the showing keeps once it has settled
      LSettled = Read(LPid);
    }
  }
  kill(LPid, SIGKILL);
  waitpid(LPid, nullptr, 0);
  XCloseDisplay(LDisplay);
  if (!LSeen || (LClick && !LSecondSeen)) {
    std::fprintf(stderr, "startup_harness: %s ended before its pixel showed\n", argv[A + 1]);
    return 1;
  }
  std::printf("wall_ms=%.2f cpu_ms=%.2f faults=%ld peak_kb=%ld rss_kb=%ld", LWallMs, LAtFirst.CpuMs, LAtFirst.Faults,
              LAtFirst.PeakKb, LAtFirst.RssKb);
  if (LClick)
    std::printf(" tap_ms=%.2f then_cpu_ms=%.2f then_rss_kb=%ld then_peak_kb=%ld", LTapMs, LAtSecond.CpuMs,
                LSettled.RssKb, LSettled.PeakKb);
  std::printf("\n");
  return 0;
}
