/*
 * Keeps a control's children and lays them out in deferred passes. RequestArrange only marks work;
 * UpdateLayout, passed up to the topmost parent, alternates arranging the tree with running one
 * pending Resize handler until nothing is left. ArrangeChildren places aligned and anchored
 * children, while font and colour changes pass down to children that follow their parent. The
 * order of FControls matters throughout: it decides alignment, painting and hit testing.
 */
#include "platform/controls/WinControl.h"

#include <algorithm>

#include "platform/controls/Form.h"
#include "platform/controls/FormHost.h"
#include "platform/core/Exception.h"

namespace {
// Rounds of a layout pass before it is taken for one that never settles.
constexpr int MaxLayoutRounds = 100000;
}  // namespace

// Searches depth first and tests the control itself last, so a child's Resize handler runs before
// its parent's.
TControl* TWinControl::FirstPendingResize(TControl* AControl) {
  if (TWinControl* W = AControl->AsWinControl())
    for (TControl* C : W->FControls)
      if (TControl* L = FirstPendingResize(C)) return L;
  return AControl->FResizePending ? AControl : nullptr;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  BeginDestroy();
  DestroyComponents();
  // Children owned elsewhere only leave this parent.
  while (!FControls.empty()) {
    TControl* L = FControls.back();
    FControls.pop_back();
    // Without this, a surviving child would keep a pointer to a destroyed parent.
    L->FParent = nullptr;
  }
}

// Windowed children come after the rest and so lie on top; within each group the order of
// FControls holds. ControlAtPos walks this list backwards to find the topmost child.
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
  // A reverse iterator's base() lies one past its element, so it is advanced first to make base()
  // point at the element itself.
  FControls.erase(std::next(It).base());
  AControl->FParent = nullptr;
  // During destruction of this control or its owner, notifying the form and arranging again would
  // be work on a tree being taken apart.
  if (!Destroying() && !(Owner() && Owner()->Destroying())) {
    if (TForm* LForm = GetParentForm()) LForm->ControlRemoved(AControl);
    if (AControl->FAlign != TAlign::alNone) RequestArrange();
    ChildBoundsChanged(AControl);
  }
}

// Front and back hold only among siblings of the same kind, as PaintOrder still puts windowed
// children after the others.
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
  RequestArrange();
  Invalidate();
}

// Only aligned children keep clear of the border width; anchored ones are measured against the
// full client area.
TRect TWinControl::AlignRect() const {
  TRect R = ClientRect();
  return {R.Left + FBorderWidth, R.Top + FBorderWidth, R.Right - FBorderWidth, R.Bottom - FBorderWidth};
}

void TWinControl::Loaded() {
  TControl::Loaded();
  RequestArrange();
}

void TWinControl::BoundsChanged(bool ASizeChanged) {
  if (ASizeChanged) RequestArrange();
  TControl::BoundsChanged(ASizeChanged);
}

void TWinControl::RequestArrange() {
  FLayoutPending = true;
  RequestLayout();
}

void TWinControl::ArrangePending() {
  if (Loading() || Destroying()) return;
  if (FLayoutPending) {
    // Cleared before arranging, so a request made meanwhile is kept for the next round.
    FLayoutPending = false;
    ArrangeChildren();
  }
  // An index stays usable if arranging changes FControls, where an iterator could become invalid.
  for (std::size_t I = 0; I < FControls.size(); ++I)
    if (TWinControl* W = FControls[I]->AsWinControl()) W->ArrangePending();
}

void TWinControl::UpdateLayout() {
  TWinControl* LRoot = this;
  while (LRoot->FParent) LRoot = LRoot->FParent;
  if (LRoot != this) return LRoot->UpdateLayout();
  // A Resize handler may destroy this control; the loop tests the reference before it touches a
  // member again.
  TWeakRef<TWinControl> LSelf(this);
  for (int LRound = 0; LSelf && FTreePending && !Destroying(); ++LRound) {
    if (LRound == MaxLayoutRounds) {
      // Cleared before throwing, so the next call does not go straight back into the same endless
      // pass.
      FTreePending = false;
      throw EInvalidOperation("The layout of " + Name() + " does not settle");
    }
    FTreePending = false;
    ArrangePending();
    if (FTreePending) continue;  // arranging moved more: settle that first
    TControl* C = FirstPendingResize(this);
    if (!C) break;
    // Cleared before the handler runs, so a size change inside it can mark the control again. Only
    // one handler runs per round, and the next round arranges whatever it changed.
    C->FResizePending = false;
    FTreePending = true;  // the handler may change more
    RunHandler([&] { C->Resize(); });
  }
}

void TWinControl::ArrangeChildren() {
  // R is the space still free and shrinks with each child placed. In an area of 200 by 100, a top
  // child 20 high and a left child 50 wide leave 150 by 80 for the alClient child.
  TRect R = AlignRect();
  auto LPlace = [&](TAlign A) {
    for (TControl* C : FControls) {
      if (C->FAlign != A || !C->FVisible) continue;
      switch (A) {
        case TAlign::alTop:
          C->PlaceBounds(R.Left, R.Top, R.Width(), C->FHeight);
          // Reads the height after placing, so the space taken matches the size the child ended up
          // with.
          R.Top += C->FHeight;
          break;
        case TAlign::alBottom:
          C->PlaceBounds(R.Left, R.Bottom - C->FHeight, R.Width(), C->FHeight);
          R.Bottom -= C->FHeight;
          break;
        case TAlign::alLeft:
          C->PlaceBounds(R.Left, R.Top, C->FWidth, R.Height());
          R.Left += C->FWidth;
          break;
        case TAlign::alRight:
          C->PlaceBounds(R.Right - C->FWidth, R.Top, C->FWidth, R.Height());
          R.Right -= C->FWidth;
          break;
        case TAlign::alClient:
          // R is not reduced here, so several alClient children get the same rectangle and
          // overlap.
          C->PlaceBounds(R.Left, R.Top, R.Width(), R.Height());
          break;
        default:
          break;
      }
    }
  };
  // Creation order decides among siblings of one kind (FControls keeps it
  // apart from restacking, which only moves paint order).
  LPlace(TAlign::alTop);
  // Top and bottom children go before left and right ones and so span the full width; alClient
  // must come last to receive the remainder.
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
    // Both side anchors stretch the child, the right one alone moves it. In a client width of 300
    // with 10 kept at the right, a child at 20 becomes 270 wide, while one 80 wide moves to 210.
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
    C->PlaceBounds(L, T, W, H);
  }
}

TControl* TWinControl::ControlAtPos(TPoint ALocal, bool ADescend) {
  // Where a subclass leaves its scroll bars out of the client area, a point on them finds no
  // child.
  if (!ClientRect().Contains(ALocal)) return nullptr;
  TPoint LOff = ChildOffset();
  // Turns the point into the children's coordinates: with an offset of -40, a click at 10 looks
  // for a child at 50.
  TPoint P{ALocal.X - LOff.X, ALocal.Y - LOff.Y};
  auto LOrder = PaintOrder();
  for (auto It = LOrder.rbegin(); It != LOrder.rend(); ++It) {
    TControl* C = *It;
    if (!C->FVisible || !C->BoundsRect().Contains(P)) continue;
    if (ADescend) {
      if (TWinControl* W = C->AsWinControl()) {
        TControl* LInner = W->ControlAtPos({P.X - C->FLeft, P.Y - C->FTop}, true);
        // With no hit deeper inside, the container itself is the answer.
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
    // Detached during the copy, since the handler would take it for the child's own change and
    // clear FParentFont.
    C->FFont.OnChange = nullptr;
    C->FFont.Assign(FFont);
    // From here on, a change to the child's own font ends its following of the parent.
    C->FFont.OnChange = [C] { C->FParentFont = false; C->FontChanged(); };
    C->FontChanged();
  }
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* C : FControls) {
    if (!C->FParentColor) continue;
    // FParentColor stays set, so the child keeps following; its ColorChanged carries the colour
    // further down.
    C->FColor = FColor;
    C->ColorChanged();
  }
}

// The focus is kept by the form as its active control, so without a parent form nothing is focused
// and SetFocus does nothing.
bool TWinControl::Focused() const {
  TForm* LForm = GetParentForm();
  return LForm && LForm->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  if (TForm* LForm = GetParentForm()) LForm->SetActiveControl(this);
}
