#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"

// A deterministic display for tests: virtual windows with z-order, a
// virtual clock, scripted input and recorded message boxes.
class THeadlessBackend : public TBackend {
public:
  struct TWindow {
    TWindowId Id = 0;
    std::string Caption;
    TRect Bounds;
    bool Visible = false;
    bool OnTaskbar = true;
    // The window's surface, ARGB, while it is shown; empty while hidden.
    std::vector<std::uint32_t> Pixels;
    bool Maximized = false;
    TWindowId Owner = 0;
    std::string AppId;
    int IconWidth = 0;
    int IconAtPresent = -1;  // the present count when the icon came
    int PresentCount = 0;
    std::vector<TRect> LastPresent;
  };
  struct TMessageBoxRecord {
    std::string Caption, Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    int Answer;
  };

  explicit THeadlessBackend(int ADisplayWidth = 2000, int ADisplayHeight = 1000);

  const char* Name() const override { return "headless"; }
  TRect WorkArea() override { return {0, 0, FDisplayWidth, FDisplayHeight}; }
  double Scale() override { return FScale; }
  // The screen's density, as the desktop would give it (set before forms show).
  void SetScale(double AScale) { FScale = AScale; }
  void SetWindowIcon(TWindowId AWindow, const TPixelView& APixels) override;
  TWindowId CreateWindow(const TWindowParams& AParams) override;
  void DestroyWindow(TWindowId AWindow) override;
  void SetWindowVisible(TWindowId AWindow, bool AVisible) override;
  void RaiseWindow(TWindowId AWindow) override;
  void SetWindowBounds(TWindowId AWindow, const TRect& ABounds) override;
  void SetWindowCaption(TWindowId AWindow, const std::string& ACaption) override;
  TWindowSurface LockSurface(TWindowId AWindow) override;
  void PresentSurface(TWindowId AWindow, const std::vector<TRect>& ARects) override;
  bool WaitEvent(TBackendEvent& AEvent, int ATimeoutMs) override;
  std::uint64_t NowMs() override { return FNow; }
  int MessageBox(const std::string& ACaption, const std::string& AText, TMsgDlgType AType,
                 TMsgDlgButtons AButtons) override;

  void SetClipboardText(const std::string& AText, bool APrimary) override {
    (APrimary ? FPrimary : FClipboard) = AText;
  }
  const std::string& ClipboardText() const { return FClipboard; }
  const std::string& PrimarySelectionText() const { return FPrimary; }

  // The display changes size; every window follows it, as maximised ones do.
  void SetDisplaySize(int AWidth, int AHeight);
  const TWindow* Window(TWindowId AWindow) const;
  // Visible windows, bottom to top.
  std::vector<const TWindow*> Stack() const;
  const TWindow* TopmostAt(TPoint AScreen) const;

  // Scripted input at display coordinates, for the topmost window there.
  // ADelayMs of virtual time pass before the event arrives.
  void Queue(const TBackendEvent& AEvent, int ADelayMs = 1) {
    FQueue.push_back(AEvent);
    FDelays.push_back(ADelayMs);
  }
  void Tap(int X, int Y);
  // Two presses in quick succession; the second carries ssDouble.
  void DoubleClick(int X, int Y);
  void MouseDown(int X, int Y, TMouseButton AButton = TMouseButton::mbLeft);
  void MouseMove(int X, int Y);
  void MouseUp(int X, int Y, TMouseButton AButton = TMouseButton::mbLeft);
  void Drag(TPoint AFrom, TPoint ATo, int ASteps = 10);
  void Wheel(int X, int Y, float ADeltaX, float ADeltaY, TShiftState AShift = 0);
  void Key(std::uint16_t AKey, TShiftState AShift = 0);
  // One finger from one point to another, a step every AStepMs of virtual time.
  void Swipe(TPoint AFrom, TPoint ATo, int ASteps, int AStepMs, std::int64_t AFinger = 1);
  // Any event at a display point, for the topmost window there; the test
  // fills in the rest (finger, scroll amounts) before it is dispatched.
  TBackendEvent& QueueAt(TEventKind AKind, TPoint P, int ADelayMs = 1);
  void CloseWindow(TWindowId AWindow);
  void Quit();
  bool Pending() const { return !FQueue.empty(); }

  // Answers for the next message boxes; without one, the first button's.
  // With ShowMessageForms the boxes are recorded (Answer mrNone) and the
  // platform's message form runs on this display instead.
  bool ShowMessageForms = false;
  void AnswerNextMessageBox(int AModalResult) { FAnswers.push_back(AModalResult); }
  const std::vector<TMessageBoxRecord>& MessageBoxes() const { return FBoxes; }
  // Runs when the queue is empty and the loop would wait; return false to
  // end the script (the loop then receives Quit).
  std::function<bool()> OnIdle;
  int IdleQuits() const { return FIdleQuits; }

  // The composed display: visible windows in z-order over black.
  std::uint32_t ScreenPixel(int X, int Y) const;
  std::uint32_t WindowPixel(TWindowId AWindow, int X, int Y) const;
  bool SaveScreenPng(const std::string& APath) const;

private:
  TWindow* Find(TWindowId AWindow);
  TBackendEvent At(TEventKind AKind, int X, int Y);

  int FDisplayWidth, FDisplayHeight;
  double FScale = 1;
  std::map<TWindowId, TWindow> FWindows;
  std::vector<TWindowId> FZ;  // bottom to top
  TWindowId FNextId = 1;
  std::deque<TBackendEvent> FQueue;
  std::deque<int> FDelays;
  std::deque<int> FAnswers;
  std::vector<TMessageBoxRecord> FBoxes;
  std::uint64_t FNow = 0;
  int FIdleQuits = 0;
  TWindowId FCapture = 0;
  std::string FClipboard, FPrimary;
};
