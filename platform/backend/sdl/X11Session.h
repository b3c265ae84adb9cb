#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"
// After the platform's headers: its macros clash with their names.
#include <X11/Xlib.h>

class TX11Selection;

// The X11 connection SDL opened, as our windows see it: the atoms we use,
// whether a window manager runs, the time of the last input, the usable area
// it publishes, the stacking order and the clipboard.
class TX11Session {
public:
  enum TAtom {
    aNetWmState, aMaxVert, aMaxHorz, aSkipTaskbar, aSkipPager, aWorkArea, aCurrentDesktop, aClientListStacking,
    aSupportingWmCheck, aFullscreen, aFrameExtents, aSupported, aAtomCount
  };
  // What a root window event changed.
  struct TRootChange {
    bool WorkArea = false, Stacking = false;
  };

  explicit TX11Session(Display* ADisplay);
  ~TX11Session();
  TX11Session(const TX11Session&) = delete;
  TX11Session& operator=(const TX11Session&) = delete;

  Display* Dpy() const { return FDpy; }
  Window Root() const { return FRoot; }
  Atom Atoms(TAtom A) const { return FAtoms[A]; }
  int InputOpcode() const { return FInputOpcode; }

  // A manager killed outright leaves its property on the root: its window
  // must still be there and name itself.
  bool HasWindowManager();
  // The window manager publishes no work area: the main window's frame is the usable area.
  bool NoWorkArea() const { return FNoWorkArea; }
  // No shared memory with the server: SDL's surfaces.
  bool NoFrames() const { return FNoFrames; }
  void SetNoFrames(bool ANoFrames) { FNoFrames = ANoFrames; }

  // The root's current size; false where the server does not say.
  bool ScreenBounds(TRect& ABounds);
  // AScreen less the panels of the window manager's work area, where a live
  // one publishes it; sets NoWorkArea.
  TRect UsableArea(const TRect& AScreen);
  // Our and others' top-level windows, bottom to top.
  std::vector<unsigned long> StackingOrder();
  // Whether the window manager says it draws a frame around the window.
  bool Framed(Window AWindow);
  // Whether the window manager says it maximises windows (_NET_SUPPORTED).
  bool ManagerMaximises();
  // Where a window manager that maximises keeps a window it placed short of
  // the usable area (the published work area, else the screen): it frames
  // it without saying so (sway's Xwayland). False while the published work
  // area lies outside the screen: a change of either is under way.
  bool ShortOfUsableArea(Window AWindow);
  // Asks the window manager to add a mapped window's state (or remove it).
  void RequestState(Window AWindow, Atom AState, bool AAdd);

  // The time of the last press or release seen, 0 before any.
  Time LastInputTime() const { return FLastInputTime; }
  void SetLastInputTime(Time ATime) { FLastInputTime = ATime; }
  // Sees every X event first: input times and the selection's requests;
  // true when the selection took it.
  bool Filter(const XEvent& AEvent, std::uint64_t ANowMs);
  // A root window event, or the end of the window manager's window: true
  // when it was one, with what it changed.
  bool RootEvent(const XEvent& AEvent, TRootChange& AChange);

  // Made with the first copy.
  TX11Selection& Selection();
  TX11Selection* SelectionIfAny() const { return FSelection.get(); }

private:
  // The work area of the current desktop, where the window manager publishes one.
  bool PublishedWorkArea(TRect& AArea);
  std::vector<unsigned long> ReadCardinals(Window AWindow, Atom AProperty, Atom AType, long AMax);

  Display* FDpy = nullptr;
  Window FRoot = 0;
  Atom FAtoms[aAtomCount] = {};
  int FWindowManager = -1;  // -1: not yet asked
  int FMaximises = -1;      // -1: not yet asked
  bool FNoFrames = false;
  bool FNoWorkArea = false;
  int FInputOpcode = 0;     // XInput's, whose events carry input times too
  Time FLastInputTime = 0;
  std::unique_ptr<TX11Selection> FSelection;
  Window FManagerCheck = 0;  // the window manager's supporting window, watched for its end
};
