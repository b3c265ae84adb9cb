/*
 * Runs the program: keeps the shown forms in order and carries the backend's events to them. A
 * turn of the loop paints, waits, dispatches what has come, runs queued calls, steps the
 * animations and paints again. Dispatch offers keys to the accessibility listener first;
 * DispatchInput then picks the form, applies the modal one and turns device pixels into layout
 * units. The last form in FZOrder is the active one, while FForms also holds hidden forms.
 */
#include "platform/app/Application.h"

#include <cmath>

#include <algorithm>
#include <iostream>

#include "platform/access/AccessBridge.h"
#include "platform/app/ApplicationAccess.h"
#include "platform/app/Dialogs.h"
#include "platform/app/StateReport.h"
#include "platform/graphics/Icon.h"
#include "platform/resources/Resources.h"
#include "platform/styles/StyleManager.h"

TApplication* Application = nullptr;

TApplication* CreateApplication(std::unique_ptr<TBackend> ABackend) {
  // The old application goes before the new one is built: its destructor resets the default error
  // dialog, which would undo what the new constructor sets.
  DestroyApplication();
  Application = new TApplication(std::move(ABackend));
  return Application;
}

void DestroyApplication() {
  delete Application;
  Application = nullptr;
}

TApplication::TApplication(std::unique_ptr<TBackend> ABackend) : TComponent(nullptr), FBackend(std::move(ABackend)) {
  // A new look repaints every shown form.
  FStyleHandler = TStyleManager::AddChangeHandler([this] {
    for (TForm* F : FZOrder) F->AddDamage(F->ClientRect());
  });
  TStyleManager::SetDefaultErrorDialog(
      [](const std::string& AText) { MessageDlg(AText, TMsgDlgType::mtError, mbClose); });
  SetFormHost(this);
}

TApplication::~TApplication() {
  BeginDestroy();
  StopAccessibility();
  // The handler captured this and walks FZOrder, so it is removed before the forms are destroyed.
  TStyleManager::RemoveChangeHandler(FStyleHandler);
  DestroyComponents();
  // Forms owned elsewhere (a form owning a form) are freed by their owners.
  FForms.clear();
  FZOrder.clear();
  // Another host may have taken over since; that one is left in place.
  if (FormHost() == this) SetFormHost(nullptr);
  TStyleManager::SetDefaultErrorDialog(nullptr);
}

void TApplication::Initialize() {
  FInitialized = true;
  // Modal loops before Run report too.
  if (!FStateReport) FStateReport = TStateReport::FromEnvironment();
  EnsureClassesRegistered();
}

void TApplication::RegisterForm(TForm* AForm) {
  // The first form registered is the main one; later ones change nothing while it exists.
  if (!FMainForm) FMainForm = AForm;
}

void TApplication::FormShown(TForm* AForm) {
  if (std::find(FForms.begin(), FForms.end(), AForm) == FForms.end()) FForms.push_back(AForm);
  // Erased before it is added, so a form shown again moves to the top and is listed once.
  std::erase(FZOrder, AForm);
  FZOrder.push_back(AForm);
  ActiveFormChanged();
  if (FStateReport) FStateReport->FormShown(AForm);
}

// The form enters FForms but not FZOrder: it is laid out and follows its window's size while still
// hidden, yet cannot become active.
void TApplication::FormWindowCreated(TForm* AForm) {
  if (std::find(FForms.begin(), FForms.end(), AForm) == FForms.end()) FForms.push_back(AForm);
}

void TApplication::FormHidden(TForm* AForm) {
  std::erase(FZOrder, AForm);
  ActiveFormChanged();
  // The form beneath becomes the active one, keyboard included.
  if (TForm* LNext = ActiveForm(); LNext && LNext->Window()) FBackend->RaiseWindow(LNext->Window());
}

void TApplication::FormToFront(TForm* AForm) {
  // A form that is not shown stays out of FZOrder, or it would count as active.
  if (std::find(FZOrder.begin(), FZOrder.end(), AForm) == FZOrder.end()) return;
  std::erase(FZOrder, AForm);
  FZOrder.push_back(AForm);
  ActiveFormChanged();
}

void TApplication::ActiveFormChanged() {
  TForm* LNow = ActiveForm();
  if (LNow == FLastActive.Get()) return;
  TForm* LOld = FLastActive.Get();
  // Stored before the listener is told, so a change of form made from inside FormActivated is
  // compared with the new state.
  FLastActive = LNow;
  if (TAccessListener* L = AccessListener()) L->FormActivated(LOld, LNow);
}

void TApplication::FormDestroyed(TForm* AForm) {
  std::erase(FForms, AForm);
  std::erase(FZOrder, AForm);
  if (FMainForm == AForm) FMainForm = nullptr;
}

// Returns at the first match, because FormDestroyed erases from the FForms being walked. The main
// form is checked apart, as it may be registered without ever having been shown.
void TApplication::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != TOperation::opRemove) return;
  // Known by address: the shown forms and the main one.
  for (TForm* F : FForms)
    if (static_cast<TComponent*>(F) == AComponent) return FormDestroyed(F);
  if (FMainForm && static_cast<TComponent*>(FMainForm) == AComponent) FormDestroyed(FMainForm);
}

void TApplication::LoadIcon() {
  if (FIconLoaded) return;
  // Set before the search, so a program without an icon is not searched again.
  FIconLoaded = true;
  if (!Resources::Exists("ICON", "MAINICON")) return;
  FIconImages = ::IconImages(Resources::Find("ICON", "MAINICON"));
}

const TGraphic* TApplication::Icon() {
  LoadIcon();
  return FIconImages.empty() ? nullptr : FIconImages.back().get();
}

const std::vector<std::unique_ptr<TGraphic>>& TApplication::IconImages() {
  LoadIcon();
  return FIconImages;
}

TForm* TApplication::ActiveForm() const { return FZOrder.empty() ? nullptr : FZOrder.back(); }

TForm* TApplication::FormOfWindow(TWindowId AWindow) const {
  for (TForm* F : FZOrder)
    if (F->Window() == AWindow) return F;
  return nullptr;
}

std::string TApplication::ErrorReportText(const std::string& AMessage) {
  // Adds a full stop after letters, digits and other characters that sort above it: "Disk full"
  // becomes "Disk full.", while "Stop!" and "Done." stay. The cast puts the bytes of non-ASCII
  // text above it too.
  if (!AMessage.empty() && static_cast<unsigned char>(AMessage.back()) > '.') return AMessage + ".";
  return AMessage;
}

void TApplication::ShowException(const std::string& AMessage) {
  // The report gets the message as it came, without the added stop.
  if (FStateReport) FStateReport->Error(AMessage);
  MessageDlg(ErrorReportText(AMessage), TMsgDlgType::mtError, mbOK);
}

// Rethrows the error to learn its type. AError must not be null, as std::rethrow_exception
// requires.
void TApplication::HandleException(std::exception_ptr AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& E) {
    ShowException(E.Message());
  } catch (const std::exception& E) {
    ShowException(E.what());
  } catch (...) {
    ShowException("Unknown exception");
  }
}

void TApplication::Run() {
  if (!FStateReport) FStateReport = TStateReport::FromEnvironment();
  if (FMainForm) Guarded([&] { FMainForm->Show(); });
  // Assistive technology is asked after the first frame, which it need not delay.
  FlushPaint();
  if (FStateReport) FStateReport->Write(*this);
  // The watch gets its answers through the GLib main context, so it is started only when the
  // backend runs one.
  if (FBackend->RunsMainContext()) {
    // Kept in a member because the watch holds on to the host's address after this call.
    if (!FAccess) FAccess = std::make_unique<TApplicationAccess>(*this);
    WatchAccessibility(*FAccess);
  }
  while (!FTerminated) HandleMessage();
}

// FForms is walked by index, since a layout may add forms and so move the vector's storage.
void TApplication::FlushPaint() {
  // A copy: painting never changes the forms, but a present may fail.
  std::vector<TForm*> L = FZOrder;
  for (TForm* F : L) Guarded([&] { F->FlushPaint(); });
  // Hidden forms are laid out in the same pass, so they are ready to show as they are.
  for (std::size_t I = 0; I < FForms.size(); ++I)
    if (TForm* F = FForms[I]; !F->FormVisible()) Guarded([&] { F->UpdateLayout(); });
}

// A turn of the loop that never sleeps: a wait of 0 takes only the events already there.
void TApplication::ProcessMessages() {
  TBackendEvent E;
  while (!FTerminated && FBackend->WaitEvent(E, 0)) Dispatch(E);
  RunQueued();
  StepAnimations();
  FlushPaint();
}

void TApplication::RunQueued() {
  std::vector<std::function<void()>> L;
  // Calls queued by these calls land in the emptied FQueued and run on the next turn, so one that
  // queues itself again does not hold up the loop.
  L.swap(FQueued);
  for (auto& C : L) Guarded(C);
}

bool TApplication::Animating() const { return !FAnimating.empty(); }

void TApplication::HandleMessage() {
  FlushPaint();
  if (FTerminated) return;
  TBackendEvent E;
  // Nothing to animate: sleep until something happens.
  int LWait = -1;
  if (!FAnimating.empty()) {
    const std::uint64_t LNow = FBackend->NowMs();
    // With the clock at 1000 and the next frame due at 1010 the wait is 10 ms; when the frame is
    // due or the window system has asked, it is 0. Testing LNow first keeps the unsigned
    // difference from wrapping.
    LWait = FFrameReady || LNow >= FNextFrame ? 0 : static_cast<int>(FNextFrame - LNow);
  }
  // Sleeps for the first event only; the rest of a burst is taken without waiting and painted
  // together.
  if (FBackend->WaitEvent(E, LWait)) Dispatch(E);
  while (!FTerminated && FBackend->WaitEvent(E, 0)) Dispatch(E);
  RunQueued();
  StepAnimations();
  FlushPaint();
  if (FStateReport) FStateReport->Write(*this);
}

// Runs the loop until there is an answer, the form is hidden or the program ends. The previous
// modal form is put back on every way out, exceptions included, so modal forms can nest.
void TApplication::RunModal(TForm* AForm, const std::function<bool()>& AAnswered) {
  TForm* LPrevious = ModalForm();
  SetModalForm(AForm);
  try {
    while (!AAnswered() && AForm->FormVisible() && !Terminated()) HandleMessage();
  } catch (...) {
    SetModalForm(LPrevious);
    throw;
  }
  SetModalForm(LPrevious);
}

void TApplication::StartAnimation(TForm* AForm) {
  for (auto& W : FAnimating)
    if (W.Get() == AForm) return;
  // The first frame of an animation is due at once.
  if (FAnimating.empty()) FNextFrame = 0;
  FAnimating.emplace_back(AForm);
}

void TApplication::StepAnimations() {
  if (FAnimating.empty()) return;
  const std::uint64_t LNow = FBackend->NowMs();
  // Events also wake the loop between frames; animations then wait for their time.
  if (!FFrameReady && LNow < FNextFrame) return;
  FFrameReady = false;
  RunAnimations();
  if (FAnimating.empty()) return;
  // The frame goes out now, so that the window system can say when it wants the next.
  FlushPaint();
  // One form whose window cannot ask for a frame puts all of them on the FrameMs timer, since no
  // signal would come for it.
  bool LPaced = true;
  for (auto& W : FAnimating)
    if (TForm* F = W.Get(); !F || !F->Window() || !FBackend->RequestFrame(F->Window())) LPaced = false;
  // Paced frames still come now and then when the window system stops asking (a covered window).
  FNextFrame = LNow + (LPaced ? PacedFallbackMs : FrameMs);
}

void TApplication::RunAnimations() {
  if (FAnimating.empty()) return;
  std::uint64_t LNow = FBackend->NowMs();
  std::vector<TWeakRef<TForm>> L;
  // Swapped out, so a form that starts animating during a frame joins the new list and not the one
  // being walked.
  L.swap(FAnimating);
  for (auto& W : L) {
    bool LGoesOn = false;
    if (TForm* F = W.Get()) Guarded([&] { LGoesOn = F->AnimateFrame(LNow); });
    // Asked again, as the form may have been destroyed during its own frame.
    if (LGoesOn && W.Get()) FAnimating.emplace_back(W.Get());
  }
}

double TApplication::Scale() {
  const double L = FBackend->Scale();
  // Callers divide by the scale, so zero or less becomes 1.
  return L > 0 ? L : 1;
}

TRect TApplication::WorkArea() { return FBackend->WorkArea().ScaledNearest(1 / Scale()); }

void TApplication::Dispatch(const TBackendEvent& E) {
  if (FStateReport) FStateReport->Event(E);
  if (E.Kind == TEventKind::Quit) {
    Terminate();
    return;
  }
  if (E.Kind == TEventKind::KeyboardFocus) {
    // Kept for KeyPassed, which is not told the window.
    FKeyboardWindow = E.Window;
    return;
  }
  // A screen reader's own key commands are its own; a key it may take comes
  // back through KeyPassed once it has said no.
  if (TAccessListener* L = AccessListener(); L && (E.Kind == TEventKind::KeyDown || E.Kind == TEventKind::KeyUp) &&
                                             L->KeyEvent(E.Kind == TEventKind::KeyDown, E.Key, E.Shift, E.TimeMs))
    return;
  DispatchInput(E);
}

void TApplication::KeyPassed(bool APress, std::uint16_t AKey, TShiftState AShift, std::uint64_t ATimeMs) {
  if (FTerminated) return;
  TBackendEvent E;
  E.Kind = APress ? TEventKind::KeyDown : TEventKind::KeyUp;
  E.Key = AKey;
  E.Shift = AShift;
  E.TimeMs = ATimeMs;
  E.Window = FKeyboardWindow;
  // Goes past Dispatch, which would offer the key to the listener a second time.
  DispatchInput(E);
}

void TApplication::DispatchInput(const TBackendEvent& E) {
  // An event without a window goes to the active form.
  TForm* F = E.Window ? FormOfWindow(E.Window) : ActiveForm();
  // Handled ahead of the modal check, so forms beneath a modal one go on animating.
  if (E.Kind == TEventKind::FrameReady) {
    for (auto& W : FAnimating)
      if (W.Get() && W.Get()->Window() == E.Window) FFrameReady = true;
    return;
  }
  // The primary finger is let go even when its lift goes nowhere.
  bool LPrimaryEnds = false;
  if ((E.Kind == TEventKind::FingerUp || E.Kind == TEventKind::FingerCancel) && E.FingerId == FPrimaryFinger) {
    FPrimaryFinger = -1;
    // FPrimaryFinger is already -1 when the switch below runs, so this remembers that the finger
    // was the primary one.
    LPrimaryEnds = true;
  }
  // A hidden form follows its window's size, so that it shows at the current one.
  if (!F && E.Kind == TEventKind::WindowResized)
    for (TForm* H : FForms)
      if (H->Window() == E.Window) F = H;
  // Keys go to the modal form whichever window they came from, and the pointer events listed here
  // are dropped for other forms. The rest, such as resizing and exposure, still reach their own
  // form.
  if (TForm* LModal = FModalForm.Get(); LModal && F != LModal) {
    switch (E.Kind) {
      case TEventKind::KeyDown: case TEventKind::KeyUp: F = LModal; break;
      case TEventKind::MouseDown: case TEventKind::MouseUp: case TEventKind::MouseMove: case TEventKind::MouseWheel:
      case TEventKind::FingerDown: case TEventKind::FingerUp: case TEventKind::FingerMove:
      case TEventKind::PixelScroll: return;
      default: break;
    }
  }
  if (!F) return;
  // Never ahead of the clock the animations step by.
  FInputTime = std::min(E.TimeMs, FBackend->NowMs());
  Guarded([&] {
    // Input meets the layout it sees on screen.
    if (E.Kind != TEventKind::WindowResized) F->UpdateLayout();
    // Device pixels to layout units, so gestures measure the same at every scale.
    const double LScale = Scale();
    // Rounds down even below zero: at scale 2 pixel -1 becomes -1 and not 0, so a point just
    // outside the left edge stays outside.
    TPoint P{int(std::floor(E.X / LScale)), int(std::floor(E.Y / LScale))};
    switch (E.Kind) {
      case TEventKind::MouseDown: F->DispatchMouseDown(E.Button, E.Shift, P); break;
      case TEventKind::MouseMove: F->DispatchMouseMove(E.Shift, P); break;
      case TEventKind::MouseUp: F->DispatchMouseUp(E.Button, E.Shift, P); break;
      case TEventKind::MouseWheel: F->DispatchMouseWheel(E.Shift, E.WheelX, E.WheelY, P); break;
      case TEventKind::KeyDown: F->DispatchKeyDown(E.Key, E.Shift); break;
      case TEventKind::FingerDown:
        // The first finger down acts as the left mouse button; others are ignored until it is
        // lifted.
        if (FPrimaryFinger < 0) {
          FPrimaryFinger = E.FingerId;
          F->DispatchMouseDown(TMouseButton::mbLeft, E.Shift | ssTouch | ssLeft, P);
        }
        break;
      case TEventKind::FingerMove:
        if (E.FingerId == FPrimaryFinger) F->DispatchMouseMove(E.Shift | ssTouch | ssLeft, P);
        break;
      case TEventKind::FingerUp:
        // No ssLeft here, as the button is no longer held on release.
        if (LPrimaryEnds) F->DispatchMouseUp(TMouseButton::mbLeft, E.Shift | ssTouch, P);
        break;
      case TEventKind::FingerCancel:
        if (LPrimaryEnds) F->DispatchPointerCancel();
        break;
      case TEventKind::PixelScroll: F->DispatchPixelScroll(E.Shift, E.ScrollX / LScale, E.ScrollY / LScale, P); break;
      case TEventKind::ScrollStop: F->DispatchScrollStop(); break;
      case TEventKind::ScrollHold: F->DispatchScrollHold(); break;
      // Sizes go to the nearest unit, where points round down: 1001 pixels at scale 1.25 are 800.8
      // and give 801.
      case TEventKind::WindowResized: F->HandleWindowResized(int(std::lround(E.Width / LScale)), int(std::lround(E.Height / LScale)));
        break;
      case TEventKind::WindowExposed: F->AddDamage(F->ClientRect()); break;
      case TEventKind::WindowClose:
        // Closing the main form ends the program; other forms are only hidden.
        if (F == FMainForm)
          Terminate();
        else
          F->Hide();
        break;
      default: break;
    }
  });
  FInputTime = 0;
}
