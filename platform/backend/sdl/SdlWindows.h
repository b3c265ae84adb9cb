#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/sdl/SdlWindow.h"

struct SDL_Cursor;
struct _XDisplay;
class TX11Session;

// The program's SDL windows and what they ask of the window manager on
// X11: mapped with their first frame, maximised ones fitted to the usable
// area, raised with the input's time, and owned windows kept in front of
// their owners.
class TSdlWindows {
public:
  TSdlWindows();
  ~TSdlWindows();
  TSdlWindows(const TSdlWindows&) = delete;
  TSdlWindows& operator=(const TSdlWindows&) = delete;

  // Events that come of the window manager's or the desktop's doing.
  std::function<void(TBackendEvent)> OnEvent;

  // Set once the first window is on X11.
  TX11Session* X11() const { return FX.get(); }
  TSdlWindow* Find(TWindowId AWindow);
  TWindowId IdOfSdl(std::uint32_t ASdlId) const;
  // The window of this X window, not destroyed from outside; 0: none.
  TWindowId IdOfX(unsigned long AXWindow) const;
  // The only window there is; nullptr when there are none or several.
  TSdlWindow* Single();
  TRect WorkArea();

  TWindowId Create(const TWindowParams& AParams);
  void Destroy(TWindowId AWindow);
  void SetVisible(TWindowId AWindow, bool AVisible, std::uint64_t ANowMs);
  void Raise(TWindowId AWindow);
  void SetBounds(TWindowId AWindow, const TRect& ABounds);
  void SetCaption(TWindowId AWindow, const std::string& ACaption);
  void SetIcon(TWindowId AWindow, const TPixelView& APixels);
  // False where the window system takes one size only.
  bool SetIcons(TWindowId AWindow, const std::vector<TPixelView>& AImages);

  // Shows a window waiting for its first frame, with AFrame as its first
  // picture where one is given.
  void Map(TSdlWindow& AWindow, const TPixelView* AFrame);
  // Before waiting: a shown window whose first frame did not come is mapped without it.
  void MapPendingWindows();
  // Before waiting: the X window of an owned window hidden since is destroyed and made anew, hidden.
  void RenewHiddenWindows();

  // A window about to map with its first frame takes its owner's, when it
  // covers that owner whole and the frame has this size; false: it does not.
  bool BorrowFrame(TSdlWindow& AWindow, int AWidth, int AHeight);

  // What the events tell. False: the server has filled the exposure itself from the frame.
  bool Exposed(TWindowId AWindow, std::uint64_t ATimeMs);
  // The screen or the work area changed: no window is placed for it yet.
  void WorkAreaChanged();
  void StackingChanged() { FStackingChanged = true; }
  // A ConfigureNotify of a window other than the root.
  void XConfigured(unsigned long AXWindow);
  void XDestroyed(unsigned long AXWindow, std::uint64_t ATimeMs);
  // Pointer input the X server gave AWindow that belongs to a window it owns
  // (RaiseOwnedWindowsBelowTheirOwners): that window and its coordinates.
  void RetargetPointer(TWindowId& AWindow, int& AX, int& AY);
  // A window of no owner was destroyed from outside.
  bool MainWindowLost() const { return FMainWindowLost; }
  // Acts on what changed since the last wait.
  void HandleDesktopChanges(std::uint64_t ATimeMs);

  void CloseAll();
  void ReleaseX11();

private:
  void CreateHandle(TSdlWindow& AWindow);
  void MakeArrow();
  void DestroyHandle(TSdlWindow& AWindow);
  void SetUpX11(TSdlWindow& AWindow);
  void SetMapState(TSdlWindow& AWindow, const TPixelView* AFrame);
  void Raise(TSdlWindow& AWindow);
  void FocusWhenViewable(TSdlWindow& AWindow);
  void PutIcons(_XDisplay* ADisplay, unsigned long AXWindow);
  std::uint64_t InputTime();
  void FitToWorkArea(TWindowId AId, TSdlWindow& AWindow, const TRect& AArea, std::uint64_t ATimeMs);
  void RaiseOwnedWindowsBelowTheirOwners();
  // A maximised main window that the window manager framed asks to be fullscreen.
  void FullscreenFramedWindows();
  void Push(TEventKind AKind, TWindowId AWindow, std::uint64_t ATimeMs);
  void ReturnFrame(TSdlWindow& AWindow, std::uint64_t ATimeMs);

  std::map<TWindowId, TSdlWindow> FWindows;
  std::unique_ptr<TX11Session> FX;
  bool FWorkAreaChanged = false, FStackingChanged = false;
  TRect FWorkArea;
  bool FWorkAreaKnown = false;
  bool FMainWindowLost = false;
  bool FFramesChanged = false;
  std::vector<unsigned long> FActedOnOrder;  // the stacking order owned windows were last raised for
  SDL_Cursor* FArrow = nullptr;
  // _NET_WM_ICON's data, made once for the images it was made from: every window carries the same icon.
  std::vector<TPixelView> FIconImages;
  std::vector<unsigned long> FIconData;
};
