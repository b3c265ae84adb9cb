/*
 * Declares a bevelled container with a caption, a variant of it that places its children in a
 * flow, and a picture control that can also be drawn on. The inline setters store a value and
 * invalidate, so a change appears with a later paint and not inside the call. The flow panel
 * inherits its painting and accessibility answers from the panel and replaces the layout step. The
 * image is a plain control rather than a windowed one, yet it answers the same kinds of
 * accessibility questions as the panel.
 */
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
  // Invalidates even when the value stays the same, unlike SetShowCaption, which returns without a
  // repaint if nothing changed.
  void SetBevelOuter(TBevelCut A) { FBevelOuter = A; Invalidate(); }
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut A) { FBevelInner = A; Invalidate(); }
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool A) { if (A != FShowCaption) { FShowCaption = A; Invalidate(); } }
  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;
  bool PlainBackground() const override;
  TAccessRole AccessRole() const override;
  std::string AccessName() const override;
  std::string AccessDescription() const override;
  std::vector<std::string> AccessActions() const override;
  bool AccessDoAction(int AIndex) override;
  void AccessChildren(std::vector<TControl*>& AOut) const override;
  TControl* AccessLabelledBy() const override;
  TControl* AccessDescribedBy() const override;

private:
  // The clickable picture that fills this panel, which it stands for.
  TControl* Face() const;
  TControl* Title() const;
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
  // The one virtual step replaced here: both flow settings act through the placing of children,
  // while bevels and caption stay with TPanel.
  void ArrangeChildren() override;

private:
  TFlowStyle FFlowStyle = TFlowStyle::fsLeftRightTopBottom;
  bool FAutoWrap = true;
};

class TImage : public TControl {
  QUENLO_CLASS(TImage)
public:
  explicit TImage(TComponent* AOwner);
  // Hands out the member itself, so the reference lasts only as long as the image does.
  TPicture& Picture() { return FPicture; }
  // The drawing surface: an image without a picture gets a bitmap of its
  // size now; one that has a bitmap keeps it and its size.
  TCanvas& Canvas();
  bool Center() const { return FCenter; }
  void SetCenter(bool A) { if (A != FCenter) { FCenter = A; Invalidate(); } }
  // Asks for a repaint and nothing more; the control's bounds are not touched.
  void PictureChanged() { Invalidate(); }
  void Paint(TCanvas& ACanvas) override;
  bool BackgroundFill(TRect& ARect, TColor& AColor) const override;
  // Clickable, it is a button named by its Hint or by the labels drawn over it.
  TAccessRole AccessRole() const override;
  std::string AccessName() const override;
  std::string AccessDescription() const override;
  std::vector<std::string> AccessActions() const override;
  bool AccessDoAction(int AIndex) override;
  TControl* AccessLabelledBy() const override;
  TControl* AccessDescribedBy() const override;

private:
  // Returned by value with no field behind it, so no stored list has to follow labels that come
  // and go.
  std::vector<TControl*> LabelsAbove() const;
  TPicture FPicture;
  bool FCenter = false;
};
