#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"
#include "platform/controls/WinControl.h"
#include "platform/input/Gestures.h"
#include "platform/input/Pan.h"

// Where a press is in its life. Tap is never held: it is what a release
// reports when the press makes a click.
enum class TPointerPhase { Idle, Pressed, Tap, Stroke, Pan, Glide };

// What a release made of a press.
struct TPointerRelease {
  TPointerPhase Phase = TPointerPhase::Idle;  // Idle: nothing; Tap: a click; Stroke: a gesture; Pan; Glide
  int GestureID = sgiNoGesture;
  TPoint Location;  // where the press began
};

// The one pointer: turns presses, moves and releases (mouse or primary
// finger, in form coordinates) into clicks, strokes for the recogniser,
// sideways pans and glides. Knows controls only through TControl.
class TPointerTracker {
public:
  // Farther than this on either axis, a press is no longer still: it becomes
  // a stroke, or a pan for a finger moving mostly sideways.
  static constexpr int DragThreshold = 5;

  TStrokeRecognizer Recognizer;
  TPanInertia Inertia;

  TPointerPhase Phase() const { return FPhase; }
  // The control holding the pointer from press to release.
  TControl* Capture() const { return FCapture.Get(); }
  // The control a pan or glide moves.
  TControl* PanTarget() const { return FPanTarget.Get(); }
  TPoint PressAt() const { return FPressAt; }

  void Press(TControl* ATarget, TShiftState AShift, TPoint P, std::uint64_t ANowMs);
  // True when the move goes on to the captured control (not while panning).
  bool Move(TPoint P, std::uint64_t ANowMs);
  // AOverStart: the release is over the control the press began on.
  // ARecognize: strokes are named (touch-first mode).
  TPointerRelease Release(TMouseButton AButton, TPoint P, bool AOverStart, bool ARecognize, std::uint64_t ANowMs);
  // One frame of a glide; false once it has come to rest.
  bool Animate(std::uint64_t ANowMs);
  // The press ends with nothing made of it (form hidden); a glide goes on.
  void Cancel();
  // A control left the form.
  void Forget(const TControl* AControl);

private:
  static TControl* PanTargetOf(TControl* AControl);

  TPointerPhase FPhase = TPointerPhase::Idle;
  TWeakRef<TControl> FCapture;
  TWeakRef<TControl> FPanTarget;
  TPoint FPressAt;
  int FPanStart = 0;
  std::vector<TPoint> FStrokePoints;
};
