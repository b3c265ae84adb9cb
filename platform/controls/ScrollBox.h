#pragma once
#include "platform/controls/ExtCtrls.h"

// One scroll bar of a scroll box: its range follows the children.
struct TControlScrollBar {
  bool Visible = true;   // allowed to show when the children do not fit
  int Position = 0;
  int Range = 0;         // extent of the children
  int Page = 0;          // the visible extent
  bool Shown = false;    // on screen now
  int MaxPosition() const { return Range > Page ? Range - Page : 0; }
};

class TScrollBox : public TWinControl {
  QUENLO_CLASS(TScrollBox)
public:
  static constexpr int BarSize = 17;

  explicit TScrollBox(TComponent* AOwner);
  TControlScrollBar& HorzScrollBar() { return FHorz; }
  TControlScrollBar& VertScrollBar() { return FVert; }
  void SetHorzPosition(int APosition);
  void SetVertPosition(int APosition);
  void ScrollBy(int ADeltaX, int ADeltaY);
  void ScrollInView(TControl* AControl) override;
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle A) { FBorderStyle = A; Invalidate(); }

  TRect ClientRect() const override;
  TPoint ChildOffset() const override { return {-FHorz.Position, -FVert.Position}; }
  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;
  // Paints the bars above the children.
  void PaintOverlay(TCanvas& ACanvas) override;
  void ChildBoundsChanged(TControl* AChild) override;

  TRect HorzBarRect() const;
  TRect HorzThumbRect() const;
  TRect VertBarRect() const;
  TRect VertThumbRect() const;

  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  bool MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint ALocal) override;
  bool WantsPointerDrag() const override { return FDragging != 0; }
  // A press on a bar belongs to the scroll box, whatever lies beneath.
  bool OnBar(TPoint ALocal) const;
  bool ClaimsPress(TPoint ALocal) const override { return OnBar(ALocal); }
  int PanPosition() const override { return FHorz.Position; }
  void SetPanPosition(int A) override { SetHorzPosition(A); }
  int PanLimit() const override { return FHorz.MaxPosition(); }
  void UpdateScrollBars();

protected:
  void ArrangeChildren() override;

private:
  void Scrolled(int DX, int DY);

  TControlScrollBar FHorz, FVert;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  int FDragging = 0;  // 1 horizontal thumb, 2 vertical thumb
  int FDragStart = 0, FDragStartPos = 0;
};
