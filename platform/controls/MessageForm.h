#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/controls/Form.h"

class TMessageButton;

// A message box's buttons in the order shown: Return picks the first, Esc
// Cancel, else Close, else No, else a lone button.
struct TDialogButton {
  int Result = mrNone;
  const char* Text = "";
  bool ReturnDefault = false, EscapeDefault = false;
};
std::vector<TDialogButton> DialogButtons(TMsgDlgButtons AButtons);

// The platform's message box: a small form in the active style with a
// caption bar, the wrapped text and a row of buttons. Enter presses the
// focused button, Esc gives the escape answer, Tab moves between buttons.
class TMessageForm : public TForm {
  QUENLO_CLASS(TMessageForm)
public:
  TMessageForm(TComponent* AOwner, const std::string& ACaption, const std::string& AText, TMsgDlgButtons AButtons);

  const std::string& Text() const { return FText; }
  // The answer once a button was pressed; mrNone until then.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int A) { FModalResult = A; }
  // What Esc or closing the window answers.
  int EscapeResult() const { return FEscapeResult; }
  const std::vector<TMessageButton*>& Buttons() const { return FButtons; }
  // The caption bar's height.
  static constexpr int CaptionHeight = 32;

  // Shows the form above the others and has the host run the loop until it
  // is answered, its window is closed or the program ends. Input for other
  // forms waits; keys from any of the program's windows come here. Without
  // a host: the escape answer at once.
  int ShowModal();

  void Paint(TCanvas& ACanvas) override;

private:
  void FormKeyDown(std::uint16_t& AKey, TShiftState AShift);

  std::string FText;
  TRect FTextRect;
  int FModalResult = mrNone;
  int FEscapeResult = mrCancel;
  std::vector<TMessageButton*> FButtons;
};

// A push button of the message form: painted in the style's button colours,
// focused with a frame, giving its answer to OnAnswer when clicked.
class TMessageButton : public TWinControl {
  QUENLO_CLASS(TMessageButton)
public:
  TMessageButton(TComponent* AOwner, int AResult);
  int Result() const { return FResult; }
  std::function<void(int AResult)> OnAnswer;
  void Click() override;
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;

private:
  int FResult;
  bool FPressed = false;
};
