/*
 * Open traps form a stack linked through FOuter, and an error is charged to the innermost trap on
 * its display whose first serial is not past the failed request's.
 */
#include "platform/backend/sdl/X11ErrorTrap.h"

TX11ErrorTrap::TX11ErrorTrap(Display* ADisplay) : FDisplay(ADisplay) {
  XSync(FDisplay, False);
  FFirst = NextRequest(FDisplay);
  FOuter = GTop;
  GTop = this;
  FPrevious = XSetErrorHandler(OnError);
}

bool TX11ErrorTrap::End() {
  if (FEnded) return !FFailed;
  XSync(FDisplay, False);
  XSetErrorHandler(FPrevious);
  GTop = FOuter;
  FEnded = true;
  return !FFailed;
}

int TX11ErrorTrap::OnError(Display* ADisplay, XErrorEvent* AError) {
  TX11ErrorTrap* LOutermost = nullptr;
  for (TX11ErrorTrap* L = GTop; L; L = L->FOuter) {
    if (L->FDisplay == ADisplay && AError->serial >= L->FFirst) {
      L->FFailed = true;
      return 0;
    }
    LOutermost = L;
  }
  // Only the outermost FPrevious predates the traps; an inner one is OnError again.
  return LOutermost && LOutermost->FPrevious ? LOutermost->FPrevious(ADisplay, AError) : 0;
}
