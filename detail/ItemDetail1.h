#pragma once
#include <string>

#include "platform/actions/Actions.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Memo.h"
#include "platform/controls/Form.h"
#include "platform/controls/StdCtrls.h"
#include "platform/input/GestureManager.h"
#include "platform/streaming/Registry.h"

// The filler paragraph, and the detail text: the filler and a blank line, six times.
const std::string& DetailFiller();
const std::string& DetailText();

// The captions of the item to show: its header and its title.
using TGetItemEvent = std::function<void(TObject* Sender, std::string& Header, std::string& ItemTitle)>;

// The detail screen of the item last opened on the hub.
class TDetailForm : public TForm {
  QUENLO_CLASS(TDetailForm)
public:
  explicit TDetailForm(TComponent* AOwner);

  TPanel* Panel1 = nullptr;
  TLabel* TitleLabel = nullptr;
  TImage* Image1 = nullptr;
  TScrollBox* ScrollBox1 = nullptr;
  TImage* Image2 = nullptr;
  TPanel* TextPanel = nullptr;
  TLabel* ItemTitle = nullptr;
  TLabel* ItemSubtitle = nullptr;
  TMemo* Memo1 = nullptr;
  TMemo* Memo2 = nullptr;
  TMemo* Memo3 = nullptr;
  TMemo* Memo4 = nullptr;
  TPanel* AppBar = nullptr;
  TImage* CloseButton = nullptr;
  TGestureManager* GestureManager1 = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction* Action1 = nullptr;

  // The program, which links the screens, says what is shown as the screen
  // shows, and takes the way back.
  TGetItemEvent OnGetItem;
  TNotifyEvent OnBack;

  void BackToMainForm(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCreate(TObject* Sender);
  void Action1Execute(TObject* Sender);
  void CloseActionExecute(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void FormGesture(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled);

  static const TPublishedTable& Published();

private:
  void AppBarShow(int mode);
  void AppBarResize();
};
