/*
 * Declares the hub form, whose public pointers and handlers are published by name for the layout
 * to bind. The layout fills the pointers during construction, and its events then call the
 * handlers. A tap leaves its result in SelectedGroup and reports it through OnOpenItem, which the
 * owner of the form sets.
 */
#pragma once
#include <string>

#include "platform/actions/Actions.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Form.h"
#include "platform/controls/StdCtrls.h"
#include "platform/input/GestureManager.h"
#include "platform/streaming/Registry.h"

// The hub screen: a tall header and three groups of tiles that scroll sideways.
class TGridForm : public TForm {
  QUENLO_CLASS(TGridForm)
public:
  explicit TGridForm(TComponent* AOwner);

  // From here to Action1 the names have to match both Published() and the layout. The pointers
  // stay null until the constructor has loaded it.
  TScrollBox* ScrollBox2 = nullptr;
  TPanel* GroupPanel1 = nullptr;
  TFlowPanel* FlowPanel1 = nullptr;
  // Each tile is a run of five fields: its panel, its image, the strip panel and the two labels,
  // title first, as in the catalogue's rows.
  TPanel* GroupPanel1_1 = nullptr;
  TImage* Image1 = nullptr;
  TPanel* Panel5 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TPanel* GroupPanel1_2 = nullptr;
  TImage* Image2 = nullptr;
  TPanel* Panel6 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label9 = nullptr;
  TPanel* GroupPanel1_3 = nullptr;
  TImage* Image3 = nullptr;
  TPanel* Panel4 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label8 = nullptr;
  TPanel* Panel7 = nullptr;
  TLabel* Label2 = nullptr;
  TPanel* GroupPanel2 = nullptr;
  TLabel* Label7 = nullptr;
  TFlowPanel* FlowPanel2 = nullptr;
  TPanel* GroupPanel2_1 = nullptr;
  TImage* Image4 = nullptr;
  TPanel* Panel2 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label11 = nullptr;
  TPanel* GroupPanel2_2 = nullptr;
  TImage* Image5 = nullptr;
  TPanel* Panel3 = nullptr;
  TLabel* Label16 = nullptr;
  TLabel* Label15 = nullptr;
  TPanel* GroupPanel3 = nullptr;
  TLabel* Label10 = nullptr;
  TFlowPanel* FlowPanel3 = nullptr;
  TPanel* GroupPanel3_1 = nullptr;
  TImage* Image6 = nullptr;
  TPanel* Panel8 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label13 = nullptr;
  // Tiles 3 and 5 come before 2 and 4, the same flow order as in CatalogueTiles.
  TPanel* GroupPanel3_3 = nullptr;
  TImage* Image8 = nullptr;
  TPanel* Panel10 = nullptr;
  TLabel* Label22 = nullptr;
  TLabel* Label21 = nullptr;
  TPanel* GroupPanel3_5 = nullptr;
  TImage* Image10 = nullptr;
  TPanel* Panel12 = nullptr;
  TLabel* Label24 = nullptr;
  TLabel* Label23 = nullptr;
  TPanel* GroupPanel3_2 = nullptr;
  TImage* Image7 = nullptr;
  TPanel* Panel9 = nullptr;
  TLabel* Label18 = nullptr;
  TLabel* Label17 = nullptr;
  TPanel* GroupPanel3_4 = nullptr;
  TImage* Image9 = nullptr;
  TPanel* Panel11 = nullptr;
  TLabel* Label20 = nullptr;
  TLabel* Label19 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label1 = nullptr;
  TPanel* AppBar = nullptr;
  // Not a tile picture: it is left out of the repainting in ScrollBox2Resize, and Image11Click
  // ends the program.
  TImage* Image11 = nullptr;
  TGestureManager* GestureManager1 = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction* Action1 = nullptr;

  // Name of the tapped control's parent, rewritten on each tap before OnOpenItem runs; empty if
  // the sender has no parent or is not on this form.
  std::string SelectedGroup;
  // A tile was tapped and SelectedGroup names it: the program opens its detail.
  TNotifyEvent OnOpenItem;

  void PickImageColor(TImage* img, TColor AColor);

  void ScrollBox2Resize(TObject* Sender);
  // Named after the first tile, but it works from Sender and so can serve every tile.
  void GroupPanel1_1Click(TObject* Sender);
  void Image11Click(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormShow(TObject* Sender);
  void Action1Execute(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void FormGesture(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled);

  static const TPublishedTable& Published();

private:
  // Takes -1 to toggle, 0 to hide and another value to show.
  void AppBarShow(int mode);
  void AppBarResize();
};
