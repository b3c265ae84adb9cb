#include "platform/controls/WinControl.h"

#include <algorithm>

#include "platform/controls/Form.h"

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  BeginDestroy();
  DestroyComponents();
  // Children owned elsewhere only leave this parent.
  while (!FControls.empty()) {
    TControl* L = FControls.back();
    FControls.pop_back();
    L->FParent = nullptr;
  }
}

std::vector<TControl*> TWinControl::PaintOrder() const {
  std::vector<TControl*> L;
  L.reserve(FControls.size());
  for (TControl* C : FControls)
    if (!C->IsWindowed()) L.push_back(C);
  for (TControl* C : FControls)
    if (C->IsWindowed()) L.push_back(C);
  return L;
}

void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  AControl->FParent = this;
}

void TWinControl::RemoveControl(TControl* AControl) {
  // Controls are mostly freed last first.
  auto It = std::find(FControls.rbegin(), FControls.rend(), AControl);
  if (It == FControls.rend()) return;
  FControls.erase(std::next(It).base());
  AControl->FParent = nullptr;
  if (!Destroying() && !(Owner() && Owner()->Destroying())) {
    if (TForm* LForm = GetParentForm()) LForm->ControlRemoved(AControl);
    if (AControl->FAlign != TAlign::alNone) AlignControls();
    ChildBoundsChanged(AControl);
  }
}

void TWinControl::RestackControl(TControl* AControl, bool AToFront) {
  // Controls are mostly freed last first.
  auto It = std::find(FControls.rbegin(), FControls.rend(), AControl);
  if (It == FControls.rend()) return;
  FControls.erase(std::next(It).base());
  if (AToFront)
    FControls.push_back(AControl);
  else
    FControls.insert(FControls.begin(), AControl);
  AControl->Invalidate();
}

void TWinControl::SetBorderWidth(int A) {
  if (A == FBorderWidth) return;
  FBorderWidth = A;
  AlignControls();
  Invalidate();
}

TRect TWinControl::AlignRect() const {
  TRect R = ClientRect();
  return {R.Left + FBorderWidth, R.Top + FBorderWidth, R.Right - FBorderWidth, R.Bottom - FBorderWidth};
}

void TWinControl::Loaded() {
  TControl::Loaded();
  AlignControls();
}

void TWinControl::BoundsChanged(bool ASizeChanged) {
  // Children are laid out before anyone hears of the new size.
  if (ASizeChanged) AlignControls();
  TControl::BoundsChanged(ASizeChanged);
}

void TWinControl::AlignControls() {
  if (FAligning || Loading() || Destroying()) return;
  FAligning = true;
  try {
    ArrangeChildren();
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::ArrangeChildren() {
  TRect R = AlignRect();
  auto LPlace = [&](TAlign A) {
    for (TControl* C : FControls) {
      if (C->FAlign != A || !C->FVisible) continue;
      switch (A) {
        case TAlign::alTop:
          C->SetBounds(R.Left, R.Top, R.Width(), C->FHeight);
          R.Top += C->FHeight;
          break;
        case TAlign::alBottom:
          C->SetBounds(R.Left, R.Bottom - C->FHeight, R.Width(), C->FHeight);
          R.Bottom -= C->FHeight;
          break;
        case TAlign::alLeft:
          C->SetBounds(R.Left, R.Top, C->FWidth, R.Height());
          R.Left += C->FWidth;
          break;
        case TAlign::alRight:
          C->SetBounds(R.Right - C->FWidth, R.Top, C->FWidth, R.Height());
          R.Right -= C->FWidth;
          break;
        case TAlign::alClient:
          C->SetBounds(R.Left, R.Top, R.Width(), R.Height());
          break;
        default:
          break;
      }
    }
  };
  // Creation order decides among siblings of one kind (FControls keeps it
  // apart from restacking, which only moves paint order).
  LPlace(TAlign::alTop);
  LPlace(TAlign::alBottom);
  LPlace(TAlign::alLeft);
  LPlace(TAlign::alRight);
  LPlace(TAlign::alClient);
  TRect LClient = ClientRect();
  for (TControl* C : FControls) {
    if (C->FAlign != TAlign::alNone) continue;
    bool LRight = C->FAnchors & akRight, LBottom = C->FAnchors & akBottom;
    if (!LRight && !LBottom) continue;
    int L = C->FLeft, T = C->FTop, W = C->FWidth, H = C->FHeight;
    if (LRight) {
      if (C->FAnchors & akLeft)
        W = LClient.Width() - C->FAnchorRight - L;
      else
        L = LClient.Width() - C->FAnchorRight - W;
    }
    if (LBottom) {
      if (C->FAnchors & akTop)
        H = LClient.Height() - C->FAnchorBottom - T;
      else
        T = LClient.Height() - C->FAnchorBottom - H;
    }
    C->FAnchoring = true;
    C->SetBounds(L, T, W, H);
    C->FAnchoring = false;
  }
}

TControl* TWinControl::ControlAtPos(TPoint ALocal, bool ADescend) {
  if (!ClientRect().Contains(ALocal)) return nullptr;
  TPoint LOff = ChildOffset();
  TPoint P{ALocal.X - LOff.X, ALocal.Y - LOff.Y};
  auto LOrder = PaintOrder();
  for (auto It = LOrder.rbegin(); It != LOrder.rend(); ++It) {
    TControl* C = *It;
    if (!C->FVisible || !C->BoundsRect().Contains(P)) continue;
    if (ADescend) {
      if (auto* W = dynamic_cast<TWinControl*>(C)) {
        TControl* LInner = W->ControlAtPos({P.X - C->FLeft, P.Y - C->FTop}, true);
        return LInner ? LInner : C;
      }
    }
    return C;
  }
  return nullptr;
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  ChildrenFontChanged();
}

void TWinControl::ChildrenFontChanged() {
  for (TControl* C : FControls) {
    if (!C->FParentFont) continue;
    C->FFont.OnChange = nullptr;
    C->FFont.Assign(FFont);
    C->FFont.OnChange = [C] { C->FParentFont = false; C->FontChanged(); };
    C->FontChanged();
  }
}

void TWinControl::ChildrenColorChanged() {
  for (TControl* C : FControls) {
    if (!C->FParentColor) continue;
    C->FColor = FColor;
    C->Invalidate();
    if (auto* W = dynamic_cast<TWinControl*>(C)) W->ChildrenColorChanged();
  }
}

bool TWinControl::Focused() const {
  TForm* LForm = GetParentForm();
  return LForm && LForm->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  if (TForm* LForm = GetParentForm()) LForm->SetActiveControl(this);
}
