#include "detail/ItemDetail1.h"

#include "app/Screens.h"
#include "hub/Catalogue.h"
#include "hub/GroupedItems2.h"

TDetailForm::TDetailForm(TComponent* AOwner) : TForm(AOwner) {
  static const TClassInfo LInfo{"TDetailForm", (EnsureClassesRegistered(), ClassRegistry::Find("TForm")), nullptr, {}};
  static const TClassRegistration LRegistration(LInfo);
  LoadLayout(this, Published(), "TDETAILFORM");
}

const TPublishedTable& TDetailForm::Published() {
  static const TPublishedTable LTable{
      {
          PUBLISH_FIELD(TDetailForm, Panel1),      PUBLISH_FIELD(TDetailForm, TitleLabel),
          PUBLISH_FIELD(TDetailForm, Image1),      PUBLISH_FIELD(TDetailForm, ScrollBox1),
          PUBLISH_FIELD(TDetailForm, Image2),      PUBLISH_FIELD(TDetailForm, TextPanel),
          PUBLISH_FIELD(TDetailForm, ItemTitle),   PUBLISH_FIELD(TDetailForm, ItemSubtitle),
          PUBLISH_FIELD(TDetailForm, AppBar),      PUBLISH_FIELD(TDetailForm, CloseButton),
          PUBLISH_FIELD(TDetailForm, GestureManager1), PUBLISH_FIELD(TDetailForm, ActionList1),
          PUBLISH_FIELD(TDetailForm, Action1),
      },
      {
          PUBLISH_NOTIFY(TDetailForm, BackToMainForm),
          PUBLISH_NOTIFY(TDetailForm, FormShow),
          PUBLISH_NOTIFY(TDetailForm, FormCreate),
          PUBLISH_NOTIFY(TDetailForm, Action1Execute),
          PUBLISH_NOTIFY(TDetailForm, FormResize),
          PUBLISH_KEY(TDetailForm, FormKeyDown),
          PUBLISH_GESTURE(TDetailForm, FormGesture),
      }};
  return LTable;
}

void TDetailForm::FormCreate(TObject*) { GridForm->PickImageColor(Image2, clBtnShadow); }

void TDetailForm::FormShow(TObject*) {
  AppBarShow(0);
  TItemCaptions L = CaptionsForKey(GridForm->SelectedGroup);
  TitleLabel->SetCaption(L.Header);
  ItemTitle->SetCaption(L.ItemTitle);
}

void TDetailForm::BackToMainForm(TObject*) {
  Hide();
  GridForm->BringToFront();
}

void TDetailForm::FormResize(TObject*) { AppBarResize(); }

void TDetailForm::Action1Execute(TObject*) { AppBarShow(-1); }

void TDetailForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  if (Key == vk::Escape)
    AppBarShow(-1);
  else
    AppBarShow(0);
}

void TDetailForm::FormGesture(TObject*, const TGestureEventInfo&, bool&) { AppBarShow(0); }

void TDetailForm::AppBarShow(int mode) {
  if (mode == -1) mode = AppBar->Visible() ? 0 : 1;
  if (mode != 0) {
    AppBar->SetVisible(true);
    AppBar->BringToFront();
  } else {
    AppBar->SetVisible(false);
  }
}

void TDetailForm::AppBarResize() { AppBar->SetBounds(0, Height() - 75, Width(), 75); }
