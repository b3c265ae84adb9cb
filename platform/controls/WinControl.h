#pragma once
#include <vector>

#include "platform/controls/Control.h"

// A control that holds others and lays them out.
class TWinControl : public TControl {
  QUENLO_CLASS(TWinControl)
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  TWinControl* AsWinControl() override { return this; }
  const TWinControl* AsWinControl() const override { return this; }
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int AIndex) const { return FControls.at(AIndex); }
  // Children from bottom to top: graphic ones first, then windowed ones,
  // each group in its own order.
  std::vector<TControl*> PaintOrder() const;

  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int A);
  // The area aligned children share: the client area less the border.
  virtual TRect AlignRect() const;
  // How far the children are moved (scrolling), in local coordinates.
  virtual TPoint ChildOffset() const { return {}; }

  // Marks the children for arranging in the next layout pass.
  void RequestArrange();
  // The layout pass over this control's whole tree: arranges what is marked,
  // top down (alignment, anchors, flow, scroll bars), then fires pending
  // resize handlers, children before parents, settling what each one
  // changes before the next. Forms run it once per loop turn before painting.
  void UpdateLayout();
  // Painted above the children (scroll bars).
  virtual void PaintOverlay(TCanvas& ACanvas) { (void)ACanvas; }
  // A child moved, resized, appeared or vanished.
  virtual void ChildBoundsChanged(TControl* AChild) { (void)AChild; }
  void Loaded() override;

  // The topmost visible child under a local point, descending.
  TControl* ControlAtPos(TPoint ALocal, bool ADescend);

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool A) { FTabStop = A; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int A) { FTabOrder = A; }
  bool Focused() const;
  void SetFocus();
  virtual bool CanFocus() const { return FTabStop && Showing(); }
  TAccessStates AccessStates() const override;
  void AccessFocus() override { if (CanFocus()) SetFocus(); }
  void AccessChildren(std::vector<TControl*>& AOut) const override;
  // Focused on a form that shows its focus cues.
  bool ShowsFocus() const;
  // Arrows move the focus; Enter and Space run its first action, else click it.
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  // Scrolls, where this control scrolls, so that AControl (held somewhere
  // inside) is whole in view, or its top left corner when it is too big.
  virtual void ScrollInView(TControl* AControl) { (void)AControl; }

protected:
  friend class TControl;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void RestackControl(TControl* AControl, bool AToFront);
  // Lays out the children (flow panels override); the layout pass runs it
  // after each resize and each change that marks the control.
  virtual void ArrangeChildren();
  // Moves a child as this control's layout places it.
  static void PlaceChild(TControl* AChild, int ALeft, int ATop, int AWidth, int AHeight) {
    AChild->PlaceBounds(ALeft, ATop, AWidth, AHeight);
  }
  void ChildrenFontChanged();
  void ColorChanged() override;
  void TreePending() override { FTreePending = true; }
  void FontChanged() override;
  void BoundsChanged(bool ASizeChanged) override;

  std::vector<TControl*> FControls;
  int FBorderWidth = 0;
  bool FLayoutPending = false;
  // Kept by the root of a tree: something in it awaits the layout pass.
  bool FTreePending = false;
  bool FTabStop = false;
  int FTabOrder = -1;

private:
  void ArrangePending();
  static TControl* FirstPendingResize(TControl* AControl);
};
