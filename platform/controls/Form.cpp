/*
 * Runs a top-level form: its creation and showing, its window, its painting and the routing of its
 * input. Invalidated areas gather as damage in layout units; FlushPaint lays out, paints the
 * control tree once for each damaged rectangle into the window's surface and presents the result.
 * Scrolling moves pixels in that same surface and leaves only the exposed strips as damage. Input
 * goes from the form to the control under the pointer, the one holding the press, or the focused
 * one. Handlers may hide the form or destroy controls, so state is set before they run and checked
 * again afterwards.
 */
#include "platform/controls/Form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/controls/Backdrop.h"
#include "platform/controls/FormHost.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Canvas.h"
#include "platform/actions/Actions.h"
#include "platform/input/GestureManager.h"
#include "platform/input/KeyboardFocus.h"

namespace {
constexpr std::size_t MaxDamageRects = 16;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  // The fields are written directly, so the defaults are in place without running the setters'
  // resize and show steps during construction.
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
  // The handler is detached while the defaults go in, so they do not count as a font change. Once
  // attached, a change to the font ends its link to the parent's font and spreads through
  // FontChanged.
  FFont.OnChange = nullptr;
  FFont.SetName("Tahoma");
  FFont.SetHeight(-11);
  FFont.OnChange = [this] { FParentFont = false; FontChanged(); };
  FParentFont = false;
}

TForm::~TForm() {
  // The owned components go first, while the form's own members still exist for ControlRemoved to
  // work on. The host hears next, while FWindow still names a live window, and the window itself
  // goes last.
  BeginDestroy();
  DestroyComponents();
  if (TFormHost* LHost = FormHost()) {
    LHost->FormDestroyed(this);
    if (FWindow) LHost->Backend().DestroyWindow(FWindow);
  }
}

void TForm::AfterConstruction() {
  if (OnCreate) RunHandler([&] { OnCreate(this); });
  // Read after OnCreate, so a window state chosen by that handler is honoured too.
  if (FWindowState == TWindowState::wsMaximized && FormHost()) {
    TRect LArea = FormHost()->WorkArea();
    SetBounds(LArea.Left, LArea.Top, LArea.Width(), LArea.Height());
  }
  // Laid out first so that the resize handlers see settled sizes, then again below because those
  // handlers may have moved or resized things.
  UpdateLayout();
  // Every windowed control hears of its size once, as when its window is made.
  FireFirstResizes(this);
  UpdateLayout();
}

void TForm::Loaded() {
  TWinControl::Loaded();
  // A loaded screen is laid out before its creation handler sees it.
  UpdateLayout();
}

void TForm::FireFirstResizes(TControl* AControl) {
  TWinControl* LWin = AControl->AsWinControl();
  if (!LWin) return;
  // A control that has already had its resize is skipped, but its children are still visited. The
  // loop below reads the count anew each turn, as a handler may add or remove controls.
  if (!LWin->FResizedOnce) LWin->Resize();
  for (int I = 0; I < LWin->ControlCount(); ++I) FireFirstResizes(LWin->Controls(I));
}

void TForm::SetWindowState(TWindowState A) {
  if (A == FWindowState) return;
  FWindowState = A;
  // While loading, the state is only recorded; AfterConstruction takes the work area's size later.
  if (A == TWindowState::wsMaximized && FormHost() && !Loading()) {
    TRect LArea = FormHost()->WorkArea();
    SetBounds(LArea.Left, LArea.Top, LArea.Width(), LArea.Height());
  }
}

void TForm::SetCaption(const std::string& A) {
  if (A == FCaption) return;
  FCaption = A;
  // Without a window the caption is just stored, and EnsureWindow passes it on when it makes one.
  if (FWindow && FormHost()) FormHost()->Backend().SetWindowCaption(FWindow, A);
  if (TAccessListener* L = AccessListener()) L->CaptionChanged(this);
}

// A maximised form fills the work area's device pixels exactly, though a fractional scale rounds its layout size.
TRect TForm::WindowBounds() const {
  // Callers test FormHost() first, as it is dereferenced here without a check. The rounding
  // matters: for a device width of 1366 at scale 1.25, a layout width of 1092 would scale back to
  // 1365, one pixel short, so a maximised form takes the backend's own rectangle.
  TFormHost& LHost = *FormHost();
  const TRect LDevice = BoundsRect().ScaledNearest(LHost.Scale());
  if (FWindowState != TWindowState::wsMaximized || BoundsRect() != LHost.WorkArea()) return LDevice;
  return LHost.Backend().WorkArea();
}

void TForm::EnsureWindow() {
  TFormHost* LHost = FormHost();
  // Makes the window at most once, so repeated calls cost nothing.
  if (FWindow || !LHost) return;
  TWindowParams P;
  P.Caption = FCaption;
  P.Bounds = WindowBounds();
  P.OnTaskbar = LHost->MainForm() == this || !LHost->MainFormOnTaskBar();
  P.Maximized = FWindowState == TWindowState::wsMaximized;
  P.AppId = LHost->AppId();
  // A secondary form is owned by the main form's window, which must therefore exist first. The
  // recursion ends after one level, because the main form does not enter this branch.
  if (TForm* LMain = LHost->MainForm(); LMain && LMain != this) {
    LMain->EnsureWindow();
    P.Owner = LMain->FWindow;
  }
  FWindow = LHost->Backend().CreateWindow(P);
  LHost->FormWindowCreated(this);
}

// After the first frame, so that decoding and sending the icon never delays it.
void TForm::SetWindowIconOnce() {
  TFormHost* LHost = FormHost();
  if (FIconSet || !FWindow || !LHost) return;
  // Set before the images are gathered, so an empty list also counts as done and is not tried
  // again.
  FIconSet = true;
  std::vector<TPixelView> LIcons;
  for (const auto& LIcon : LHost->IconImages()) {
    cairo_surface_t* S = LIcon->Surface();
    // Each view borrows the surface's pixels, so the host's images must outlive the call that
    // sends them.
    LIcons.push_back({cairo_image_surface_get_data(S), cairo_image_surface_get_width(S),
                      cairo_image_surface_get_height(S), cairo_image_surface_get_stride(S)});
  }
  if (!LIcons.empty()) LHost->Backend().SetWindowIcons(FWindow, LIcons);
}

void TForm::SetVisible(bool A) {
  if (A) {
    FVisible = true;
    if (FShown) return;
    // A maximised screen shows at the work area's current size, whatever changed while it was hidden.
    if (FWindowState == TWindowState::wsMaximized && FormHost()) {
      const TRect LArea = FormHost()->WorkArea();
      if (LArea != BoundsRect()) SetBounds(LArea.Left, LArea.Top, LArea.Width(), LArea.Height());
    }
    // Layout comes before the window, so that the window is created with its final bounds.
    UpdateLayout();
    EnsureWindow();
    // Set before the handler runs: a handler that hides the form then takes the full hiding path,
    // and AddDamage below accepts the first frame.
    FShown = true;
    if (FormHost()) FormHost()->FormShown(this);
    if (OnShow) RunHandler([&] { OnShow(this); });
    if (!FShown) return;  // the show handler hid it again
    // After OnShow, so a focus chosen by the handler is kept.
    if (!FActiveControl) FocusFirst();
    if (FWindow && FormHost()) FormHost()->Backend().SetWindowVisible(FWindow, true);
    AddDamage(ClientRect());
    if (TAccessListener* L = AccessListener()) L->FormShown(this);
  } else {
    FVisible = false;
    if (!FShown) return;
    FShown = false;
    // A press in progress ends with the form, so no later release can turn it into a click.
    FPointer.Cancel();
    if (OnHide) RunHandler([&] { OnHide(this); });
    if (FWindow && FormHost()) FormHost()->Backend().SetWindowVisible(FWindow, false);
    if (TAccessListener* L = AccessListener()) L->FormHidden(this);
    if (FormHost()) FormHost()->FormHidden(this);
    // Nothing pending is worth keeping, since the next showing damages the whole client area.
    FDamage.clear();
    FMoved.clear();
  }
}

void TForm::BringToFront() {
  TFormHost* LHost = FormHost();
  if (!LHost) return;
  LHost->FormToFront(this);
  if (FWindow) LHost->Backend().RaiseWindow(FWindow);
}

void TForm::BoundsChanged(bool ASizeChanged) {
  // A size that came from the window is not sent back to it; FFromWindow marks that case.
  if (FWindow && FormHost() && !FFromWindow) FormHost()->Backend().SetWindowBounds(FWindow, WindowBounds());
  if (ASizeChanged) {
    // Rectangles gathered for the old size are replaced by one that covers the whole new client
    // area.
    FDamage.clear();
    FMoved.clear();
    AddDamage(ClientRect());
  }
  TWinControl::BoundsChanged(ASizeChanged);
}

void TForm::HandleWindowResized(int AWidth, int AHeight) {
  FFromWindow = true;
  try {
    SetBounds(FLeft, FTop, AWidth, AHeight);
  } catch (...) {
    // Reset on failure as well, or later moves made by the program would no longer reach the
    // window.
    FFromWindow = false;
    throw;
  }
  FFromWindow = false;
}

void TForm::FontChanged() { TWinControl::FontChanged(); }

void TForm::Paint(TCanvas& ACanvas) { ACanvas.FillBackgroundRGB(ClientRect(), PaintColor()); }

bool TForm::BackgroundFill(TRect& ARect, TColor& AColor) const {
  ARect = ClientRect();
  AColor = PaintColor();
  return true;
}

void TForm::AddDamage(const TRect& AFormRect) {
  // Requests made while painting are dropped, so a control that invalidates itself in Paint does
  // not cause an endless run of frames.
  if (!FShown || FPainting) return;
  TRect R = AFormRect.Intersect(ClientRect());
  if (R.IsEmpty()) return;
  // Keeps the list free of rectangles that lie inside another; partial overlaps may stay. With
  // (0,0,50,50) pending, adding (0,0,100,100) replaces it, and a later (10,10,20,20) is dropped.
  for (const TRect& D : FDamage)
    if (D.Contains(R)) return;
  std::erase_if(FDamage, [&](const TRect& D) { return R.Contains(D); });
  FDamage.push_back(R);
  // The 17th rectangle collapses the list into the whole client area: more pixels are painted, but
  // the tree is walked once instead of 17 times.
  if (FDamage.size() > MaxDamageRects) {
    FDamage.clear();
    FDamage.push_back(ClientRect());
  }
}

// A control's own fill leaves out what its children and the later
// siblings above it (ACoveredAbove, local) paint over opaquely; each child
// is told the colour it lies on.
void TForm::PaintTree(TCanvas& ACanvas, TControl* AControl, std::optional<TColor> ABeneath,
                      const std::vector<TRect>& ACoveredAbove) {
  ACanvas.Save();
  ACanvas.ClipRect({0, 0, AControl->Width(), AControl->Height()});
  TRect LClip = ACanvas.ClipBounds();
  // A control wholly outside the current clip ends here, along with everything it holds.
  if (!LClip.IsEmpty()) {
    TWinControl* W = AControl->AsWinControl();
    TRect LFill;
    TColor LColor;
    const bool LFills = AControl->BackgroundFill(LFill, LColor);
    // Starts with the covers from above and gains those of its own children only if the control
    // has a fill they could spare.
    std::vector<TRect> LCovered = ACoveredAbove;
    if (LFills && W) Backdrop::AddChildCovers(W, {0, 0}, LFill, LCovered);
    ACanvas.SetBackdrop(ABeneath, std::move(LCovered));
    AControl->Paint(ACanvas);
    // The backdrop holds for this control's own Paint; each child sets its own.
    ACanvas.ClearBackdrop();
    if (W) {
      ACanvas.Save();
      ACanvas.ClipRect(W->ClientRect());
      // From here on coordinates are the children's, shifted by the child offset, so the client
      // area and the covers from above are shifted the opposite way to match.
      TPoint LOff = W->ChildOffset();
      ACanvas.Translate(LOff.X, LOff.Y);
      TRect LInner = ACanvas.ClipBounds();
      const std::vector<TControl*> LOrder = W->PaintOrder();
      const std::vector<std::optional<TColor>> LBeneath = Backdrop::Beneath(LOrder, Backdrop::ChildBackground(W));
      // Covers of each child and of what lies above this control, in child coordinates.
      const TRect LClient = W->ClientRect().Offset(-LOff.X, -LOff.Y);
      std::vector<std::vector<TRect>> LCovers(LOrder.size());
      for (std::size_t I = 0; I < LOrder.size(); ++I)
        Backdrop::AddCovers(LOrder[I], LBeneath[I], {LOrder[I]->Left(), LOrder[I]->Top()}, LClient, LCovers[I]);
      struct TChild {
        TControl* Control;
        std::optional<TColor> Beneath;
        std::vector<TRect> Covered;
      };
      std::vector<TChild> LPending;
      std::vector<TRect> LAbove;
      for (const TRect& R : ACoveredAbove) LAbove.push_back(R.Offset(-LOff.X, -LOff.Y));
      // Runs from the topmost child down, so LAbove holds just what lies over a child when its
      // turn comes; its own covers are added after it.
      for (std::size_t I = LOrder.size(); I-- > 0;) {
        TControl* C = LOrder[I];
        if (C->Visible() && !C->BoundsRect().Intersect(LInner).IsEmpty()) {
          const TRect B = C->BoundsRect();
          // Covers are cut to the child and made local to it: a cover (10,10,60,60) over a child
          // at (40,40,100,100) leaves (40,40,60,60), which becomes (0,0,20,20).
          std::vector<TRect> LMine;
          for (const TRect& R : LAbove)
            if (TRect X = R.Intersect(B); !X.IsEmpty()) LMine.push_back(X.Offset(-B.Left, -B.Top));
          LPending.push_back({C, LBeneath[I], std::move(LMine)});
        }
        LAbove.insert(LAbove.end(), LCovers[I].begin(), LCovers[I].end());
      }
      // The list was filled from the top down, so it is walked backwards to paint the lowest child
      // first.
      for (auto It = LPending.rbegin(); It != LPending.rend(); ++It) {
        ACanvas.Save();
        ACanvas.Translate(It->Control->Left(), It->Control->Top());
        PaintTree(ACanvas, It->Control, It->Beneath, It->Covered);
        ACanvas.Restore();
      }
      ACanvas.Restore();
      // Drawn after the children, and after the restore, so it lies over them in the control's own
      // coordinates.
      W->PaintOverlay(ACanvas);
    }
  }
  ACanvas.Restore();
}

void TForm::PaintRects(const std::vector<TRect>& ARects) {
  TFormHost* LHost = FormHost();
  if (!FWindow || !LHost) return;
  TWindowSurface LSurface = LHost->Backend().LockSurface(FWindow);
  if (!LSurface.Data) return;
  // Wraps the window's memory without copying it, so the drawing lands directly in the surface to
  // be presented.
  cairo_surface_t* LTarget = cairo_image_surface_create_for_data(LSurface.Data, CAIRO_FORMAT_ARGB32, LSurface.Width,
                                                                 LSurface.Height, LSurface.Stride);
  FPainting = true;
  const double LScale = LHost->Scale();
  {
    // The inner block ends the canvas before its target is flushed and destroyed.
    TCanvas LCanvas(LTarget);
    for (const TRect& R : ARects) {
      LCanvas.Save();
      // Clipped to whole device pixels, then drawn in layout units.
      LCanvas.ClipRect(R.ScaledOut(LScale));
      // Applied after the clip, whose rectangle is already in device pixels.
      if (LScale != 1) cairo_scale(LCanvas.Handle(), LScale, LScale);
      PaintTree(LCanvas, this, std::nullopt, {});
      LCanvas.Restore();
    }
  }
  cairo_surface_flush(LTarget);
  cairo_surface_destroy(LTarget);
  FPainting = false;
  ++FPaintCount;
  // Scrolled areas changed without being painted, so each one not inside a single painted
  // rectangle is presented too.
  std::vector<TRect> LPresent = ARects;
  for (const TRect& M : FMoved)
    if (std::none_of(ARects.begin(), ARects.end(), [&](const TRect& R) { return R.Contains(M); }))
      LPresent.push_back(M);
  FMoved.clear();
  for (TRect& R : LPresent) R = R.ScaledOut(LScale);
  LHost->Backend().PresentSurface(FWindow, LPresent);
  SetWindowIconOnce();
}

int TForm::FlushPaint() {
  // Layout runs before the damage test because moving controls may add damage.
  UpdateLayout();
  if ((FDamage.empty() && FMoved.empty()) || !FShown) return 0;
  std::vector<TRect> LRects;
  LRects.swap(FDamage);
  // With only scrolled areas pending the list is empty: nothing is drawn, the moved pixels are
  // still presented, and the result is 0.
  PaintRects(LRects);
  return static_cast<int>(LRects.size());
}

void TForm::PaintAll() {
  UpdateLayout();
  // The full rectangle replaces pending damage. Unlike FlushPaint, this does not ask whether the
  // form is shown.
  FDamage.clear();
  PaintRects({ClientRect()});
}

void TForm::ScrollControl(TWinControl* AControl, int DX, int DY) {
  if (!FShown || FPainting || (DX == 0 && DY == 0)) return;
  // The area that moves: the control's client area as far as it is seen.
  TPoint O = AControl->FormOrigin();
  TRect S = AControl->ClientRect().Offset(O.X, O.Y);
  // Each ancestor's client area cuts the region, so pixels hidden by an outer container are not
  // moved.
  for (const TControl* C = AControl; C->Parent(); C = C->Parent()) {
    const TWinControl* P = C->Parent();
    TPoint PO = P->FormOrigin();
    S = S.Intersect(P->ClientRect().Offset(PO.X, PO.Y));
  }
  S = S.Intersect(ClientRect());
  if (S.IsEmpty()) return;
  TFormHost* LHost = FormHost();
  TWindowSurface LSurface = FWindow && LHost ? LHost->Backend().LockSurface(FWindow) : TWindowSurface{};
  // If one pending rectangle already covers the region, it will be repainted anyway and moving
  // pixels would be wasted work.
  const bool LWhole = std::any_of(FDamage.begin(), FDamage.end(), [&](const TRect& D) { return D.Contains(S); });
  // Pixels move only by whole device pixels; at a fractional scale an odd step is repainted.
  const double LScale = LHost ? LHost->Scale() : 1;
  // At scale 1.5 a step of 2 is exactly 3 device pixels, but a step of 1 is 1.5 and cannot be
  // moved.
  auto LExact = [LScale](int V) { return V * LScale == std::round(V * LScale); };
  const bool LAligned = LExact(DX) && LExact(DY) && LExact(S.Left) && LExact(S.Top) && LExact(S.Right) &&
                        LExact(S.Bottom);
  const TRect SD = S.ScaledNearest(LScale);
  const int DDX = int(std::lround(DX * LScale)), DDY = int(std::lround(DY * LScale));
  // Falls back to a repaint, also when the step is as large as the region and no old pixel would
  // remain in view.
  if (LWhole || !LAligned || !LSurface.Data || LSurface.Width < SD.Right || LSurface.Height < SD.Bottom ||
      std::abs(DX) >= S.Width() || std::abs(DY) >= S.Height()) {
    AddDamage(S);
    return;
  }
  // What is painted above the control would move with it: it is damaged where it was and where it went.
  std::vector<TRect> LStale;
  // Siblings later in the paint order lie above, and this holds at each level up to the form, so
  // the ancestors' siblings count too.
  for (const TControl* C = AControl; C->Parent(); C = C->Parent()) {
    const std::vector<TControl*> LOrder = C->Parent()->PaintOrder();
    auto It = std::find(LOrder.begin(), LOrder.end(), C);
    if (It == LOrder.end()) continue;
    for (++It; It != LOrder.end(); ++It) {
      if (!(*It)->Visible()) continue;
      TPoint PO = (*It)->FormOrigin();
      TRect R = TRect::Bounds(PO.X, PO.Y, (*It)->Width(), (*It)->Height()).Intersect(S);
      if (!R.IsEmpty()) LStale.push_back(R);
    }
  }
  // The source is the part that stays in view. For S (0,0,100,100) and DY -30, it is
  // (0,30,100,100), the target is (0,0,100,70), and the strip (0,70,100,100) is left to be
  // painted.
  const TRect LSource = S.Offset(-DX, -DY).Intersect(S);
  const TRect LTarget = LSource.Offset(DX, DY);
  const TRect LSourceD = SD.Offset(-DDX, -DDY).Intersect(SD);
  const TRect LTargetD = LSourceD.Offset(DDX, DDY);
  // Four bytes for each ARGB32 pixel.
  const std::size_t LRow = static_cast<std::size_t>(LTargetD.Width()) * 4;
  auto LLine = [&](int Y) {
    // Source and target may overlap within one row on a sideways scroll, which memmove allows and
    // memcpy does not.
    std::memmove(LSurface.Data + std::size_t(Y) * LSurface.Stride + std::size_t(LTargetD.Left) * 4,
                 LSurface.Data + std::size_t(Y - DDY) * LSurface.Stride + std::size_t(LSourceD.Left) * 4, LRow);
  };
  // Moving down, rows are copied from the bottom up, and otherwise from the top down, so that no
  // source row is overwritten before it is read.
  if (DDY > 0)
    for (int Y = LTargetD.Bottom - 1; Y >= LTargetD.Top; --Y) LLine(Y);
  else
    for (int Y = LTargetD.Top; Y < LTargetD.Bottom; ++Y) LLine(Y);
  // Pending damage has to follow the pixels: the part outside the region stays, the part inside
  // shifts with the scroll. The list is emptied first because AddDamage rebuilds it.
  std::vector<TRect> LOld;
  LOld.swap(FDamage);
  LOld.insert(LOld.end(), LStale.begin(), LStale.end());
  auto LAdd = [this](const TRect& R) {
    if (!R.IsEmpty()) AddDamage(R);
  };
  // A less B, as up to four rectangles.
  auto LSubtract = [&](const TRect& A, const TRect& B) {
    TRect I = A.Intersect(B);
    if (I.IsEmpty()) {
      LAdd(A);
      return;
    }
    // Full-width strips above and below, then the sides between them. (0,0,10,10) less (2,2,8,8)
    // gives (0,0,10,2), (0,8,10,10), (0,2,2,8) and (8,2,10,8).
    LAdd({A.Left, A.Top, A.Right, I.Top});
    LAdd({A.Left, I.Bottom, A.Right, A.Bottom});
    LAdd({A.Left, I.Top, I.Left, I.Bottom});
    LAdd({I.Right, I.Top, A.Right, I.Bottom});
  };
  for (const TRect& D : LOld) {
    LSubtract(D, S);
    LAdd(D.Intersect(S).Offset(DX, DY).Intersect(S));
  }
  // The loop above damaged these where they were carried to; this damages where they belong.
  for (const TRect& R : LStale) LAdd(R);
  LSubtract(S, LTarget);  // what came into view
  FMoved.push_back(LTarget);
}

void TForm::SetActiveControl(TWinControl* A) {
  if (A == FActiveControl.Get()) return;
  TWinControl* LOld = FActiveControl.Get();
  // Stored before either control is invalidated, so both repaint with the new focus in force. Null
  // clears the focus.
  FActiveControl = A;
  if (LOld) LOld->Invalidate();
  if (A) A->Invalidate();
  if (TAccessListener* L = AccessListener()) L->FocusChanged(LOld, A);
}

void TForm::FocusFirst() {
  const std::vector<TWinControl*> L = TabStops();
  if (!L.empty()) SetActiveControl(L.front());
}

void TForm::SelectNext(bool AForward) {
  const std::vector<TWinControl*> L = TabStops();
  if (L.empty()) return;
  auto It = std::find(L.begin(), L.end(), FActiveControl.Get());
  // When the focus is on no tab stop, the walk starts from the end it would enter by.
  if (It == L.end()) {
    SetActiveControl(AForward ? L.front() : L.back());
    return;
  }
  std::size_t I = static_cast<std::size_t>(It - L.begin());
  // Wraps at both ends: with three stops, forward from 2 gives 0, and back from 0 gives (0 + 3 -
  // 1) % 3 = 2. Adding the size first keeps the unsigned value from going below zero.
  I = AForward ? (I + 1) % L.size() : (I + L.size() - 1) % L.size();
  SetActiveControl(L[I]);
}

void TForm::ControlRemoved(TControl* AControl) {
  FPointer.Forget(AControl);
  // Cleared directly and not through SetActiveControl, so the leaving control is neither
  // invalidated nor announced to the access listener.
  if (FActiveControl.Get() == AControl) FActiveControl = nullptr;
}

TPoint TForm::LocalOf(TControl* AControl, TPoint AFormPoint) const {
  TPoint O = AControl->FormOrigin();
  return {AFormPoint.X - O.X, AFormPoint.Y - O.Y};
}

void TForm::DispatchMouseDown(TMouseButton AButton, TShiftState AShift, TPoint P) {
  SetFocusCues(false);
  TControl* LTarget = ControlAtPos(P, true);
  if (!LTarget) LTarget = this;
  // The walk does not stop at the first claim, so the outermost control that claims the press gets
  // it.
  for (TControl* C = LTarget; C; C = C->Parent())
    if (C->ClaimsPress(LocalOf(C, P))) LTarget = C;
  FPointer.Press(LTarget, AShift, P, Now());
  // Changing the focus notifies listeners and may end the target's life, so it is checked again
  // before use.
  TWeakRef<TControl> LRef(LTarget);
  if (TWinControl* W = LTarget->AsWinControl(); W && W->CanFocus()) SetActiveControl(W);
  if (!LRef) return;
  TPoint L = LocalOf(LTarget, P);
  LTarget->MouseDown(AButton, AShift, L.X, L.Y);
}

void TForm::DispatchMouseMove(TShiftState AShift, TPoint P) {
  TControl* LTarget = Captured();
  // Without a press there is no target, and the tracker can also withhold a move from the control.
  if (!LTarget || !FPointer.Move(P, Now())) return;
  TPoint L = LocalOf(LTarget, P);
  LTarget->MouseMove(AShift, L.X, L.Y);
}

void TForm::DispatchMouseUp(TMouseButton AButton, TShiftState AShift, TPoint P) {
  TWeakRef<TControl> LTarget(Captured());
  TControl* LUnder = ControlAtPos(P, true);
  if (!LUnder) LUnder = this;
  TFormHost* LHost = FormHost();
  bool LTouchFirst = LHost && LHost->TouchFirst();
  // Released even when the pressed control has gone, so a pan still ends (and may glide).
  TPointerRelease R = FPointer.Release(AButton, P, LTarget && LUnder == LTarget.Get(), LTouchFirst, Now());
  if (R.Phase == TPointerPhase::Glide && LHost) LHost->StartAnimation(this);
  if (!LTarget) return;
  TPoint L = LocalOf(LTarget.Get(), P);
  LTarget->MouseUp(AButton, AShift, L.X, L.Y);
  // MouseUp may have destroyed the control, so the click or stroke needs a second check.
  if (!LTarget) return;
  if (R.Phase == TPointerPhase::Tap) {
    LTarget->Click();
  } else if (R.Phase == TPointerPhase::Stroke) {
    TGestureEventInfo LInfo;
    LInfo.GestureID = R.GestureID;
    LInfo.Location = R.Location;
    DispatchGesture(LTarget.Get(), LInfo);
  }
}

TControl* TForm::Captured() const {
  TPointerTarget* L = FPointer.Capture();
  return L ? L->PointerControl() : nullptr;
}

std::uint64_t TForm::Now() const { return FormHost() ? FormHost()->InputTimeMs() : 0; }

bool TForm::AnimateFrame(std::uint64_t ANowMs) { return FPointer.Animate(ANowMs); }

void TForm::DispatchMouseWheel(TShiftState AShift, float ADX, float ADY, TPoint P) {
  TControl* LTarget = ControlAtPos(P, true);
  // Starts at the innermost control and climbs until one takes the wheel, so an inner scroller
  // comes before the one around it.
  for (TControl* C = LTarget ? LTarget : this; C; C = C->Parent())
    if (C->MouseWheel(AShift, ADX, ADY, LocalOf(C, P))) return;
}

void TForm::DispatchKeyDown(std::uint16_t AKey, TShiftState AShift) {
  TWeakRef<TForm> LSelf(this);
  if (FKeyPreview && OnKeyDown) OnKeyDown(this, AKey, AShift);
  // The preview handler may have destroyed the form, so no member is read before this test. A key
  // of 0 goes no further.
  if (!LSelf || AKey == 0) return;
  if (ExecuteShortCut(AKey, AShift)) return;
  // Tab is tried after the shortcuts, so an action bound to it wins. With Alt or Ctrl held it goes
  // on to the focused control like other keys.
  if (AKey == vk::Tab && !(AShift & (ssAlt | ssCtrl))) {
    SelectNext(!(AShift & ssShift));
    FocusUsedByKey();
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
      // A manager without a matching action does not end the search; the first match on the way up
      // does.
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
