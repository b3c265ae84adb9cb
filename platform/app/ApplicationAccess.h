/*
 * An adapter that lets the accessibility bridge query and post to the application through
 * TAccessHost, without knowing TApplication.
 */
#pragma once
#include "platform/access/AccessHost.h"

class TApplication;

// The application as the accessibility bridge sees it.
class TApplicationAccess : public TAccessHost {
public:
  explicit TApplicationAccess(TApplication& AApp) : FApp(AApp) {}
  std::vector<TControl*> Frames() override;
  TControl* ActiveFrame() override;
  std::string Title() override;
  double Scale() override;
  void Post(std::function<void()> ACall) override;
  void KeyPassed(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) override;

private:
  // Not owned: the application must outlive this object.
  TApplication& FApp;
};
