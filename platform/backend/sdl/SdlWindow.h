#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend/Backend.h"

struct SDL_Window;
class TX11Frame;

// One of the program's windows as the SDL backend's parts share it.
struct TSdlWindow {
  TSdlWindow();
  ~TSdlWindow();
  TSdlWindow(TSdlWindow&&) noexcept;
  TSdlWindow& operator=(TSdlWindow&&) noexcept;

  SDL_Window* Handle = nullptr;
  TWindowParams Params;
  int Width = 0, Height = 0;  // the size last reported upwards
  // Painted here and converted on present when the window's surface is
  // not 32-bit XRGB or must be locked; empty otherwise.
  std::vector<std::uint32_t> Shadow;
  int ShadowWidth = 0, ShadowHeight = 0;
  // On X11, the pixels shared with the server; SDL's surface is not used then.
  std::unique_ptr<TX11Frame> Frame;
  unsigned long XWindow = 0;   // 0: not on X11
  bool Shown = false;          // asked to be visible
  bool MapPending = false;     // shown, waiting for its first frame to map with
  bool BackgroundSet = false;  // mapped with a frame as its background
  bool BackgroundLive = false; // that background is the frame's own memory: exposures show the current pixels
  bool Gone = false;           // destroyed from outside
  bool RaisePending = false;   // raised before it was mapped
  bool FocusPending = false;   // raised, to take the keyboard once viewable
  bool PlacePending = false;   // mapped under a window manager, not yet seen placed
  bool Placed = false;         // configured by the window manager since its map and the last change of the screen
  bool BelowOwner = false;     // shown, and the window manager lists it below its owner
  bool IconsSet = false;       // carries the icon's images (_NET_WM_ICON)
  bool RenewPending = false;   // hidden: its X window to be destroyed and made anew before the next wait
  // A window that covers its owner whole paints into the owner's frame,
  // which the owner gets back, to paint anew, when the window hides.
  TWindowId Lender = 0;        // whose frame this is
  bool Lent = false;           // this window's frame is with a window above it
  bool BackgroundDue = false;  // got its frame back: its next present makes it the background again
  // Maximised under a window manager that framed it anyway: fullscreen is
  // its one frameless state, and an owned window shown over it takes that
  // state in its place while shown.
  bool Fullscreen = false;
  bool FullscreenAboveOwner = false;
};
