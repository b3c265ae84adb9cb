#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Types.h"
#include "platform/input/Gestures.h"
#include "platform/input/Pan.h"
#include "platform/input/PointerTarget.h"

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
// sideways pans and glides, and a touchpad's scrolls into pans that glide
// on. Knows controls only as pointer targets.
class TPointerTracker {
public:
  // Farther than this on either axis, a mouse press is no longer still: it
  // becomes a stroke.
  static constexpr int DragThreshold = 5;
  // A finger slips more before it means to move. In layout units, so 8 px
  // at 1x and 8 x the scale in device pixels.
  static constexpr int FingerSlop = 8;

  TStrokeRecognizer Recognizer;
  TPanInertia Inertia;

  TPointerPhase Phase() const { return FPhase; }
  // The control holding the pointer from press to release.
  TPointerTarget* Capture() const { return FCapture.Get(); }
  // The control a pan or glide moves.
  TPointerTarget* PanTarget() const { return FPanTarget.Get(); }
  TPoint PressAt() const { return FPressAt; }

  // Any press stops a glide; one on the gliding control makes no click.
  void Press(TPointerTarget* ATarget, TShiftState AShift, TPoint P, std::uint64_t ANowMs);
  // True when the move goes on to the captured control (not while panning).
  bool Move(TPoint P, std::uint64_t ANowMs);
  // AOverStart: the release is over the control the press began on.
  // ARecognize: strokes are named (touch-first mode).
  TPointerRelease Release(TMouseButton AButton, TPoint P, bool AOverStart, bool ARecognize, std::uint64_t ANowMs);
  // One frame of a glide; false once it has come to rest.
  bool Animate(std::uint64_t ANowMs);
  // The press ends with nothing made of it (form hidden); a glide goes on.
  void Cancel();
  // The window system took the touch back: no click, no gesture, no glide.
  void Abort();
  // A control left the form.
  void Forget(const TPointerTarget* AControl);

  // A touchpad's fingers move AControl's content ADelta pixels along its pan
  // (positive: its position grows). A new scroll stops a glide.
  void Scroll(TPointerTarget* AControl, double ADelta, std::uint64_t ANowMs);
  // The fingers left the touchpad: true when a glide starts.
  bool ScrollEnd(std::uint64_t ANowMs);
  // Fingers resting on the touchpad.
  void Hold();

  // The control a finger moving ADX sideways pans from AFrom: the first that
  // can move that way, passing through those that let their parents have
  // what they cannot use; nullptr when the movement is no pan.
  static TPointerTarget* PanTargetFor(TPointerTarget* AFrom, int ADX);

private:
  static TPointerTarget* PanTargetOf(TPointerTarget* AControl);
  void StopGlide();

  TPointerPhase FPhase = TPointerPhase::Idle;
  TWeakRef<TPointerTarget> FCapture;
  TWeakRef<TPointerTarget> FPanTarget;
  TPoint FPressAt;
  int FPanStart = 0;
  bool FTouch = false;
  bool FStoppedGlide = false;  // this press stopped a glide: it is no tap
  std::vector<TPoint> FStrokePoints;
  TWeakRef<TPointerTarget> FScrollTarget;  // while a touchpad scroll runs
  double FScrollCarry = 0, FScrollFinger = 0;
  std::uint64_t FLastScroll = 0;
};
