#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/core/Types.h"

class TForm;
class TGraphic;

// What forms and controls ask of the program around them: the window
// system, the loop, and the bookkeeping of shown forms. One host at a time,
// the application while it lives. Without one (headless tests), forms make
// no window and handlers run unguarded.
class TFormHost {
public:
  virtual ~TFormHost() = default;

  // Runs a handler as the loop runs them: a failure is reported, and false returned.
  virtual bool RunGuarded(const std::function<void()>& ACall) = 0;

  virtual TBackend& Backend() = 0;
  // The backend's scale, and its work area in layout units.
  virtual double Scale() = 0;
  virtual TRect WorkArea() = 0;
  // When the event being dispatched happened (between events, now).
  virtual std::uint64_t InputTimeMs() const = 0;
  virtual bool TouchFirst() const = 0;

  // What a form's window is made with.
  virtual TForm* MainForm() const = 0;
  virtual bool MainFormOnTaskBar() const = 0;
  virtual const std::string& AppId() const = 0;
  virtual const std::vector<std::unique_ptr<TGraphic>>& IconImages() = 0;

  // The shown forms, kept by the host.
  virtual TForm* ActiveForm() const = 0;
  virtual void FormWindowCreated(TForm* AForm) = 0;
  virtual void FormShown(TForm* AForm) = 0;
  virtual void FormHidden(TForm* AForm) = 0;
  virtual void FormToFront(TForm* AForm) = 0;
  virtual void FormDestroyed(TForm* AForm) = 0;
  // Frames for a running animation of this form, until it says it is done.
  virtual void StartAnimation(TForm* AForm) = 0;
  // Runs the loop with AForm modal until AAnswered is true, the form is
  // hidden or the program ends: meanwhile pointer input for other forms is
  // dropped and keys go to it.
  virtual void RunModal(TForm* AForm, const std::function<bool()>& AAnswered) = 0;
};

TFormHost* FormHost();
void SetFormHost(TFormHost* AHost);

// Runs a handler through the host, or as it is without one.
template <class F>
void RunHandler(F&& ACall) {
  if (TFormHost* LHost = FormHost())
    LHost->RunGuarded(ACall);
  else
    ACall();
}
