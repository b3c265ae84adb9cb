#include <cmath>

#include "platform/controls/Form.h"
#include "platform/controls/FormHost.h"

namespace {
constexpr double WheelPixels = 100;  // what one notch scrolls, as a wheel turn
}

void TForm::DispatchPixelScroll(TShiftState AShift, double ADX, double ADY, TPoint P) {
  TControl* LUnder = ControlAtPos(P, true);
  // As the wheel: the innermost control that takes it, so a memo scrolls its text.
  for (TControl* C = LUnder ? LUnder : this; C; C = C->Parent()) {
    const unsigned LOptions = C->Touch().InteractiveGestureOptions;
    if (LOptions & igoPanSingleFingerHorizontal) {
      // What pans only sideways takes an up-and-down swipe sideways too, as it takes the wheel.
      FPointer.Scroll(C, ADX + ((LOptions & igoPanSingleFingerVertical) ? 0 : ADY), Now());
      return;
    }
    if (C->MouseWheel(AShift, float(ADX / WheelPixels), float(-ADY / WheelPixels), LocalOf(C, P))) return;
  }
}

bool TForm::DispatchScrollStop() {
  const bool LGlides = FPointer.ScrollEnd(Now());
  if (TFormHost* LHost = FormHost(); LGlides && LHost) LHost->StartAnimation(this);
  return LGlides;
}

void TForm::DispatchScrollHold() { FPointer.Hold(); }

void TForm::DispatchPointerCancel() {
  TWeakRef<TControl> LTarget(Captured());
  FPointer.Abort();
  // The control lets go of what it was dragging; no click follows.
  if (TControl* C = LTarget.Get()) {
    TPoint L = LocalOf(C, FPointer.PressAt());
    C->MouseUp(TMouseButton::mbLeft, ssTouch, L.X, L.Y);
  }
}
