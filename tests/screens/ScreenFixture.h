/*
 * Runs the program on a headless display for the tests that derive from it. Start builds the
 * backend, hands it to the application and shows the main form; Tap and Key send input and process
 * the messages before they return, so a check can follow at once. The application owns the
 * backend, so Display is usable only between Start and TearDown.
 */
#pragma once
#include <gtest/gtest.h>

#include "app/Screens.h"
#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/app/Application.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/styles/StyleManager.h"

// The real program on the headless display, started as main starts it.
class TScreenTest : public ::testing::Test {
protected:
  THeadlessBackend* Display = nullptr;

  // The display's size is in device pixels; AScale device pixels make one layout unit.
  void Start(int AWidth = 2000, int AHeight = 1000, double AScale = 1) {
    auto L = std::make_unique<THeadlessBackend>(AWidth, AHeight);
    L->SetScale(AScale);
    Display = L.get();
    CreateApplication(std::move(L));
    QuenloStartup();
    Application->MainForm()->Show();
    Application->ProcessMessages();
  }

  void TearDown() override {
    DestroyApplication();
    // The forms went with the application, so the globals must not keep pointing to them.
    GridForm = nullptr;
    DetailForm = nullptr;
    TStyleManager::ResetToSystemStyle();
  }

  static TPoint CentreOf(const TControl* AControl) {
    TPoint O = AControl->FormOrigin();
    return {O.X + AControl->Width() / 2, O.Y + AControl->Height() / 2};
  }

  void Tap(TPoint P) {
    Display->Tap(P.X, P.Y);
    Application->ProcessMessages();
  }
  void Tap(const TControl* AControl) { Tap(CentreOf(AControl)); }
  void Key(std::uint16_t AKey, TShiftState AShift = 0) {
    Display->Key(AKey, AShift);
    Application->ProcessMessages();
  }

  TForm* TopForm() const { return Application->ActiveForm(); }

  template <class T>
  T* Find(TComponent* AOwner, const std::string& AName) {
    // A component of another type gives null just as a missing one does. The failure is recorded
    // but the test runs on, so the caller then gets null.
    auto* L = dynamic_cast<T*>(AOwner->FindComponent(AName));
    EXPECT_NE(L, nullptr) << AName;
    return L;
  }
};
