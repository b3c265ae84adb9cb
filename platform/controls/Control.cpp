/*
 * Holds the behaviour shared by controls: joining a parent, bounds, inherited font and colour,
 * visibility, and the repaints and layout work that follow from them. Changes to bounds funnel
 * through ChangeBounds, which damages the old and the new place. Layout is not done here: the code
 * marks the parent or the root of the tree, and a later pass does the work. Damage climbs the
 * parent chain, clipped on the way, and lands on the form at the top. Code that alters geometry,
 * visibility or parent depends on damaging while the old state still holds.
 */
#include "platform/controls/Control.h"

#include "platform/controls/Form.h"
#include "platform/controls/FormHost.h"
#include "platform/controls/WinControl.h"
#include "platform/styles/StyleManager.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // An edit made straight to the font ends the following of the parent's font, so a later
  // SetParent leaves it alone.
  FFont.OnChange = [this] {
    FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  BeginDestroy();
  if (TAccessListener* L = AccessListener()) L->ControlFreed(this);
  if (FParent) {
    if (!FParent->Destroying()) Invalidate();
    FParent->RemoveControl(this);
  }
}

// Only the layout loader nests, with the object the file encloses this one in.
void TControl::SetParentComponent(TComponent* AParent) {
  if (auto* LParent = dynamic_cast<TWinControl*>(AParent)) SetParent(LParent);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent) {
    // The old area must be damaged while FParent still links to the form; after RemoveControl the
    // climb would find nothing.
    Invalidate();
    FParent->RemoveControl(this);
  }
  if (AParent) {
    AParent->InsertControl(this);
    if (FParentFont) {
      // Copying the parent's font must not count as the user's own edit: the handler would clear
      // FParentFont. It is taken off for the copy, and FontChanged is called by hand instead.
      FFont.OnChange = nullptr;
      FFont.Assign(AParent->Font());
      FFont.OnChange = [this] { FParentFont = false; FontChanged(); };
      FontChanged();
    }
    if (FParentColor) FColor = AParent->Color();
    UpdateAnchorRules();
    RequestAlign();
    Invalidate();
  }
}

void TControl::Loaded() {
  TComponent::Loaded();
  UpdateAnchorRules();
}

bool TControl::ChangeBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Clamping comes before the comparison, so a width of -5 on a control already 0 wide counts as
  // no change.
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return false;
  bool LSized = AWidth != FWidth || AHeight != FHeight;
  // Called once before the fields change and once after, so both the place left behind and the new
  // one are repainted.
  Invalidate();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
  BoundsChanged(LSized);
  return true;
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (!ChangeBounds(ALeft, ATop, AWidth, AHeight)) return;
  // A position set from outside becomes the new reference for the anchors. PlaceBounds skips this
  // and the notices to the parent, so a layout does not overwrite the distances it works from or
  // trigger itself again.
  UpdateAnchorRules();
  if (FParent) {
    if (FAlign != TAlign::alNone) FParent->RequestArrange();
    FParent->ChildBoundsChanged(this);
  }
}

void TControl::PlaceBounds(int ALeft, int ATop, int AWidth, int AHeight) { ChangeBounds(ALeft, ATop, AWidth, AHeight); }

void TControl::BoundsChanged(bool ASizeChanged) {
  // A mere move leaves no Resize pending, and neither does a size set while loading.
  if (!ASizeChanged || Loading()) return;
  FResizePending = true;
  RequestLayout();
}

void TControl::RequestLayout() {
  TControl* L = this;
  while (L->FParent) L = L->FParent;
  L->TreePending();
}

TPointerTarget* TControl::PointerParent() const { return FParent; }

void TControl::Resize() {
  // No handler runs while the screen holding it is being freed.
  if (Destroying() || (Owner() && Owner()->Destroying())) return;
  FResizedOnce = true;
  if (!OnResize) return;
  // Reported here, not by whoever changed the size: a screen being created
  // has no loop around it, and the other controls still hear of their sizes.
  RunHandler([&] { OnResize(this); });
}

void TControl::UpdateAnchorRules() {
  if (!FParent) return;
  TRect LClient = FParent->ClientRect();
  // In a parent with a client width of 300, a control at 200 that is 80 wide keeps a right
  // distance of 20.
  FAnchorRight = LClient.Width() - (FLeft + FWidth);
  FAnchorBottom = LClient.Height() - (FTop + FHeight);
}

void TControl::SetAlign(TAlign A) {
  if (A == FAlign) return;
  FAlign = A;
  RequestAlign();
}

void TControl::SetAnchors(TAnchors A) {
  if (A == FAnchors) return;
  FAnchors = A;
  UpdateAnchorRules();
}

void TControl::RequestAlign() {
  if (FParent) FParent->RequestArrange();
}

void TControl::SetVisible(bool A) {
  if (A == FVisible) return;
  // InvalidateRect ignores hidden controls, so hiding damages before the flag falls and showing
  // damages after it rises.
  if (!A) Invalidate();
  FVisible = A;
  if (A) Invalidate();
  if (FParent) {
    if (FAlign != TAlign::alNone) RequestAlign();
    FParent->ChildBoundsChanged(this);
  }
  if (TAccessListener* L = AccessListener()) L->VisibleChanged(this);
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  if (FParent) return FParent->Showing();
  if (const TForm* LForm = AsForm()) return LForm->FormVisible();
  return false;
}

void TControl::SetColor(TColor A) {
  // Cleared before the comparison: setting the very colour inherited from the parent still pins
  // it.
  FParentColor = false;
  if (A == FColor) return;
  FColor = A;
  ColorChanged();
}

void TControl::SetParentColor(bool A) {
  if (A == FParentColor) return;
  FParentColor = A;
  if (A && FParent) {
    FColor = FParent->Color();
    Invalidate();
  }
}

void TControl::SetParentFont(bool A) {
  if (A == FParentFont) return;
  if (A && FParent) {
    FFont.OnChange = nullptr;
    FFont.Assign(FParent->Font());
    FFont.OnChange = [this] { FParentFont = false; FontChanged(); };
    FontChanged();
  }
  FParentFont = A;
}

void TControl::FontChanged() { Invalidate(); }

void TControl::SetStyleElements(TStyleElements A) {
  if (A == FStyleElements) return;
  FStyleElements = A;
  Invalidate();
}

void TControl::SetCaption(const std::string& A) {
  if (A == FCaption) return;
  FCaption = A;
  CaptionChanged();
  if (TAccessListener* L = AccessListener()) L->CaptionChanged(this);
}

void TControl::BringToFront() {
  if (FParent) FParent->RestackControl(this, true);
}

void TControl::SendToBack() {
  if (FParent) FParent->RestackControl(this, false);
}

TForm* TControl::GetParentForm() const {
  const TControl* L = this;
  while (L->FParent) L = L->FParent;
  return const_cast<TControl*>(L)->AsForm();
}

TPoint TControl::FormOrigin() const {
  TPoint P;
  const TControl* L = this;
  // The root's own Left and Top stay out of the sum. With zero child offsets, a control at (10, 5)
  // in a panel at (20, 30) on the form gives (30, 35).
  while (L->FParent) {
    TPoint LOff = L->FParent->ChildOffset();
    P.X += L->FLeft + LOff.X;
    P.Y += L->FTop + LOff.Y;
    L = L->FParent;
  }
  return P;
}

void TControl::Invalidate() { InvalidateRect({0, 0, FWidth, FHeight}); }

void TControl::InvalidateRect(const TRect& ALocal) {
  if (Destroying() || !FVisible) return;
  TRect R = ALocal.Intersect({0, 0, FWidth, FHeight});
  const TControl* L = this;
  while (L->FParent) {
    const TWinControl* P = L->FParent;
    if (!P->FVisible || P->Destroying()) return;
    TPoint LOff = P->ChildOffset();
    // Moves the rectangle into the parent's coordinates, then cuts it to what the parent shows. A
    // control 30 wide at 90 in a client area 100 wide damages 90 to 100 there, not 90 to 120.
    R = R.Offset(L->FLeft + LOff.X, L->FTop + LOff.Y).Intersect(P->ClientRect());
    if (R.IsEmpty()) return;
    L = P;
  }
  if (R.IsEmpty()) return;
  if (TForm* LForm = const_cast<TControl*>(L)->AsForm()) LForm->AddDamage(R);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseDown(TMouseButton, TShiftState, int, int) {}
void TControl::MouseMove(TShiftState, int, int) {}
void TControl::MouseUp(TMouseButton, TShiftState, int, int) {}
bool TControl::MouseWheel(TShiftState, float, float, TPoint) { return false; }
void TControl::KeyDown(std::uint16_t&, TShiftState) {}

TColor TControl::PaintColor() const {
  TColor C = FColor;
  // Reads the parent's colour at paint time, as FColor is just a copy taken earlier and may be out
  // of date.
  if (FParentColor && FParent) C = FParent->Color();
  if (FStyleElements & seClient) return TStyleManager::ActiveStyle()->GetSystemColor(C);
  return ColorToRGB(C);
}


TColor TControl::PaintFontColor(TColor ABackground) const {
  TColor F = FFont.Color();
  const TCustomStyle& LStyle = *TStyleManager::ActiveStyle();
  // Without seFont, or under the system style, the font's own colour is used as it is, with no
  // contrast correction.
  if (!(FStyleElements & seFont) || LStyle.IsSystemStyle()) return ColorToRGB(F);
  TColor LPlain = IsSystemColor(F) ? LStyle.GetStyleFontColor(sfTextLabelNormal) : ColorToRGB(F);
  // A styled caption must stay readable on whatever strip it sits on.
  if (ContrastRatio(LPlain, ABackground) < 3.0)
    LPlain = ContrastRatio(clBlack, ABackground) >= ContrastRatio(clWhite, ABackground) ? clBlack : clWhite;
  return LPlain;
}
