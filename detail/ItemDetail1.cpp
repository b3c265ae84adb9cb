/*
 * Runs the detail screen, from loading its layout to filling and colouring its controls. The
 * constructor passes the table from Published() to LoadLayout, which ties the layout's names to
 * the fields and handlers of the class. The handlers then do the work: FormCreate sets colours,
 * and FormShow asks OnGetItem for the captions and adds the text to the memos. OnGetItem and
 * OnBack are the only ties to the rest of the program, so this code needs no knowledge of the hub.
 * Keys, gestures, the action and FormShow all go through AppBarShow, which keeps no state but the
 * bar's own visibility.
 */
#include "detail/ItemDetail1.h"

#include "platform/app/Application.h"
#include "platform/graphics/Canvas.h"
#include "platform/styles/StyleManager.h"

namespace {
// The rectangle comes from the image's size at the time of the call, so an image that grows later
// is not covered by this fill.
void FillImage(TImage* AImage, TColor AColor) {
  TCanvas& LCanvas = AImage->Canvas();
  LCanvas.Brush().Color = AColor;
  LCanvas.Brush().Style = TBrushStyle::bsSolid;
  LCanvas.FillRect({0, 0, AImage->Width(), AImage->Height()});
  LCanvas.Refresh();
}
}  // namespace

// Built on the first call and kept until the program ends, so the reference can be held.
const std::string& DetailFiller() {
  static const std::string L =
      "Sed ut perspiciatis unde omnis iste natus error sit voluptatem accusantium doloremque laudantium, totam rem "
      "aperiam, eaque ipsa quae ab illo inventore veritatis et quasi architecto beatae vitae dicta sunt explicabo. "
      "Nemo enim ipsam voluptatem quia voluptas sit aspernatur aut odit aut fugit, sed quia consequuntur magni dolores "
      "eos qui ratione voluptatem sequi nesciunt. Neque porro quisquam est, qui dolorem ipsum quia dolor sit amet, "
      "consectetur, adipisci velit, sed quia non numquam eius modi tempora incidunt ut labore et dolore magnam aliquam "
      "quaerat voluptatem. Ut enim ad minima veniam, quis nostrum exercitationem ullam corporis suscipit laboriosam, "
      "nisi ut aliquid ex ea commodi consequatur? Quis autem vel eum iure reprehenderit qui in ea voluptate velit esse "
      "quam nihil molestiae consequatur, vel illum qui dolorem eum fugiat quo voluptas nulla pariatur?";
  return L;
}

const std::string& DetailText() {
  // The lambda runs once, on the first call. Each copy brings its own blank line, so the text also
  // ends with one.
  static const std::string L = [] {
    std::string S;
    for (int I = 0; I < 6; ++I) S += DetailFiller() + "\r\n\r\n";
    return S;
  }();
  return L;
}

TDetailForm::TDetailForm(TComponent* AOwner) : TForm(AOwner) {
  // The comma operator runs EnsureClassesRegistered() before the lookup of "TForm". Both statics
  // are set up once, however many forms are created, and LRegistration needs LInfo built first.
  static const TClassInfo LInfo{"TDetailForm", (EnsureClassesRegistered(), ClassRegistry::Find("TForm")), nullptr, {}};
  static const TClassRegistration LRegistration(LInfo);
  // The control pointers are null until the layout is loaded, and the handlers use them unchecked,
  // so the layout has to supply the controls they touch.
  LoadLayout(this, Published(), "TDETAILFORM");
}

// A control or handler that the layout refers to needs its entry here under the same name.
const TPublishedTable& TDetailForm::Published() {
  static const TPublishedTable LTable{
      {
          PUBLISH_FIELD(TDetailForm, Panel1),      PUBLISH_FIELD(TDetailForm, TitleLabel),
          PUBLISH_FIELD(TDetailForm, Image1),      PUBLISH_FIELD(TDetailForm, ScrollBox1),
          PUBLISH_FIELD(TDetailForm, Image2),      PUBLISH_FIELD(TDetailForm, TextPanel),
          PUBLISH_FIELD(TDetailForm, ItemTitle),   PUBLISH_FIELD(TDetailForm, ItemSubtitle),
          PUBLISH_FIELD(TDetailForm, Memo1),       PUBLISH_FIELD(TDetailForm, Memo2),
          PUBLISH_FIELD(TDetailForm, Memo3),       PUBLISH_FIELD(TDetailForm, Memo4),
          PUBLISH_FIELD(TDetailForm, AppBar),      PUBLISH_FIELD(TDetailForm, CloseButton),
          PUBLISH_FIELD(TDetailForm, GestureManager1), PUBLISH_FIELD(TDetailForm, ActionList1),
          PUBLISH_FIELD(TDetailForm, Action1),
      },
      {
          PUBLISH_NOTIFY(TDetailForm, BackToMainForm),
          PUBLISH_NOTIFY(TDetailForm, FormShow),
          PUBLISH_NOTIFY(TDetailForm, FormCreate),
          PUBLISH_NOTIFY(TDetailForm, Action1Execute),
          PUBLISH_NOTIFY(TDetailForm, CloseActionExecute),
          PUBLISH_NOTIFY(TDetailForm, FormResize),
          PUBLISH_KEY(TDetailForm, FormKeyDown),
          PUBLISH_GESTURE(TDetailForm, FormGesture),
      }};
  return LTable;
}

void TDetailForm::FormCreate(TObject*) {
  TCustomStyle* LStyle = TStyleManager::ActiveStyle();
  TColor MemoColor = LStyle->GetStyleColor(scGenericBackground);
  TColor MemoFontColor = LStyle->GetStyleFontColor(sfButtonTextNormal);
  for (TMemo* LMemo : {Memo1, Memo2, Memo3, Memo4}) {
    LMemo->SetColor(MemoColor);
    LMemo->Font().SetColor(MemoFontColor);
  }
  FillImage(Image2, clBtnShadow);
}

void TDetailForm::FormShow(TObject*) {
  AppBarShow(0);
  std::string LHeader, LItemTitle;
  // Without a handler both strings stay empty, and so do the two captions.
  if (OnGetItem) OnGetItem(this, LHeader, LItemTitle);
  TitleLabel->SetCaption(LHeader);
  ItemTitle->SetCaption(LItemTitle);
  const std::string& memoStr = DetailText();
  for (TMemo* LMemo : {Memo1, Memo2, Memo3, Memo4}) LMemo->AddLine(memoStr);
}

void TDetailForm::BackToMainForm(TObject*) {
  // The form hides first, so OnBack runs with this screen already gone.
  Hide();
  if (OnBack) OnBack(this);
}

void TDetailForm::FormResize(TObject*) { AppBarResize(); }

void TDetailForm::Action1Execute(TObject*) { AppBarShow(-1); }

void TDetailForm::CloseActionExecute(TObject*) { Application->Terminate(); }

void TDetailForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  // Escape toggles the bar; another key hides it.
  if (Key == vk::Escape)
    AppBarShow(-1);
  else
    AppBarShow(0);
}

void TDetailForm::FormGesture(TObject*, const TGestureEventInfo&, bool&) { AppBarShow(0); }

void TDetailForm::AppBarShow(int mode) {
  // Mode -1 is turned into its opposite state first: a visible bar gives 0 and is hidden, a hidden
  // one gives 1 and is shown.
  if (mode == -1) mode = AppBar->Visible() ? 0 : 1;
  if (mode != 0) {
    AppBar->SetVisible(true);
    AppBar->BringToFront();
  } else {
    AppBar->SetVisible(false);
  }
}

// Keeps the bar as a strip 75 high along the bottom: with a form height of 800 its top is at 725.
void TDetailForm::AppBarResize() { AppBar->SetBounds(0, Height() - 75, Width(), 75); }
