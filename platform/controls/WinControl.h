#pragma once
#include <vector>

#include "platform/controls/Control.h"

// A control that holds others and lays them out.
class TWinControl : public TControl {
  QUENLO_CLASS(TWinControl)
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  bool IsWindowed() const override { return true; }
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

  void AlignControls();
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

protected:
  friend class TControl;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void RestackControl(TControl* AControl, bool AToFront);
  // Lays out the children (flow panels override); runs after each resize.
  virtual void ArrangeChildren();
  void ChildrenFontChanged();
  void ChildrenColorChanged();
  void FontChanged() override;
  void BoundsChanged(bool ASizeChanged) override;

  std::vector<TControl*> FControls;
  int FBorderWidth = 0;
  bool FAligning = false;
  bool FTabStop = false;
  int FTabOrder = -1;
};
