/*
 * Runs the hub screen: it loads the layout, sizes and paints the tile groups, and turns a tap on a
 * tile into a request to open its detail. The constructor gives LoadLayout the table from
 * Published(), through which the layout reaches the fields and handlers. A resize of the scroll
 * box sets the group heights and repaints the ten images from the catalogue's colour cycle. A tap
 * goes through FindSender to the name in SelectedGroup, which has to be set before OnOpenItem is
 * called. The remaining handlers show, hide or place the app bar, or end the program.
 */
#include "hub/GroupedItems2.h"

#include "hub/Catalogue.h"
#include "platform/app/Application.h"
#include "platform/graphics/Canvas.h"

namespace {
// The control in ARoot's tree that sent an event, found by address.
const TControl* FindSender(const TWinControl* ARoot, const TObject* ASender) {
  // Addresses are compared as TObject pointers, so the sender is never cast down to a control. An
  // object outside the tree simply matches nothing.
  if (static_cast<const TObject*>(ARoot) == ASender) return ARoot;
  for (int I = 0; I < ARoot->ControlCount(); ++I) {
    const TControl* C = ARoot->Controls(I);
    if (static_cast<const TObject*>(C) == ASender) return C;
    // Only windowed controls can hold children, so the search goes deeper through these alone,
    // depth first.
    if (const TWinControl* W = C->AsWinControl())
      if (const TControl* L = FindSender(W, ASender)) return L;
  }
  return nullptr;
}
}  // namespace

TGridForm::TGridForm(TComponent* AOwner) : TForm(AOwner) {
  // The parent class has to be registered before "TForm" is looked up, which the comma operator
  // ensures. Being static, the registration happens once for all forms of this class.
  static const TClassInfo LInfo{"TGridForm", (EnsureClassesRegistered(), ClassRegistry::Find("TForm")), nullptr, {}};
  static const TClassRegistration LRegistration(LInfo);
  // Fills the control pointers, which are null before this call and used unchecked in the
  // handlers.
  LoadLayout(this, Published(), "TGRIDFORM");
}

// The link between the layout's names and this class: a renamed field or handler has to change
// here and in the layout alike.
const TPublishedTable& TGridForm::Published() {
  static const TPublishedTable LTable{
      {
          PUBLISH_FIELD(TGridForm, ScrollBox2),    PUBLISH_FIELD(TGridForm, GroupPanel1),
          PUBLISH_FIELD(TGridForm, FlowPanel1),    PUBLISH_FIELD(TGridForm, GroupPanel1_1),
          PUBLISH_FIELD(TGridForm, Image1),        PUBLISH_FIELD(TGridForm, Panel5),
          PUBLISH_FIELD(TGridForm, Label3),        PUBLISH_FIELD(TGridForm, Label4),
          PUBLISH_FIELD(TGridForm, GroupPanel1_2), PUBLISH_FIELD(TGridForm, Image2),
          PUBLISH_FIELD(TGridForm, Panel6),        PUBLISH_FIELD(TGridForm, Label5),
          PUBLISH_FIELD(TGridForm, Label9),        PUBLISH_FIELD(TGridForm, GroupPanel1_3),
          PUBLISH_FIELD(TGridForm, Image3),        PUBLISH_FIELD(TGridForm, Panel4),
          PUBLISH_FIELD(TGridForm, Label6),        PUBLISH_FIELD(TGridForm, Label8),
          PUBLISH_FIELD(TGridForm, Panel7),        PUBLISH_FIELD(TGridForm, Label2),
          PUBLISH_FIELD(TGridForm, GroupPanel2),   PUBLISH_FIELD(TGridForm, Label7),
          PUBLISH_FIELD(TGridForm, FlowPanel2),    PUBLISH_FIELD(TGridForm, GroupPanel2_1),
          PUBLISH_FIELD(TGridForm, Image4),        PUBLISH_FIELD(TGridForm, Panel2),
          PUBLISH_FIELD(TGridForm, Label12),       PUBLISH_FIELD(TGridForm, Label11),
          PUBLISH_FIELD(TGridForm, GroupPanel2_2), PUBLISH_FIELD(TGridForm, Image5),
          PUBLISH_FIELD(TGridForm, Panel3),        PUBLISH_FIELD(TGridForm, Label16),
          PUBLISH_FIELD(TGridForm, Label15),       PUBLISH_FIELD(TGridForm, GroupPanel3),
          PUBLISH_FIELD(TGridForm, Label10),       PUBLISH_FIELD(TGridForm, FlowPanel3),
          PUBLISH_FIELD(TGridForm, GroupPanel3_1), PUBLISH_FIELD(TGridForm, Image6),
          PUBLISH_FIELD(TGridForm, Panel8),        PUBLISH_FIELD(TGridForm, Label14),
          PUBLISH_FIELD(TGridForm, Label13),       PUBLISH_FIELD(TGridForm, GroupPanel3_3),
          PUBLISH_FIELD(TGridForm, Image8),        PUBLISH_FIELD(TGridForm, Panel10),
          PUBLISH_FIELD(TGridForm, Label22),       PUBLISH_FIELD(TGridForm, Label21),
          PUBLISH_FIELD(TGridForm, GroupPanel3_5), PUBLISH_FIELD(TGridForm, Image10),
          PUBLISH_FIELD(TGridForm, Panel12),       PUBLISH_FIELD(TGridForm, Label24),
          PUBLISH_FIELD(TGridForm, Label23),       PUBLISH_FIELD(TGridForm, GroupPanel3_2),
          PUBLISH_FIELD(TGridForm, Image7),        PUBLISH_FIELD(TGridForm, Panel9),
          PUBLISH_FIELD(TGridForm, Label18),       PUBLISH_FIELD(TGridForm, Label17),
          PUBLISH_FIELD(TGridForm, GroupPanel3_4), PUBLISH_FIELD(TGridForm, Image9),
          PUBLISH_FIELD(TGridForm, Panel11),       PUBLISH_FIELD(TGridForm, Label20),
          PUBLISH_FIELD(TGridForm, Label19),       PUBLISH_FIELD(TGridForm, Panel1),
          PUBLISH_FIELD(TGridForm, Label1),        PUBLISH_FIELD(TGridForm, AppBar),
          PUBLISH_FIELD(TGridForm, Image11),       PUBLISH_FIELD(TGridForm, GestureManager1),
          PUBLISH_FIELD(TGridForm, ActionList1),   PUBLISH_FIELD(TGridForm, Action1),
      },
      {
          PUBLISH_NOTIFY(TGridForm, ScrollBox2Resize),
          PUBLISH_NOTIFY(TGridForm, GroupPanel1_1Click),
          PUBLISH_NOTIFY(TGridForm, Image11Click),
          PUBLISH_NOTIFY(TGridForm, FormResize),
          PUBLISH_NOTIFY(TGridForm, FormShow),
          PUBLISH_NOTIFY(TGridForm, Action1Execute),
          PUBLISH_KEY(TGridForm, FormKeyDown),
          PUBLISH_GESTURE(TGridForm, FormGesture),
      }};
  return LTable;
}

// Fills the area the image has now. ScrollBox2Resize calls this again for each image after a
// resize.
void TGridForm::PickImageColor(TImage* img, TColor AColor) {
  TCanvas& LCanvas = img->Canvas();
  LCanvas.Brush().Color = AColor;
  LCanvas.Brush().Style = TBrushStyle::bsSolid;
  LCanvas.FillRect({0, 0, img->Width(), img->Height()});
  LCanvas.Refresh();
}

void TGridForm::ScrollBox2Resize(TObject*) {
  // Leaves 10 units free below each group: a client height of 600 makes the groups 590 high.
  GroupPanel1->SetHeight(ScrollBox2->ClientHeight() - 10);
  GroupPanel2->SetHeight(ScrollBox2->ClientHeight() - 10);
  GroupPanel3->SetHeight(ScrollBox2->ClientHeight() - 10);
  // Listed by image number, not in the order of the fields, because the position decides the
  // colour: entry K - 1 has to be image K.
  TImage* LImages[] = {Image1, Image2, Image3, Image4, Image5, Image6, Image7, Image8, Image9, Image10};
  for (int K = 1; K <= 10; ++K) PickImageColor(LImages[K - 1], ImageFillColor(K));
}

// Serves the tiles with one handler. The key is the name of the sender's parent, so a tap on a
// control inside GroupPanel1_1 yields "GroupPanel1_1", which CaptionsForKey can split.
void TGridForm::GroupPanel1_1Click(TObject* Sender) {
  const TControl* LSender = FindSender(this, Sender);
  // A sender that is not found, or has no parent, clears the key instead of leaving the previous
  // tile's name in it.
  SelectedGroup = LSender && LSender->Parent() ? LSender->Parent()->Name() : std::string();
  if (OnOpenItem) OnOpenItem(this);
}

void TGridForm::Image11Click(TObject*) { Application->Terminate(); }

void TGridForm::FormResize(TObject*) { AppBarResize(); }

void TGridForm::FormShow(TObject*) { AppBarShow(0); }

void TGridForm::Action1Execute(TObject*) { AppBarShow(-1); }

void TGridForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  // Escape toggles the bar; another key hides it. Key itself is left unchanged.
  if (Key == vk::Escape)
    AppBarShow(-1);
  else
    AppBarShow(0);
}

void TGridForm::FormGesture(TObject*, const TGestureEventInfo&, bool&) { AppBarShow(0); }

void TGridForm::AppBarShow(int mode) {
  // Mode -1 means toggle and is settled from the bar's present state: visible becomes 0, hidden
  // becomes 1.
  if (mode == -1) mode = AppBar->Visible() ? 0 : 1;
  if (mode != 0) {
    AppBar->SetVisible(true);
    // Raised each time it is shown, so that sibling controls do not cover it.
    AppBar->BringToFront();
  } else {
    AppBar->SetVisible(false);
  }
}

// Spans the form's width at the bottom, 75 high. Nothing but FormResize calls this, so the bar's
// place follows the form through that event.
void TGridForm::AppBarResize() { AppBar->SetBounds(0, Height() - 75, Width(), 75); }
