#pragma once
#include "platform/backend/Backend.h"

union SDL_Event;
class TSdlWindows;

// SDL's events and the raw X11 ones it passes on, as the backend's events
// for our windows; what they tell of the desktop (work area, stacking,
// windows destroyed from outside) goes to the windows.
class TSdlEvents {
public:
  explicit TSdlEvents(TSdlWindows& AWindows) : FWindows(AWindows) {}

  // On X11: raw events reach us, and only those looked at are queued.
  void FilterX11();
  void StopFilter();
  // False when the SDL event is not one of ours.
  bool Translate(const SDL_Event& ASource, TBackendEvent& AEvent);

private:
  void TranslateX11(const void* AXEvent, std::uint64_t ATimeMs);
  // An X key press SDL passes over (its keycode has no scancode of SDL's) as
  // our key event (X11Keys.cpp); false when SDL reports the key itself.
  bool TranslateMissedKey(const void* AXEvent, TBackendEvent& AEvent) const;

  TSdlWindows& FWindows;
};
