#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/core/Component.h"
#include "platform/core/Exception.h"
#include "platform/controls/Form.h"
#include "platform/controls/FormHost.h"
#include "platform/graphics/Graphics.h"

class TStateReport;
class TApplicationAccess;

// The host of every form while it lives (SetFormHost).
class TApplication : public TComponent, public TFormHost {
  QUENLO_CLASS(TApplication)
public:
  explicit TApplication(std::unique_ptr<TBackend> ABackend);
  ~TApplication() override;

  void Initialize();
  // Touch-first: standard gestures come from the platform's own stroke
  // recogniser, fed by mouse and touch alike.
  bool TouchFirst() const override { return FTouchFirst; }
  void SetTouchFirst(bool A) { FTouchFirst = A; }
  bool MainFormOnTaskBar() const override { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool A) { FMainFormOnTaskBar = A; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& A) { FTitle = A; }
  // The window system's name for the program (X11 class, Wayland app id).
  const std::string& AppId() const override { return FAppId; }
  void SetAppId(const std::string& A) { FAppId = A; }

  // The first form created becomes the main form.
  template <class T>
  void CreateForm(T*& AReference) {
    T* L = new T(this);
    AReference = L;
    RegisterForm(L);
    L->AfterConstruction();
  }
  TForm* MainForm() const override { return FMainForm; }

  // Shows the main form and dispatches events until Terminate.
  void Run();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Dispatches what is pending without waiting, then paints.
  void ProcessMessages();
  // Waits for one event (or a due frame), dispatches it and what follows, paints.
  void HandleMessage();
  void FlushPaint();
  // Frames for a running animation of this form, until it says it is done.
  void StartAnimation(TForm* AForm) override;
  static constexpr int FrameMs = 16;
  // How long paced frames wait for the window system before stepping anyway.
  static constexpr int PacedFallbackMs = 100;
  bool Animating() const;

  // The default error report: a message box captioned with the title.
  void HandleException(std::exception_ptr AError);
  void ShowException(const std::string& AMessage);
  static std::string ErrorReportText(const std::string& AMessage);

  TBackend& Backend() override { return *FBackend; }
  // When the event being dispatched happened, as the window system stamped
  // it (so a finger's pace is measured however late its events are read);
  // between events, now.
  std::uint64_t InputTimeMs() const override { return FInputTime ? FInputTime : FBackend->NowMs(); }
  // The backend's scale, and its work area in layout units.
  double Scale() override;
  TRect WorkArea() override;
  // The application's icon (resource MAINICON) at its largest, or nullptr
  // without one.
  const TGraphic* Icon();
  // Every full-colour image of that icon, smallest first.
  const std::vector<std::unique_ptr<TGraphic>>& IconImages() override;
  // Shown forms, bottom to top.
  const std::vector<TForm*>& ZOrder() const { return FZOrder; }
  // The window the window system last gave the keyboard to (0: none of ours).
  TWindowId KeyboardWindow() const { return FKeyboardWindow; }
  TForm* ActiveForm() const override;
  void FormShown(TForm* AForm) override;
  void FormHidden(TForm* AForm) override;
  void FormToFront(TForm* AForm) override;
  void FormDestroyed(TForm* AForm) override;
  TForm* FormOfWindow(TWindowId AWindow) const;
  // A form's window exists: the window system's size changes reach it, shown or hidden.
  void FormWindowCreated(TForm* AForm) override;
  // While a modal form runs, pointer input for other forms is dropped and
  // keys go to it.
  TForm* ModalForm() const { return FModalForm.Get(); }
  void SetModalForm(TForm* AForm) { FModalForm = AForm; }
  void RunModal(TForm* AForm, const std::function<bool()>& AAnswered) override;

  // Runs ACall from the loop once the events at hand are dispatched, as
  // their handlers run (failures reported).
  void Queue(std::function<void()> ACall) { FQueued.push_back(std::move(ACall)); }
  // A key the accessibility bridge held until a tool said it is not its
  // own: it goes to the window that has the keyboard.
  void KeyPassed(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs);

  // Runs a call the way the loop runs handlers: failures are reported.
  template <class F>
  bool Guarded(F&& ACall) {
    try {
      ACall();
      return true;
    } catch (...) {
      HandleException(std::current_exception());
      return false;
    }
  }
  bool RunGuarded(const std::function<void()>& ACall) override { return Guarded(ACall); }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void RegisterForm(TForm* AForm);
  void Dispatch(const TBackendEvent& AEvent);
  // What Dispatch does once the accessibility bridge has let a key go.
  void DispatchInput(const TBackendEvent& AEvent);

  std::unique_ptr<TBackend> FBackend;
  bool FTouchFirst = false;
  bool FMainFormOnTaskBar = false;
  bool FTerminated = false;
  bool FInitialized = false;
  std::string FTitle;
  std::string FAppId;
  TForm* FMainForm = nullptr;
  std::vector<TForm*> FForms;
  std::vector<TForm*> FZOrder;
  TWindowId FKeyboardWindow = 0;
  std::int64_t FPrimaryFinger = -1;
  int FStyleHandler = 0;
  std::vector<TWeakRef<TForm>> FAnimating;
  std::vector<std::unique_ptr<TGraphic>> FIconImages;
  TWeakRef<TForm> FModalForm;
  bool FIconLoaded = false;
  std::unique_ptr<TStateReport> FStateReport;
  std::unique_ptr<TApplicationAccess> FAccess;
  void LoadIcon();
  void RunAnimations();
  void RunQueued();
  // Tells the access listener when the active form changed.
  void ActiveFormChanged();
  std::vector<std::function<void()>> FQueued;
  TWeakRef<TForm> FLastActive;
  // Steps the animations when their frame is due: every 16 ms, or when the
  // window system asks for the next frame where it says so.
  void StepAnimations();
  std::uint64_t FNextFrame = 0;
  std::uint64_t FInputTime = 0;
  bool FFrameReady = false;
};

extern TApplication* Application;

// The global application for a run; the backend decides where windows go.
TApplication* CreateApplication(std::unique_ptr<TBackend> ABackend);
void DestroyApplication();
