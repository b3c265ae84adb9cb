#pragma once
#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/controls/ScrollBox.h"
#include "platform/input/PointerTracker.h"

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class TCanvas;

class TForm : public TWinControl {
  QUENLO_CLASS(TForm)
public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Runs OnCreate and takes the maximised size; call once after the
  // constructor (TApplication::CreateForm and NewForm do).
  virtual void AfterConstruction();

  TForm* AsForm() override { return this; }
  const TForm* AsForm() const override { return this; }
  void SetVisible(bool A) override;
  void BringToFront();
  bool FormVisible() const { return FVisible; }

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle A) { FBorderStyle = A; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState A);
  void SetClientWidth(int A) { SetBounds(FLeft, FTop, A, FHeight); }
  void SetClientHeight(int A) { SetBounds(FLeft, FTop, FWidth, A); }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool A) { FKeyPreview = A; }
  void SetCaption(const std::string& A);

  TNotifyEvent OnCreate, OnShow, OnHide;
  TKeyEvent OnKeyDown;
  TGestureEvent OnGesture;

  TWinControl* ActiveControl() const { return FActiveControl.Get(); }
  // Every change of the focus passes here.
  void SetActiveControl(TWinControl* A);
  void SelectNext(bool AForward);
  // Moves the focus to the nearest control that takes it in the direction
  // of an arrow key; false when there is none.
  bool SelectDirection(std::uint16_t AArrow);
  // Whether the focused control shows that it is: from the first key that
  // moves or uses the focus until the next press of a pointer.
  bool FocusCuesShown() const { return FFocusCues; }
  void SetFocusCues(bool A);
  // The focus moved or was used by a key: shown, and scrolled into view.
  void FocusUsedByKey();

  // Painting: damage is collected here and flushed once per loop turn.
  void AddDamage(const TRect& AFormRect);
  const std::vector<TRect>& Damage() const { return FDamage; }
  // Runs the layout pass, then paints the damaged areas into the window's
  // surface and presents them.
  // Returns the number of rectangles painted.
  int FlushPaint();
  // Paints everything into the window's surface and presents it (tests, benches).
  void PaintAll();
  int PaintCount() const { return FPaintCount; }
  // The client area of a windowed control moved its content by (DX, DY):
  // the pixels move in the window's surface, and only what came into view
  // (and whatever lies above the area) is damaged.
  void ScrollControl(TWinControl* AControl, int DX, int DY);

  TWindowId Window() const { return FWindow; }
  void HandleWindowResized(int AWidth, int AHeight);
  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;

  // Input from the application, in form coordinates.
  void DispatchMouseDown(TMouseButton AButton, TShiftState AShift, TPoint P);
  void DispatchMouseMove(TShiftState AShift, TPoint P);
  void DispatchMouseUp(TMouseButton AButton, TShiftState AShift, TPoint P);
  void DispatchMouseWheel(TShiftState AShift, float ADX, float ADY, TPoint P);
  // A touchpad's fingers moved the content under P by (ADX, ADY) layout
  // units; they lifted (true when a glide starts); they rest on it.
  void DispatchPixelScroll(TShiftState AShift, double ADX, double ADY, TPoint P);
  bool DispatchScrollStop();
  void DispatchScrollHold();
  // The window system took the press back: it ends with nothing made of it.
  void DispatchPointerCancel();
  void DispatchKeyDown(std::uint16_t AKey, TShiftState AShift);
  void DispatchGesture(TControl* ATarget, const TGestureEventInfo& AInfo);
  const TPointerTracker& Pointer() const { return FPointer; }
  TAccessRole AccessRole() const override { return TAccessRole::arFrame; }
  TAccessStates AccessStates() const override;
  // One frame of a running glide; false once it has come to rest.
  bool AnimateFrame(std::uint64_t ANowMs);
  // A control left this form: it holds the pointer or focus no longer.
  void ControlRemoved(TControl* AControl);

protected:
  void BoundsChanged(bool ASizeChanged) override;
  void FontChanged() override;
  void Loaded() override;

private:
  // Runs the action of an action list of this form bound to the key.
  bool ExecuteShortCut(std::uint16_t AKey, TShiftState AShift);
  void FocusFirst();
  void EnsureWindow();
  // The window's bounds in device pixels.
  TRect WindowBounds() const;
  void SetWindowIconOnce();
  void PaintTree(TCanvas& ACanvas, TControl* AControl, std::optional<TColor> ABeneath,
                 const std::vector<TRect>& ACoveredAbove);
  void PaintRects(const std::vector<TRect>& ARects);
  void FireFirstResizes(TControl* AControl);
  TPoint LocalOf(TControl* AControl, TPoint AFormPoint) const;
  std::uint64_t Now() const;
  // The control holding the pointer from press to release.
  TControl* Captured() const;
  // The controls that take the focus, in the order Tab visits them:
  // siblings by tab order, then creation order, each followed by what it holds.
  std::vector<TWinControl*> TabStops();

  TBorderStyle FBorderStyle = TBorderStyle::bsSizeable;
  TWindowState FWindowState = TWindowState::wsNormal;
  bool FKeyPreview = false;
  bool FShown = false;
  bool FPainting = false;
  bool FIconSet = false;
  TWindowId FWindow = 0;
  std::vector<TRect> FDamage;
  // Moved by a scroll and to be presented with the next frame.
  std::vector<TRect> FMoved;
  int FPaintCount = 0;
  TWeakRef<TWinControl> FActiveControl;
  bool FFocusCues = false;
  bool FFromWindow = false;
  TPointerTracker FPointer;
};

// Creates a form and runs its creation (OnCreate, sizing).
template <class T>
T* NewForm(TComponent* AOwner) {
  T* L = new T(AOwner);
  L->AfterConstruction();
  return L;
}
