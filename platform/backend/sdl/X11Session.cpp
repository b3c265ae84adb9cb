/*
 * Reads what the window manager and the server publish on the root window, and sends the manager
 * state requests. Whether a manager runs and whether it can maximise are cached in FWindowManager
 * and FMaximises, where -1 means not known. RootEvent resets them when the root's properties
 * change or the manager's window dies, and the next question asks the server again, so the root's
 * events must reach it. Filter sees events for another purpose: it notes input times and feeds the
 * selection.
 */
#include "platform/backend/sdl/X11Session.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/backend/sdl/X11Desktop.h"
#include "platform/backend/sdl/X11ErrorTrap.h"
#include "platform/backend/sdl/X11Selection.h"

namespace {
// The order must match the enum whose values index FAtoms.
const char* const KAtomNames[TX11Session::aAtomCount] = {
    "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST_STACKING",
    "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_SUPPORTED"};
}  // namespace

TX11Session::TX11Session(Display* ADisplay) : FDpy(ADisplay), FRoot(DefaultRootWindow(ADisplay)) {
  XInternAtoms(FDpy, const_cast<char**>(KAtomNames), aAtomCount, False, FAtoms);
  int LEvent, LError;
  if (!XQueryExtension(FDpy, "XInputExtension", &FInputOpcode, &LEvent, &LError)) FInputOpcode = 0;
}

TX11Session::~TX11Session() = default;

// Up to AMax 32-bit items of a property (Xlib hands them out as longs).
std::vector<unsigned long> TX11Session::ReadCardinals(Window AWindow, Atom AProperty, Atom AType, long AMax) {
  Atom LType;
  int LFormat;
  unsigned long LCount = 0, LAfter;
  unsigned char* LData = nullptr;
  std::vector<unsigned long> L;
  if (XGetWindowProperty(FDpy, AWindow, AProperty, 0, AMax, False, AType, &LType, &LFormat, &LCount, &LAfter,
                         &LData) == Success &&
      LData) {
    // Asked for a type the property does not have, the server still reports success but returns no
    // items. A missing property, another type or another format all give an empty result.
    if (LType == AType && LFormat == 32) {
      const auto* P = reinterpret_cast<const unsigned long*>(LData);
      L.assign(P, P + LCount);
    }
    XFree(LData);
  }
  return L;
}

bool TX11Session::HasWindowManager() {
  if (FWindowManager < 0) {
    // Set first, so that any failure below is remembered as no manager until RootEvent resets it.
    FWindowManager = 0;
    FMaximises = -1;
    FManagerCheck = 0;
    std::vector<unsigned long> L = ReadCardinals(FRoot, FAtoms[aSupportingWmCheck], XA_WINDOW, 1);
    if (!L.empty() && L[0] != 0) {
      TX11ErrorTrap LTrap(FDpy);
      // Selected before the check, so that a manager dying right after it still brings a
      // DestroyNotify to RootEvent.
      XSelectInput(FDpy, L[0], StructureNotifyMask);
      const std::vector<unsigned long> LSelf = ReadCardinals(L[0], FAtoms[aSupportingWmCheck], XA_WINDOW, 1);
      // A manager that died may leave its property on the root. Only a living check window carries
      // the same property naming itself.
      if (LTrap.End() && LSelf.size() == 1 && LSelf[0] == L[0]) {
        FWindowManager = 1;
        FManagerCheck = L[0];
      }
    }
  }
  return FWindowManager > 0;
}

bool TX11Session::ScreenBounds(TRect& ABounds) {
  Window LRoot;
  int LX, LY;
  unsigned LWidth, LHeight, LBorder, LDepth;
  // Asks the server, as the size Xlib keeps from connecting may be outdated after a screen change.
  if (!XGetGeometry(FDpy, FRoot, &LRoot, &LX, &LY, &LWidth, &LHeight, &LBorder, &LDepth)) return false;
  ABounds = TRect::Bounds(0, 0, static_cast<int>(LWidth), static_cast<int>(LHeight));
  return true;
}

bool TX11Session::PublishedWorkArea(TRect& AArea) {
  std::vector<unsigned long> LDesk = ReadCardinals(FRoot, FAtoms[aCurrentDesktop], XA_CARDINAL, 1);
  const std::size_t LIndex = LDesk.empty() ? 0 : LDesk[0];
  std::vector<unsigned long> L = ReadCardinals(FRoot, FAtoms[aWorkArea], XA_CARDINAL, static_cast<long>(4 * (LIndex + 1)));
  // The property holds four numbers for each desktop: desktop 2 needs 12 items and starts at item
  // 8. A shorter list counts as none published.
  if (L.size() < 4 * (LIndex + 1)) return false;
  const unsigned long* P = &L[4 * LIndex];
  AArea = TRect::Bounds(static_cast<int>(P[0]), static_cast<int>(P[1]), static_cast<int>(P[2]), static_cast<int>(P[3]));
  return true;
}

TRect TX11Session::UsableArea(const TRect& AScreen) {
  TRect LArea = AScreen, LPublished;
  // The window manager's work area leaves out its panels; a dead one's is stale.
  const bool LHas = PublishedWorkArea(LPublished);
  if (LHas && HasWindowManager()) {
    const TRect LUsable = LPublished.Intersect(LArea);
    // A published area wholly off the screen is ignored and the full screen kept.
    if (!LUsable.IsEmpty()) LArea = LUsable;
  }
  FNoWorkArea = !LHas && HasWindowManager();
  return LArea;
}

std::vector<unsigned long> TX11Session::StackingOrder() {
  // Both lists run from bottom to top. Without a manager nothing is reparented, so the root's
  // children are the clients' windows themselves.
  if (HasWindowManager()) return ReadCardinals(FRoot, FAtoms[aClientListStacking], XA_WINDOW, 4096);
  std::vector<unsigned long> LOrder;
  Window LRoot, LParent, *LChildren = nullptr;
  unsigned LCount = 0;
  if (XQueryTree(FDpy, FRoot, &LRoot, &LParent, &LChildren, &LCount) && LChildren) {
    LOrder.assign(LChildren, LChildren + LCount);
    XFree(LChildren);
  }
  return LOrder;
}

bool TX11Session::Framed(Window AWindow) {
  const std::vector<unsigned long> L = ReadCardinals(AWindow, FAtoms[aFrameExtents], XA_CARDINAL, 4);
  // A missing property reads as empty and so counts as unframed, as do four zeros.
  return std::any_of(L.begin(), L.end(), [](unsigned long A) { return A != 0; });
}

bool TX11Session::ManagerMaximises() {
  // Has to come first: a fresh look for the manager also resets FMaximises.
  if (!HasWindowManager()) return false;
  if (FMaximises < 0) {
    const std::vector<unsigned long> L = ReadCardinals(FRoot, FAtoms[aSupported], XA_ATOM, 4096);
    auto LHas = [&](Atom A) { return std::find(L.begin(), L.end(), A) != L.end(); };
    FMaximises = LHas(FAtoms[aMaxVert]) && LHas(FAtoms[aMaxHorz]) ? 1 : 0;
  }
  return FMaximises > 0;
}

bool TX11Session::ShortOfUsableArea(Window AWindow) {
  TRect LScreen, LPublished;
  if (!ManagerMaximises() || !ScreenBounds(LScreen)) return false;
  // A work area reaching beyond the screen, say 1920 wide on a screen now 1280 wide, does not fit
  // the present size, so nothing is concluded from it.
  if (PublishedWorkArea(LPublished) && LPublished.Intersect(LScreen) != LPublished) return false;
  const TRect LArea = UsableArea(LScreen), LWindow = X11ClientBounds(FDpy, AWindow);
  // True when some part of the area stays uncovered: a window 1000 high in an area 1050 high, for
  // instance. An empty window is not judged.
  return !LWindow.IsEmpty() && LWindow.Intersect(LArea) != LArea;
}

void TX11Session::RequestState(Window AWindow, Atom AState, bool AAdd) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = AWindow;
  E.xclient.message_type = FAtoms[aNetWmState];
  E.xclient.format = 32;
  E.xclient.data.l[0] = AAdd ? 1 : 0;
  E.xclient.data.l[1] = static_cast<long>(AState);
  E.xclient.data.l[3] = 1;  // a normal application asks
  // Goes to the root with these masks because the manager listens there. It is only a request: the
  // state has not changed when this returns.
  XSendEvent(FDpy, FRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
}

bool TX11Session::Filter(const XEvent& AEvent, std::uint64_t ANowMs) {
  // Activations carry the time of the input that caused them.
  if (const Time T = X11InputTime(AEvent, FInputOpcode)) FLastInputTime = T;
  // Until Selection is first called there is nothing to serve, and the event passes on.
  return FSelection && FSelection->HandleEvent(AEvent, ANowMs);
}

bool TX11Session::RootEvent(const XEvent& E, TRootChange& AChange) {
  if (E.type == PropertyNotify && E.xproperty.window == FRoot) {
    const Atom A = E.xproperty.atom;
    if (A == FAtoms[aWorkArea] || A == FAtoms[aCurrentDesktop]) AChange.WorkArea = true;
    if (A == FAtoms[aClientListStacking]) AChange.Stacking = true;
    // Only marked here; the next HasWindowManager does the checking, round trips included.
    if (A == FAtoms[aSupportingWmCheck]) FWindowManager = -1;
    if (A == FAtoms[aSupported]) FMaximises = -1;
    return true;
  }
  if (E.type == ConfigureNotify && E.xconfigure.window == FRoot) {
    AChange.WorkArea = true;
    return true;
  }
  // FManagerCheck is 0 while no manager is known, which must not match.
  if (E.type == DestroyNotify && E.xdestroywindow.window == FManagerCheck && FManagerCheck) {
    // The window manager is gone: from now on the windows follow the screen themselves.
    FWindowManager = -1;
    AChange.WorkArea = true;
    return true;
  }
  return false;
}

TX11Selection& TX11Session::Selection() {
  // Made on first use, so a program that never offers text creates no selection window.
  if (!FSelection) FSelection = std::make_unique<TX11Selection>(FDpy);
  return *FSelection;
}
