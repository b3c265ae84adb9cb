/*
 * Follows one pointer from press to release and turns it into a tap, a pan, a stroke or a glide.
 * Press starts the Pressed phase, Move changes it to Pan or Stroke once the pointer has gone far
 * enough, and Release reports the outcome. Scroll and ScrollEnd feed the same Inertia from scroll
 * events, and Animate runs the glide that either route starts. Targets are fetched again through
 * their handles in each call, because one may have gone in between.
 */
#include "platform/input/PointerTracker.h"

#include <cmath>
#include <cstdlib>

// The nearest target that allows sideways panning, starting with AControl itself and going up
// through its parents.
TPointerTarget* TPointerTracker::PanTargetOf(TPointerTarget* AControl) {
  for (TPointerTarget* C = AControl; C; C = C->PointerParent())
    if (C->PointerOptions() & igoPanSingleFingerHorizontal) return C;
  return nullptr;
}

// Lets a nested scroller that is already at its end pass the pan to an outer one. That needs
// igoParentPassthrough; without it the inner target takes the pan although it cannot move.
TPointerTarget* TPointerTracker::PanTargetFor(TPointerTarget* AFrom, int ADX) {
  for (TPointerTarget* C = PanTargetOf(AFrom); C; C = PanTargetOf(C->PointerParent())) {
    // The finger moves left, so the content's position grows.
    const bool LCanMove = ADX < 0 ? C->PanPosition() < C->PanLimit() : C->PanPosition() > 0;
    if (LCanMove || !(C->PointerOptions() & igoParentPassthrough)) return C;
  }
  return nullptr;
}

// Leaves the other phases alone, so a press or pan in progress keeps its phase.
void TPointerTracker::StopGlide() {
  if (FPhase == TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
  Inertia.Stop();
}

void TPointerTracker::Press(TPointerTarget* ATarget, TShiftState AShift, TPoint P, std::uint64_t ANowMs) {
  (void)ANowMs;
  FStoppedGlide = false;
  // A press on the gliding target, or on something inside it, only catches the glide, and Release
  // will not report it as a tap. This must be found out before StopGlide ends the phase and
  // FPanTarget is replaced.
  if (FPhase == TPointerPhase::Glide && Inertia.Active()) {
    TPointerTarget* LGliding = FPanTarget.Get();
    for (TPointerTarget* C = ATarget; C && LGliding; C = C->PointerParent())
      if (C == LGliding) FStoppedGlide = true;
  }
  StopGlide();
  FScrollTarget = nullptr;
  FTouch = AShift & ssTouch;
  FCapture = ATarget;
  FPanTarget = FTouch ? PanTargetOf(ATarget) : nullptr;
  FPressAt = P;
  FPhase = TPointerPhase::Pressed;
  FStrokePoints.clear();
  FStrokePoints.push_back(P);
}

// Returns false when no live target is captured or when the move belongs to a pan, true otherwise.
bool TPointerTracker::Move(TPoint P, std::uint64_t ANowMs) {
  TPointerTarget* LTarget = FCapture.Get();
  if (!LTarget) return false;
  int DX = P.X - FPressAt.X, DY = P.Y - FPressAt.Y;
  if (FPhase == TPointerPhase::Pressed) {
    const int LSlop = FTouch ? FingerSlop : DragThreshold;
    // If nothing can pan and the target wants drags, the phase stays Pressed and the next move is
    // tested again.
    if (std::abs(DX) > LSlop || std::abs(DY) > LSlop) {
      // Only a touch that goes at least as far sideways as up or down may pan. The target is
      // chosen here because the direction is not known at the press.
      TPointerTarget* S = FTouch && std::abs(DX) >= std::abs(DY) ? PanTargetFor(FPanTarget.Get(), DX) : nullptr;
      if (S) {
        FPhase = TPointerPhase::Pan;
        FPanTarget = S;
        FPanStart = S->PanPosition();
        Inertia.Begin(P.X, ANowMs);
      } else if (!LTarget->WantsPointerDrag()) {
        // What cannot pan moves as a mouse would: a stroke, or a slipped tap.
        FPhase = TPointerPhase::Stroke;
      }
    }
  }
  if (FPhase == TPointerPhase::Pan) {
    if (TPointerTarget* S = FPanTarget.Get()) {
      // Counted from the start of the pan and not from the last move, so errors do not add up:
      // from position 100, a finger 30 pixels left of the press gives 130.
      S->SetPanPosition(FPanStart - DX);
      Inertia.Track(P.X, ANowMs);
    }
    return false;
  }
  if (FPhase == TPointerPhase::Stroke) FStrokePoints.push_back(P);
  return true;
}

TPointerRelease TPointerTracker::Release(TMouseButton AButton, TPoint P, bool AOverStart, bool ARecognize,
                                         std::uint64_t ANowMs) {
  TPointerRelease R;
  // A release with no press of ours (it began in another window) changes nothing.
  if (FPhase == TPointerPhase::Idle || FPhase == TPointerPhase::Glide) return R;
  R.Location = FPressAt;
  // The phase is reset before the outcome is worked out; only a pan that goes on as a glide sets
  // it again. FPanTarget is kept, as Animate needs it.
  TPointerPhase LPhase = FPhase;
  FPhase = TPointerPhase::Idle;
  FCapture = nullptr;
  switch (LPhase) {
    case TPointerPhase::Pan: {
      R.Phase = TPointerPhase::Pan;
      TPointerTarget* S = FPanTarget.Get();
      // Inertia.Release stands last because it starts the inertia, which must not happen for a
      // target that is gone or does not ask for it.
      if (S && (S->PointerOptions() & igoPanInertia) && Inertia.Release(ANowMs)) {
        FPhase = TPointerPhase::Glide;
        R.Phase = TPointerPhase::Glide;
      }
      return R;
    }
    case TPointerPhase::Stroke:
      FStrokePoints.push_back(P);
      if (ARecognize) R.GestureID = Recognizer.Recognize(FStrokePoints);
      FStrokePoints.clear();
      if (R.GestureID != sgiNoGesture) {
        R.Phase = TPointerPhase::Stroke;
        return R;
      }
      // Too short or too crooked to name: a slipped tap.
      [[fallthrough]];
    case TPointerPhase::Pressed:
      if (AButton == TMouseButton::mbLeft && AOverStart && !FStoppedGlide) R.Phase = TPointerPhase::Tap;
      return R;
    default:
      return R;
  }
}

// Moves the gliding target one step and tells whether the glide goes on. If the target has gone,
// the glide phase ends here.
bool TPointerTracker::Animate(std::uint64_t ANowMs) {
  TPointerTarget* S = FPanTarget.Get();
  if (FPhase != TPointerPhase::Glide || !S || !Inertia.Active()) {
    if (FPhase == TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
    return false;
  }
  // Kept to see whether the step moved the content. Away from both ends an unchanged position does
  // not stop the glide, since a step may be less than a pixel.
  int LBefore = S->PanPosition();
  // Step gives the finger's movement, and the content's position runs the other way.
  S->SetPanPosition(LBefore - Inertia.Step(ANowMs));
  // Reaching either end ends the glide.
  if (Inertia.Active() && S->PanPosition() == LBefore && (LBefore == 0 || LBefore == S->PanLimit())) Inertia.Stop();
  if (!Inertia.Active()) FPhase = TPointerPhase::Idle;
  return Inertia.Active();
}

// Drops the press but lets a running glide go on, unlike Abort.
void TPointerTracker::Cancel() {
  FCapture = nullptr;
  FStrokePoints.clear();
  if (FPhase != TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
}

void TPointerTracker::Abort() {
  FCapture = nullptr;
  FStrokePoints.clear();
  StopGlide();
  FPhase = TPointerPhase::Idle;
}

// Clears each handle that refers to AControl. Losing the panned target ends the pan or glide even
// when the press landed on another control inside it.
void TPointerTracker::Forget(const TPointerTarget* AControl) {
  if (FCapture.Get() == AControl) Cancel();
  if (FPanTarget.Get() == AControl) {
    FPanTarget = nullptr;
    if (FPhase == TPointerPhase::Pan || FPhase == TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
    Inertia.Stop();
  }
  if (FScrollTarget.Get() == AControl) FScrollTarget = nullptr;
}

void TPointerTracker::Scroll(TPointerTarget* AControl, double ADelta, std::uint64_t ANowMs) {
  // A scroll after a pause, or one that stops a glide, starts afresh.
  const bool LFresh = FScrollTarget.Get() != AControl || FPhase == TPointerPhase::Glide ||
                      double(ANowMs - FLastScroll) > Inertia.SampleWindowMs;
  // LFresh has to be worked out before this line and the next, which change the phase and the time
  // it tests.
  StopGlide();
  FLastScroll = ANowMs;
  // The part of a pixel not yet moved stays with the content.
  if (FScrollTarget.Get() != AControl) FScrollCarry = 0;
  if (LFresh) {
    FScrollTarget = AControl;
    // The starting value does not matter, as the inertia uses only differences between positions.
    FScrollFinger = 0;
  }
  // The inertia follows the fingers, which move against the content. The
  // first step took a time no event tells, so the pace is measured from it.
  FScrollFinger -= ADelta;
  if (LFresh)
    Inertia.Begin(static_cast<int>(std::lround(FScrollFinger)), ANowMs);
  else
    Inertia.Track(static_cast<int>(std::lround(FScrollFinger)), ANowMs);
  FScrollCarry += ADelta;
  // Two deltas of 0.6 move 0 pixels and then 1, leaving 0.2 for the next event.
  const int LMove = static_cast<int>(FScrollCarry);
  FScrollCarry -= LMove;
  if (LMove) AControl->SetPanPosition(AControl->PanPosition() + LMove);
}

// Turns the end of a scroll into a glide when the target asks for inertia and the pace is high
// enough. A press in progress prevents it, because the phase is then not Idle.
bool TPointerTracker::ScrollEnd(std::uint64_t ANowMs) {
  TPointerTarget* S = FScrollTarget.Get();
  FScrollTarget = nullptr;
  if (!S || FPhase != TPointerPhase::Idle) return false;
  if (!(S->PointerOptions() & igoPanInertia) || !Inertia.Release(ANowMs)) return false;
  FPanTarget = S;
  FPhase = TPointerPhase::Glide;
  return true;
}

// Ends a glide and forgets the current scroll, so the next one starts afresh; a press in progress
// keeps its phase and capture.
void TPointerTracker::Hold() {
  FScrollTarget = nullptr;
  StopGlide();
}
