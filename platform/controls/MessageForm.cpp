/*
 * Builds and runs a modal message box whose size follows its text. The constructor turns the
 * button flags into an ordered list, measures the text to settle width and height, then creates
 * the buttons and centres the form. ShowModal clears the modal result and has the host loop until
 * it differs from mrNone; a button's OnAnswer callback or Esc in FormKeyDown sets it. Measuring
 * and painting share one wrapped layout routine and one width, so lines break in the same places
 * both times.
 */
#include "platform/controls/MessageForm.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/controls/FormHost.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextEngine.h"
#include "platform/styles/StyleManager.h"

namespace {

constexpr int KPadding = 24, KButtonWidth = 96, KButtonHeight = 32, KButtonGap = 8;
constexpr int KMinWidth = 340, KMaxWidth = 640;

const TCustomStyle& Style() { return *TStyleManager::ActiveStyle(); }

// The caller owns the returned layout and must release it with g_object_unref. AWidth is in
// pixels; zero or less turns wrapping off, leaving only the text's own line breaks.
PangoLayout* WrappedLayout(const TFont& AFont, const std::string& AText, int AWidth) {
  TextEngine::EnsureFonts();
  PangoLayout* L = pango_layout_new(TextEngine::Context());
  pango_layout_set_font_description(L, TextEngine::FontDescription(AFont));
  pango_layout_set_width(L, AWidth > 0 ? AWidth * PANGO_SCALE : -1);
  // Breaks inside a word only when the word alone is wider than the line, so a long path still
  // wraps.
  pango_layout_set_wrap(L, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(L, AText.data(), static_cast<int>(AText.size()));
  return L;
}

TSize LayoutSize(const TFont& AFont, const std::string& AText, int AWidth) {
  PangoLayout* L = WrappedLayout(AFont, AText, AWidth);
  int W = 0, H = 0;
  pango_layout_get_pixel_size(L, &W, &H);
  g_object_unref(L);
  return {W, H};
}

}  // namespace

std::vector<TDialogButton> DialogButtons(TMsgDlgButtons AButtons) {
  static const struct {
    TMsgDlgBtn Button;
    TModalResult Result;
    const char* Text;
  } KOrder[] = {{mbOK, mrOk, "OK"},         {mbYes, mrYes, "Yes"},          {mbNo, mrNo, "No"},
                {mbRetry, mrRetry, "Retry"}, {mbAbort, mrAbort, "Abort"},    {mbIgnore, mrIgnore, "Ignore"},
                {mbCancel, mrCancel, "Cancel"}, {mbClose, mrClose, "Close"}};
  // Flags that name none of these buttons fall back to OK, so the list is never empty.
  if (!(AButtons & (mbOK | mbYes | mbNo | mbRetry | mbAbort | mbIgnore | mbCancel | mbClose))) AButtons = mbOK;
  std::vector<TDialogButton> L;
  // The first entry added finds the list empty and becomes the Return default: mbYes | mbNo |
  // mbCancel gives Yes, No, Cancel with Yes marked.
  for (const auto& B : KOrder)
    if (AButtons & B.Button) L.push_back({B.Result, B.Text, L.empty(), false});
  auto LEscape = std::find_if(L.begin(), L.end(), [](auto& B) { return B.Result == mrCancel; });
  if (LEscape == L.end()) LEscape = std::find_if(L.begin(), L.end(), [](auto& B) { return B.Result == mrClose; });
  if (LEscape == L.end()) LEscape = std::find_if(L.begin(), L.end(), [](auto& B) { return B.Result == mrNo; });
  // Abort, Retry and Ignore together match none of the searches and are more than one, so no entry
  // gets marked.
  if (LEscape == L.end() && L.size() == 1) LEscape = L.begin();
  if (LEscape != L.end()) LEscape->EscapeDefault = true;
  return L;
}

TMessageForm::TMessageForm(TComponent* AOwner, const std::string& ACaption, const std::string& AText,
                           TMsgDlgButtons AButtons)
    : TForm(AOwner), FText(AText) {
  SetBorderStyle(TBorderStyle::bsNone);
  SetCaption(ACaption);
  Font().SetName("Segoe UI");
  Font().SetHeight(-15);
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, std::uint16_t& AKey, TShiftState AShift) { FormKeyDown(AKey, AShift); };

  const std::vector<TDialogButton> LButtons = DialogButtons(AButtons);
  // Without an escape button, Esc and closing answer Cancel, as the platform does.
  for (const TDialogButton& B : LButtons)
    if (B.EscapeDefault) FEscapeResult = B.Result;

  // N buttons have N - 1 gaps, so one gap comes off: three buttons need 3 * 104 - 8 = 304 pixels.
  const int LButtonsWidth = static_cast<int>(LButtons.size()) * (KButtonWidth + KButtonGap) - KButtonGap;
  // Measured unwrapped for the natural width, then again at the final width, because wrapping
  // changes the height. Text 100 wide over three buttons gives max(100, 304) + 48 = 352, within
  // the limits.
  const TSize LLine = LayoutSize(Font(), AText, -1);
  const int LWidth = std::clamp(std::max(LLine.cx, LButtonsWidth) + 2 * KPadding, KMinWidth, KMaxWidth);
  const TSize LText = LayoutSize(Font(), AText, LWidth - 2 * KPadding);
  FTextRect = TRect::Bounds(KPadding, CaptionHeight + 20, LWidth - 2 * KPadding, LText.cy);
  // Text 40 high spans 52 to 92, so the form is 92 + 24 + 32 + 16 = 164 high and the buttons start
  // at 116.
  const int LHeight = FTextRect.Bottom + KPadding + KButtonHeight + 16;

  // Starting here, the last button ends exactly KPadding short of the right edge.
  int X = LWidth - KPadding - LButtonsWidth;
  for (const TDialogButton& B : LButtons) {
    auto* LButton = new TMessageButton(this, B.Result);
    LButton->OnAnswer = [this](int AResult) { SetModalResult(AResult); };
    LButton->SetCaption(B.Text);
    LButton->SetBounds(X, LHeight - 16 - KButtonHeight, KButtonWidth, KButtonHeight);
    LButton->SetTabOrder(static_cast<int>(FButtons.size()));
    LButton->SetParent(this);
    FButtons.push_back(LButton);
    X += KButtonWidth + KButtonGap;
  }
  // Without a host the area equals the form's own size, so centring leaves it at 0, 0.
  TRect LArea = FormHost() ? FormHost()->WorkArea() : TRect{0, 0, LWidth, LHeight};
  SetBounds(LArea.Left + (LArea.Width() - LWidth) / 2, LArea.Top + (LArea.Height() - LHeight) / 2, LWidth, LHeight);
  if (!FButtons.empty()) SetActiveControl(FButtons.front());
}

void TMessageForm::FormKeyDown(std::uint16_t& AKey, TShiftState AShift) {
  if (AShift & (ssAlt | ssCtrl)) return;
  if (AKey == vk::Return) {
    auto LFocused = std::find(FButtons.begin(), FButtons.end(), ActiveControl());
    // With the focus on none of the buttons, Return presses the first one, which DialogButtons
    // marked as the Return default.
    if (LFocused == FButtons.end()) LFocused = FButtons.begin();
    if (LFocused != FButtons.end()) (*LFocused)->Click();
    AKey = 0;
  } else if (AKey == vk::Escape) {
    // Sets the answer without clicking a button, so OnAnswer does not run; the changed result is
    // what ends the loop in ShowModal.
    FModalResult = FEscapeResult;
    AKey = 0;
  }
}

void TMessageForm::Paint(TCanvas& ACanvas) {
  const TCustomStyle& S = Style();
  const TRect LAll = ClientRect();
  ACanvas.FillRectRGB(LAll, S.GetStyleColor(scWindow));
  ACanvas.FillRectRGB({0, 0, LAll.Right, CaptionHeight}, S.GetSystemColor(clActiveCaption));
  const TSize LCaption = TextEngine::MeasureText(Font(), Caption());
  ACanvas.TextOutRGB(12, (CaptionHeight - LCaption.cy) / 2, Caption(), Font(), S.GetStyleFontColor(sfCaptionTextNormal));
  // Drawn after the two fills, which would otherwise cover it.
  ACanvas.FrameRectRGB(LAll, S.GetStyleColor(scBorder));

  PangoLayout* L = WrappedLayout(Font(), FText, FTextRect.Width());
  cairo_t* Cr = ACanvas.Handle();
  // Save and restore keep the text colour from leaking into whatever is drawn next on this canvas.
  cairo_save(Cr);
  CairoSetColor(Cr, S.GetStyleFontColor(sfWindowTextNormal));
  cairo_move_to(Cr, FTextRect.Left, FTextRect.Top);
  pango_cairo_show_layout(Cr, L);
  cairo_restore(Cr);
  g_object_unref(L);
}

int TMessageForm::ShowModal() {
  // Without this reset, a form shown a second time would end at once with its previous answer.
  FModalResult = mrNone;
  Show();
  BringToFront();
  TFormHost* LHost = FormHost();
  if (!LHost) return FEscapeResult;
  LHost->RunModal(this, [this] { return FModalResult != mrNone; });
  if (FModalResult == mrNone) FModalResult = FEscapeResult;
  Hide();
  return FModalResult;
}

TMessageButton::TMessageButton(TComponent* AOwner, int AResult) : TWinControl(AOwner), FResult(AResult) {
  SetTabStop(true);
  SetParentFont(true);
}

// Space in KeyDown and Return in the form both end here, so the answer is given in one place.
void TMessageButton::Click() {
  TWinControl::Click();
  if (OnAnswer) OnAnswer(FResult);
}

void TMessageButton::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  FPressed = AButton == TMouseButton::mbLeft;
  Invalidate();
  TWinControl::MouseDown(AButton, AShift, X, Y);
}

void TMessageButton::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  FPressed = false;
  Invalidate();
  TWinControl::MouseUp(AButton, AShift, X, Y);
}

void TMessageButton::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // Space clicks on key down, not on release, and the key does not reach the inherited handler.
  if (AKey == vk::Space && !(AShift & (ssAlt | ssCtrl))) {
    AKey = 0;
    Click();
    return;
  }
  TWinControl::KeyDown(AKey, AShift);
}

void TMessageButton::Paint(TCanvas& ACanvas) {
  const TCustomStyle& S = Style();
  const bool LFocused = Focused();
  const TRect R = ClientRect();
  // Pressed outranks focused here and in the text colour below, so the two must keep the same
  // order.
  ACanvas.FillRectRGB(R, S.GetStyleColor(FPressed ? scButtonPressed : LFocused ? scButtonFocused : scButtonNormal));
  ACanvas.FrameRectRGB(R, LFocused ? S.GetSystemColor(clHighlight) : S.GetStyleColor(scBorder), LFocused ? 2 : 1);
  const TColor LText =
      S.GetStyleFontColor(FPressed ? sfButtonTextPressed : LFocused ? sfButtonTextFocused : sfButtonTextNormal);
  const TSize LSize = TextEngine::MeasureText(Font(), Caption());
  ACanvas.TextOutRGB((R.Width() - LSize.cx) / 2, (R.Height() - LSize.cy) / 2, Caption(), Font(), LText);
}
