#include "platform/controls/Form.h"

#include <algorithm>
#include <cstdlib>

#include "platform/app/Application.h"
#include "platform/graphics/Canvas.h"
#include "platform/actions/Actions.h"
#include "platform/input/GestureManager.h"
#include "platform/input/Gestures.h"

namespace {
constexpr std::size_t MaxDamageRects = 16;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
  FFont.OnChange = nullptr;
  FFont.SetName("Tahoma");
  FFont.SetHeight(-11);
  FFont.OnChange = [this] { FParentFont = false; FontChanged(); };
  FParentFont = false;
}

TForm::~TForm() {
  BeginDestroy();
  DestroyComponents();
  if (Application) Application->FormDestroyed(this);
  if (FWindow && Application) Application->Backend().DestroyWindow(FWindow);
  if (FBuffer) cairo_surface_destroy(FBuffer);
}

void TForm::AfterConstruction() {
  if (OnCreate) Application ? (void)Application->Guarded([&] { OnCreate(this); }) : OnCreate(this);
  if (FWindowState == TWindowState::wsMaximized && Application) {
    TRect LArea = Application->Backend().WorkArea();
    SetBounds(LArea.Left, LArea.Top, LArea.Width(), LArea.Height());
  }
  // Every windowed control hears of its size once, as when its window is made.
  FireFirstResizes(this);
}

void TForm::FireFirstResizes(TControl* AControl) {
  auto* LWin = dynamic_cast<TWinControl*>(AControl);
  if (!LWin) return;
  if (!LWin->FResizedOnce) LWin->Resize();
  for (int I = 0; I < LWin->ControlCount(); ++I) FireFirstResizes(LWin->Controls(I));
}

void TForm::SetWindowState(TWindowState A) {
  if (A == FWindowState) return;
  FWindowState = A;
  if (A == TWindowState::wsMaximized && Application && !Loading()) {
    TRect LArea = Application->Backend().WorkArea();
    SetBounds(LArea.Left, LArea.Top, LArea.Width(), LArea.Height());
  }
}

void TForm::SetCaption(const std::string& A) {
  if (A == FCaption) return;
  FCaption = A;
  if (FWindow && Application) Application->Backend().SetWindowCaption(FWindow, A);
}

void TForm::EnsureWindow() {
  if (FWindow || !Application) return;
  TWindowParams P;
  P.Caption = FCaption;
  P.Bounds = BoundsRect();
  P.OnTaskbar = Application->MainForm() == this || !Application->MainFormOnTaskBar();
  FWindow = Application->Backend().CreateWindow(P);
  if (const TGraphic* LIcon = Application->Icon()) {
    cairo_surface_t* S = LIcon->Surface();
    Application->Backend().SetWindowIcon(
        FWindow, {cairo_image_surface_get_data(S), cairo_image_surface_get_width(S), cairo_image_surface_get_height(S),
                  cairo_image_surface_get_stride(S)});
  }
}

void TForm::EnsureBuffer() {
  if (FBuffer && cairo_image_surface_get_width(FBuffer) == FWidth && cairo_image_surface_get_height(FBuffer) == FHeight)
    return;
  if (FBuffer) cairo_surface_destroy(FBuffer);
  FBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(FWidth, 0), std::max(FHeight, 0));
}

void TForm::SetVisible(bool A) {
  if (A) {
    FVisible = true;
    if (FShown) return;
    // The display may have changed while the form was hidden.
    if (FWindowState == TWindowState::wsMaximized && Application) {
      TRect LArea = Application->Backend().WorkArea();
      SetBounds(LArea.Left, LArea.Top, LArea.Width(), LArea.Height());
    }
    EnsureWindow();
    FShown = true;
    if (Application) Application->FormShown(this);
    if (OnShow) {
      if (Application)
        Application->Guarded([&] { OnShow(this); });
      else
        OnShow(this);
    }
    if (!FShown) return;  // the show handler hid it again
    if (FWindow && Application) Application->Backend().SetWindowVisible(FWindow, true);
    AddDamage(ClientRect());
  } else {
    FVisible = false;
    if (!FShown) return;
    FShown = false;
    FCapture = nullptr;
    if (OnHide) {
      if (Application)
        Application->Guarded([&] { OnHide(this); });
      else
        OnHide(this);
    }
    if (FWindow && Application) Application->Backend().SetWindowVisible(FWindow, false);
    if (Application) Application->FormHidden(this);
    FDamage.clear();
  }
}

void TForm::BringToFront() {
  if (!Application) return;
  Application->FormToFront(this);
  if (FWindow) Application->Backend().RaiseWindow(FWindow);
}

void TForm::BoundsChanged(bool ASizeChanged) {
  if (FWindow && Application && !FFromWindow) Application->Backend().SetWindowBounds(FWindow, BoundsRect());
  if (ASizeChanged) {
    FDamage.clear();
    AddDamage(ClientRect());
  }
  TWinControl::BoundsChanged(ASizeChanged);
}

void TForm::HandleWindowResized(int AWidth, int AHeight) {
  FFromWindow = true;
  try {
    SetBounds(FLeft, FTop, AWidth, AHeight);
  } catch (...) {
    FFromWindow = false;
    throw;
  }
  FFromWindow = false;
}

void TForm::FontChanged() { TWinControl::FontChanged(); }

void TForm::Paint(TCanvas& ACanvas) { ACanvas.FillRectRGB(ClientRect(), PaintColor()); }

void TForm::AddDamage(const TRect& AFormRect) {
  if (!FShown || FPainting) return;
  TRect R = AFormRect.Intersect(ClientRect());
  if (R.IsEmpty()) return;
  for (const TRect& D : FDamage)
    if (D.Contains(R)) return;
  std::erase_if(FDamage, [&](const TRect& D) { return R.Contains(D); });
  FDamage.push_back(R);
  if (FDamage.size() > MaxDamageRects) {
    FDamage.clear();
    FDamage.push_back(ClientRect());
  }
}

void TForm::PaintTree(TCanvas& ACanvas, TControl* AControl, const TRect& AClip) {
  ACanvas.Save();
  ACanvas.ClipRect({0, 0, AControl->Width(), AControl->Height()});
  TRect LClip = ACanvas.ClipBounds();
  if (!LClip.IsEmpty()) {
    AControl->Paint(ACanvas);
    if (auto* W = dynamic_cast<TWinControl*>(AControl)) {
      ACanvas.Save();
      ACanvas.ClipRect(W->ClientRect());
      TPoint LOff = W->ChildOffset();
      ACanvas.Translate(LOff.X, LOff.Y);
      TRect LInner = ACanvas.ClipBounds();
      for (TControl* C : W->PaintOrder()) {
        if (!C->Visible() || C->BoundsRect().Intersect(LInner).IsEmpty()) continue;
        ACanvas.Save();
        ACanvas.Translate(C->Left(), C->Top());
        PaintTree(ACanvas, C, AClip);
        ACanvas.Restore();
      }
      ACanvas.Restore();
      W->PaintOverlay(ACanvas);
    }
  }
  ACanvas.Restore();
}

int TForm::FlushPaint() {
  if (FDamage.empty() || !FShown) return 0;
  EnsureBuffer();
  std::vector<TRect> LRects;
  LRects.swap(FDamage);
  FPainting = true;
  {
    TCanvas LCanvas(FBuffer);
    for (const TRect& R : LRects) {
      LCanvas.Save();
      LCanvas.ClipRect(R);
      PaintTree(LCanvas, this, R);
      LCanvas.Restore();
    }
  }
  cairo_surface_flush(FBuffer);
  FPainting = false;
  ++FPaintCount;
  if (FWindow && Application) {
    TPixelView V{cairo_image_surface_get_data(FBuffer), cairo_image_surface_get_width(FBuffer),
                 cairo_image_surface_get_height(FBuffer), cairo_image_surface_get_stride(FBuffer)};
    Application->Backend().Present(FWindow, V, LRects);
  }
  return static_cast<int>(LRects.size());
}

void TForm::PaintAll() {
  EnsureBuffer();
  FPainting = true;
  {
    TCanvas LCanvas(FBuffer);
    PaintTree(LCanvas, this, ClientRect());
  }
  cairo_surface_flush(FBuffer);
  FPainting = false;
}

void TForm::SetActiveControl(TWinControl* A) {
  if (A == FActiveControl.Get()) return;
  TWinControl* LOld = FActiveControl.Get();
  FActiveControl = A;
  if (LOld) LOld->Invalidate();
  if (A) A->Invalidate();
}

namespace {
void CollectTabStops(TWinControl* AParent, std::vector<TWinControl*>& AOut) {
  std::vector<TWinControl*> L;
  for (int I = 0; I < AParent->ControlCount(); ++I)
    if (auto* W = dynamic_cast<TWinControl*>(AParent->Controls(I))) L.push_back(W);
  std::stable_sort(L.begin(), L.end(), [](TWinControl* A, TWinControl* B) { return A->TabOrder() < B->TabOrder(); });
  for (TWinControl* W : L) {
    if (W->CanFocus()) AOut.push_back(W);
    if (W->Showing()) CollectTabStops(W, AOut);
  }
}
}  // namespace

void TForm::SelectNext(bool AForward) {
  std::vector<TWinControl*> L;
  CollectTabStops(this, L);
  if (L.empty()) return;
  auto It = std::find(L.begin(), L.end(), FActiveControl.Get());
  if (It == L.end()) {
    SetActiveControl(AForward ? L.front() : L.back());
    return;
  }
  std::size_t I = static_cast<std::size_t>(It - L.begin());
  I = AForward ? (I + 1) % L.size() : (I + L.size() - 1) % L.size();
  SetActiveControl(L[I]);
}

void TForm::ControlRemoved(TControl* AControl) {
  if (FCapture.Get() == AControl) FCapture = nullptr;
  if (FActiveControl.Get() == AControl) FActiveControl = nullptr;
}

TPoint TForm::LocalOf(TControl* AControl, TPoint AFormPoint) const {
  TPoint O = AControl->FormOrigin();
  return {AFormPoint.X - O.X, AFormPoint.Y - O.Y};
}

void TForm::DispatchMouseDown(TMouseButton AButton, TShiftState AShift, TPoint P) {
  TControl* LTarget = ControlAtPos(P, true);
  if (!LTarget) LTarget = this;
  // A press on a scroll bar belongs to its box, not to what lies beneath.
  for (TControl* C = LTarget; C; C = C->Parent())
    if (auto* S = dynamic_cast<TScrollBox*>(C); S && S->OnBar(LocalOf(S, P))) LTarget = S;
  FCapture = LTarget;
  FPressAt = P;
  FStroke = false;
  FPanning = false;
  FPanBox = nullptr;
  if (AShift & ssTouch) {
    for (TControl* C = LTarget; C; C = C->Parent())
      if (auto* S = dynamic_cast<TScrollBox*>(C);
          S && (S->Touch().InteractiveGestureOptions & igoPanSingleFingerHorizontal)) {
        FPanBox = S;
        break;
      }
    if (TScrollBox* S = FGlideBox.Get(); S && S == FPanBox.Get()) FInertia.Stop();  // a touch stops a glide
  }
  FStrokePoints.clear();
  FStrokePoints.push_back(P);
  if (auto* W = dynamic_cast<TWinControl*>(LTarget); W && W->CanFocus()) SetActiveControl(W);
  TPoint L = LocalOf(LTarget, P);
  LTarget->MouseDown(AButton, AShift, L.X, L.Y);
}

void TForm::DispatchMouseMove(TShiftState AShift, TPoint P) {
  TControl* LTarget = FCapture.Get();
  if (!LTarget) return;
  int DX = P.X - FPressAt.X, DY = P.Y - FPressAt.Y;
  if (TScrollBox* S = FPanBox.Get(); S && !FPanning && !FStroke && std::abs(DX) > DragThreshold &&
                                     std::abs(DX) >= std::abs(DY)) {
    FPanning = true;
    FPanStart = S->HorzScrollBar().Position;
    FInertia.Begin(P.X, Now());
  }
  if (FPanning) {
    if (TScrollBox* S = FPanBox.Get()) {
      S->SetHorzPosition(FPanStart - DX);
      FInertia.Track(P.X, Now());
    }
    return;
  }
  if (!FStroke && !LTarget->WantsPointerDrag() && (std::abs(DX) > DragThreshold || std::abs(DY) > DragThreshold))
    FStroke = true;
  if (FStroke) FStrokePoints.push_back(P);
  TPoint L = LocalOf(LTarget, P);
  LTarget->MouseMove(AShift, L.X, L.Y);
}

void TForm::DispatchMouseUp(TMouseButton AButton, TShiftState AShift, TPoint P) {
  TWeakRef<TControl> LTarget = FCapture;
  FCapture = nullptr;
  if (FPanning) {
    FPanning = false;
    TScrollBox* S = FPanBox.Get();
    if (S && (S->Touch().InteractiveGestureOptions & igoPanInertia) && FInertia.Release(Now())) {
      FGlideBox = S;
      if (Application) Application->StartAnimation(this);
    }
    if (LTarget) {
      TPoint L = LocalOf(LTarget.Get(), P);
      LTarget->MouseUp(AButton, AShift, L.X, L.Y);
    }
    return;
  }
  if (!LTarget) return;
  TPoint L = LocalOf(LTarget.Get(), P);
  LTarget->MouseUp(AButton, AShift, L.X, L.Y);
  if (!LTarget) return;
  if (FStroke) {
    FStrokePoints.push_back(P);
    bool LTouchFirst = Application && Application->TouchFirst();
    if (LTouchFirst) {
      int LId = RecognizeStroke(FStrokePoints);
      if (LId != sgiNoGesture) {
        TGestureEventInfo LInfo;
        LInfo.GestureID = LId;
        LInfo.Location = FStrokePoints.front();
        DispatchGesture(LTarget.Get(), LInfo);
      }
    }
    return;
  }
  if (AButton != TMouseButton::mbLeft) return;
  TControl* LUnder = ControlAtPos(P, true);
  if (!LUnder) LUnder = this;
  if (LUnder == LTarget.Get()) LTarget->Click();
}

std::uint64_t TForm::Now() const { return Application ? Application->Backend().NowMs() : 0; }

bool TForm::AnimateFrame(std::uint64_t ANowMs) {
  TScrollBox* S = FGlideBox.Get();
  if (!S || !FInertia.Active()) return false;
  int LBefore = S->HorzScrollBar().Position;
  S->SetHorzPosition(LBefore - FInertia.Step(ANowMs));
  // Reaching either end ends the glide.
  if (FInertia.Active() && S->HorzScrollBar().Position == LBefore &&
      (LBefore == 0 || LBefore == S->HorzScrollBar().MaxPosition()))
    FInertia.Stop();
  return FInertia.Active();
}

void TForm::DispatchMouseWheel(TShiftState AShift, float ADX, float ADY, TPoint P) {
  TControl* LTarget = ControlAtPos(P, true);
  for (TControl* C = LTarget ? LTarget : this; C; C = C->Parent())
    if (C->MouseWheel(AShift, ADX, ADY, LocalOf(C, P))) return;
}

void TForm::DispatchKeyDown(std::uint16_t AKey, TShiftState AShift) {
  TWeakRef<TForm> LSelf(this);
  if (FKeyPreview && OnKeyDown) OnKeyDown(this, AKey, AShift);
  if (!LSelf || AKey == 0) return;
  if (AKey == vk::Tab && !(AShift & (ssAlt | ssCtrl))) {
    SelectNext(!(AShift & ssShift));
    return;
  }
  if (TWinControl* LActive = FActiveControl.Get()) LActive->KeyDown(AKey, AShift);
}

void TForm::DispatchGesture(TControl* ATarget, const TGestureEventInfo& AInfo) {
  // Up the parents from where the stroke began: a manager binding runs its
  // action; otherwise the form's gesture handler hears of it.
  for (TControl* C = ATarget; C; C = C->Parent()) {
    TGestureManager* M = C->Touch().GestureManager;
    if (M) {
      if (TAction* A = M->FindAction(C, AInfo.GestureID)) {
        A->Execute();
        return;
      }
    }
  }
  if (OnGesture) {
    bool LHandled = false;
    OnGesture(this, AInfo, LHandled);
  }
}
