/*
 * Each call goes straight to the application, so the bridge gets the state as it is at that
 * moment.
 */
#include "platform/app/ApplicationAccess.h"

#include "platform/app/Application.h"

std::vector<TControl*> TApplicationAccess::Frames() {
  // The range constructor turns each TForm* into a TControl*; the result is a copy, bottom to top,
  // which later z-order changes don't reach.
  return std::vector<TControl*>(FApp.ZOrder().begin(), FApp.ZOrder().end());
}

TControl* TApplicationAccess::ActiveFrame() { return FApp.ActiveForm(); }

std::string TApplicationAccess::Title() { return FApp.Title(); }

double TApplicationAccess::Scale() { return FApp.Scale(); }

void TApplicationAccess::Post(std::function<void()> ACall) { FApp.Queue(std::move(ACall)); }

void TApplicationAccess::KeyPassed(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) {
  FApp.KeyPassed(APress, AKey, AShift, ATimeMs);
}
