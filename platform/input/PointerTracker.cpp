#include "platform/input/PointerTracker.h"

#include <cstdlib>

TControl* TPointerTracker::PanTargetOf(TControl* AControl) {
  for (TControl* C = AControl; C; C = C->Parent())
    if (C->Touch().InteractiveGestureOptions & igoPanSingleFingerHorizontal) return C;
  return nullptr;
}

void TPointerTracker::Press(TControl* ATarget, TShiftState AShift, TPoint P, std::uint64_t ANowMs) {
  (void)ANowMs;
  TControl* LPan = (AShift & ssTouch) ? PanTargetOf(ATarget) : nullptr;
  // A finger on what is gliding stops it.
  if (FPhase == TPointerPhase::Glide && LPan && LPan == FPanTarget.Get()) Inertia.Stop();
  FCapture = ATarget;
  FPanTarget = LPan;
  FPressAt = P;
  FPhase = TPointerPhase::Pressed;
  FStrokePoints.clear();
  FStrokePoints.push_back(P);
}

bool TPointerTracker::Move(TPoint P, std::uint64_t ANowMs) {
  TControl* LTarget = FCapture.Get();
  if (!LTarget) return false;
  int DX = P.X - FPressAt.X, DY = P.Y - FPressAt.Y;
  if (FPhase == TPointerPhase::Pressed) {
    bool LFar = std::abs(DX) > DragThreshold || std::abs(DY) > DragThreshold;
    if (TControl* S = FPanTarget.Get(); S && std::abs(DX) > DragThreshold && std::abs(DX) >= std::abs(DY)) {
      FPhase = TPointerPhase::Pan;
      FPanStart = S->PanPosition();
      Inertia.Begin(P.X, ANowMs);
    } else if (LFar && !LTarget->WantsPointerDrag()) {
      FPhase = TPointerPhase::Stroke;
    }
  }
  if (FPhase == TPointerPhase::Pan) {
    if (TControl* S = FPanTarget.Get()) {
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
  TPointerPhase LPhase = FPhase;
  FPhase = TPointerPhase::Idle;
  FCapture = nullptr;
  switch (LPhase) {
    case TPointerPhase::Pan: {
      R.Phase = TPointerPhase::Pan;
      TControl* S = FPanTarget.Get();
      if (S && (S->Touch().InteractiveGestureOptions & igoPanInertia) && Inertia.Release(ANowMs)) {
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
      if (AButton == TMouseButton::mbLeft && AOverStart) R.Phase = TPointerPhase::Tap;
      return R;
    default:
      return R;
  }
}

bool TPointerTracker::Animate(std::uint64_t ANowMs) {
  TControl* S = FPanTarget.Get();
  if (FPhase != TPointerPhase::Glide || !S || !Inertia.Active()) {
    if (FPhase == TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
    return false;
  }
  int LBefore = S->PanPosition();
  S->SetPanPosition(LBefore - Inertia.Step(ANowMs));
  // Reaching either end ends the glide.
  if (Inertia.Active() && S->PanPosition() == LBefore && (LBefore == 0 || LBefore == S->PanLimit())) Inertia.Stop();
  if (!Inertia.Active()) FPhase = TPointerPhase::Idle;
  return Inertia.Active();
}

void TPointerTracker::Cancel() {
  FCapture = nullptr;
  FStrokePoints.clear();
  if (FPhase != TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
}

void TPointerTracker::Forget(const TControl* AControl) {
  if (FCapture.Get() == AControl) Cancel();
  if (FPanTarget.Get() == AControl) {
    FPanTarget = nullptr;
    if (FPhase == TPointerPhase::Pan || FPhase == TPointerPhase::Glide) FPhase = TPointerPhase::Idle;
    Inertia.Stop();
  }
}
