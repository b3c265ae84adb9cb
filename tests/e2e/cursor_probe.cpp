// Prints the size and a hash of the pointer's current cursor image, so that a
// test can tell the cursor over a window from the one over the bare root.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "cursor_probe: cannot open the display\n");
    return 2;
  }
  XFixesCursorImage* C = XFixesGetCursorImage(D);
  if (!C) {
    std::fprintf(stderr, "cursor_probe: no cursor image\n");
    return 2;
  }
  std::uint64_t LHash = 1469598103934665603ull;
  for (int I = 0; I < C->width * C->height; ++I) LHash = (LHash ^ static_cast<std::uint32_t>(C->pixels[I])) * 1099511628211ull;
  std::printf("%dx%d %016llx\n", C->width, C->height, static_cast<unsigned long long>(LHash));
  XFree(C);
  XCloseDisplay(D);
  return 0;
}
