// Reads what an X server shows, straight from the server, for the real-window
// tests: a screenshot a poll cost more processor time than the program they
// test.
//   x_pixels [-display D] points X,Y...        "R,G,B" a line for each point
//   x_pixels [-display D] region X Y W H       "MIN MAX HASH" over all channels
//   x_pixels [-display D] frame R,G,B          "W H X Y" of the box around that colour
// Exits 1 when the server or the rectangle cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct TRgb {
  unsigned R, G, B;
};

int Shift(unsigned long AMask) {
  int LShift = 0;
  while (AMask && !(AMask & 1)) {
    AMask >>= 1;
    ++LShift;
  }
  return LShift;
}

unsigned Channel(unsigned long APixel, unsigned long AMask) {
  const unsigned long LMax = AMask >> Shift(AMask);
  return LMax ? static_cast<unsigned>(((APixel & AMask) >> Shift(AMask)) * 255 / LMax) : 0;
}

// The image's pixels as RGB, by its masks where the visual has them, else
// through the screen's colour map (pseudo-colour).
class TScreenImage {
 public:
  TScreenImage(Display *ADisplay, int AX, int AY, unsigned AW, unsigned AH) : FDisplay(ADisplay) {
    FImage = XGetImage(ADisplay, DefaultRootWindow(ADisplay), AX, AY, AW, AH, AllPlanes, ZPixmap);
  }
  ~TScreenImage() {
    if (FImage) XDestroyImage(FImage);
  }
  bool Valid() const { return FImage != nullptr; }
  TRgb At(int AX, int AY) {
    const unsigned long LPixel = XGetPixel(FImage, AX, AY);
    if (FImage->red_mask && FImage->green_mask && FImage->blue_mask)
      return {Channel(LPixel, FImage->red_mask), Channel(LPixel, FImage->green_mask), Channel(LPixel, FImage->blue_mask)};
    auto LFound = FColours.find(LPixel);
    if (LFound != FColours.end()) return LFound->second;
    XColor LColour{};
    LColour.pixel = LPixel;
    XQueryColor(FDisplay, DefaultColormap(FDisplay, DefaultScreen(FDisplay)), &LColour);
    const TRgb LRgb{LColour.red / 257u, LColour.green / 257u, LColour.blue / 257u};
    FColours[LPixel] = LRgb;
    return LRgb;
  }

 private:
  Display *FDisplay;
  XImage *FImage = nullptr;
  std::map<unsigned long, TRgb> FColours;
};

bool ParsePair(const char *AText, int &AFirst, int &ASecond) {
  return std::sscanf(AText, "%d,%d", &AFirst, &ASecond) == 2;
}

int Usage() {
  std::fprintf(stderr, "usage: x_pixels [-display D] points X,Y... | region X Y W H | frame R,G,B\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *LDisplayName = nullptr;
  int LArg = 1;
  if (argc > 2 && std::strcmp(argv[1], "-display") == 0) {
    LDisplayName = argv[2];
    LArg = 3;
  }
  if (LArg >= argc) return Usage();
  const std::string LMode = argv[LArg++];
  Display *LDisplay = XOpenDisplay(LDisplayName);
  if (!LDisplay) {
    std::fprintf(stderr, "x_pixels: cannot open display %s\n", XDisplayName(LDisplayName));
    return 1;
  }
  XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  const int LScreenW = DisplayWidth(LDisplay, DefaultScreen(LDisplay));
  const int LScreenH = DisplayHeight(LDisplay, DefaultScreen(LDisplay));
  int LCode = 0;
  if (LMode == "points") {
    std::string LOut;
    for (; LArg < argc; ++LArg) {
      int LX, LY;
      if (!ParsePair(argv[LArg], LX, LY)) return Usage();
      if (LX < 0 || LY < 0 || LX >= LScreenW || LY >= LScreenH) {
        LCode = 1;
        continue;
      }
      TScreenImage LImage(LDisplay, LX, LY, 1, 1);
      if (!LImage.Valid()) {
        LCode = 1;
        continue;
      }
      const TRgb L = LImage.At(0, 0);
      LOut += std::to_string(L.R) + "," + std::to_string(L.G) + "," + std::to_string(L.B) + "\n";
    }
    std::fputs(LOut.c_str(), stdout);
  } else if (LMode == "region" && argc - LArg == 4) {
    const int LX = std::atoi(argv[LArg]), LY = std::atoi(argv[LArg + 1]);
    const int LW = std::atoi(argv[LArg + 2]), LH = std::atoi(argv[LArg + 3]);
    TScreenImage LImage(LDisplay, LX, LY, static_cast<unsigned>(LW), static_cast<unsigned>(LH));
    if (LW <= 0 || LH <= 0 || !LImage.Valid()) {
      LCode = 1;
    } else {
      unsigned LMin = 255, LMax = 0;
      std::uint64_t LHash = 1469598103934665603ull;  // FNV-1a
      for (int Y = 0; Y < LH; ++Y)
        for (int X = 0; X < LW; ++X) {
          const TRgb L = LImage.At(X, Y);
          for (unsigned C : {L.R, L.G, L.B}) {
            if (C < LMin) LMin = C;
            if (C > LMax) LMax = C;
            LHash = (LHash ^ C) * 1099511628211ull;
          }
        }
      std::printf("%u %u %016llx\n", LMin, LMax, static_cast<unsigned long long>(LHash));
    }
  } else if (LMode == "frame" && argc - LArg == 1) {
    unsigned LR, LG, LB;
    if (std::sscanf(argv[LArg], "%u,%u,%u", &LR, &LG, &LB) != 3) return Usage();
    TScreenImage LImage(LDisplay, 0, 0, static_cast<unsigned>(LScreenW), static_cast<unsigned>(LScreenH));
    if (!LImage.Valid()) {
      LCode = 1;
    } else {
      int LLeft = LScreenW, LTop = LScreenH, LRight = -1, LBottom = -1;
      for (int Y = 0; Y < LScreenH; ++Y)
        for (int X = 0; X < LScreenW; ++X) {
          const TRgb L = LImage.At(X, Y);
          if (L.R != LR || L.G != LG || L.B != LB) continue;
          if (X < LLeft) LLeft = X;
          if (X > LRight) LRight = X;
          if (Y < LTop) LTop = Y;
          if (Y > LBottom) LBottom = Y;
        }
      if (LRight >= 0) std::printf("%d %d %d %d\n", LRight - LLeft + 1, LBottom - LTop + 1, LLeft, LTop);
    }
  } else {
    LCode = Usage();
  }
  XCloseDisplay(LDisplay);
  return LCode;
}
