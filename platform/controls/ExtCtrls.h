#pragma once
#include <memory>

#include "platform/controls/WinControl.h"
#include "platform/graphics/Graphics.h"

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

class TPanel : public TWinControl {
  QUENLO_CLASS(TPanel)
public:
  explicit TPanel(TComponent* AOwner);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut A) { FBevelOuter = A; Invalidate(); }
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut A) { FBevelInner = A; Invalidate(); }
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool A) { if (A != FShowCaption) { FShowCaption = A; Invalidate(); } }
  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;
  bool PlainBackground() const override;

private:
  void PaintFocusRing(TCanvas& ACanvas);

  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  TBevelCut FBevelInner = TBevelCut::bvNone;
  bool FShowCaption = true;
};

enum class TFlowStyle { fsLeftRightTopBottom, fsRightLeftTopBottom, fsLeftRightBottomTop, fsRightLeftBottomTop,
                        fsTopBottomLeftRight, fsBottomTopLeftRight, fsTopBottomRightLeft, fsBottomTopRightLeft };

class TFlowPanel : public TPanel {
  QUENLO_CLASS(TFlowPanel)
public:
  explicit TFlowPanel(TComponent* AOwner);
  TFlowStyle FlowStyle() const { return FFlowStyle; }
  void SetFlowStyle(TFlowStyle A);
  bool AutoWrap() const { return FAutoWrap; }
  void SetAutoWrap(bool A);

protected:
  void ArrangeChildren() override;

private:
  TFlowStyle FFlowStyle = TFlowStyle::fsLeftRightTopBottom;
  bool FAutoWrap = true;
};

class TImage : public TControl {
  QUENLO_CLASS(TImage)
public:
  explicit TImage(TComponent* AOwner);
  TPicture& Picture() { return FPicture; }
  // The drawing surface: an image without a picture gets a bitmap of its
  // size now; one that has a bitmap keeps it and its size.
  TCanvas& Canvas();
  bool Center() const { return FCenter; }
  void SetCenter(bool A) { if (A != FCenter) { FCenter = A; Invalidate(); } }
  void PictureChanged() { Invalidate(); }
  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;

private:
  TPicture FPicture;
  bool FCenter = false;
};
