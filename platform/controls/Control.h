#pragma once
#include <string>
#include <vector>

#include "platform/controls/Accessible.h"
#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Types.h"
#include "platform/graphics/Font.h"
#include "platform/input/PointerTarget.h"

class TCanvas;
class TWinControl;
class TForm;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TStyleElement : unsigned { seFont = 1, seClient = 2, seBorder = 4 };
using TStyleElements = unsigned;
constexpr TStyleElements AllStyleElements = seFont | seClient | seBorder;

class TGestureManager;

// Touch settings of a control, as layouts set them.
struct TTouchProperties {
  TGestureManager* GestureManager = nullptr;
  TInteractiveGestureOptions InteractiveGestureOptions = 0;
};

class TControl : public TComponent, public TPointerTarget {
  QUENLO_CLASS(TControl)
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  void SetParentComponent(TComponent* AParent) override;
  void Loaded() override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int A) { SetBounds(A, FTop, FWidth, FHeight); }
  void SetTop(int A) { SetBounds(FLeft, A, FWidth, FHeight); }
  void SetWidth(int A) { SetBounds(FLeft, FTop, A, FHeight); }
  void SetHeight(int A) { SetBounds(FLeft, FTop, FWidth, A); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return TRect::Bounds(FLeft, FTop, FWidth, FHeight); }
  // Local coordinates; children of a windowed control live here.
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign A);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors A);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool A);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent up to a shown form is too.
  bool Showing() const;

  TColor Color() const { return FColor; }
  void SetColor(TColor A);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool A);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool A);
  TStyleElements StyleElements() const { return FStyleElements; }
  void SetStyleElements(TStyleElements A);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& A);
  TTouchProperties& Touch() { return FTouch; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& A) { FHint = A; }

  // What assistive tools are told of this control (platform/access).
  virtual TAccessRole AccessRole() const { return TAccessRole::arNone; }
  virtual std::string AccessName() const { return FHint.empty() ? FCaption : FHint; }
  virtual std::string AccessDescription() const { return {}; }
  virtual TAccessStates AccessStates() const { return 0; }
  virtual std::vector<std::string> AccessActions() const { return {}; }
  virtual bool AccessDoAction(int AIndex) { (void)AIndex; return false; }
  virtual TAccessText* AccessText() { return nullptr; }
  virtual void AccessFocus() {}
  // The labels whose captions name and describe this control, if any.
  virtual TControl* AccessLabelledBy() const { return nullptr; }
  virtual TControl* AccessDescribedBy() const { return nullptr; }
  // The children assistive tools may see, bottom to top.
  virtual void AccessChildren(std::vector<TControl*>& AOut) const { (void)AOut; }

  TNotifyEvent OnClick, OnResize;

  // What this control is, asked instead of a cast: null when it is not one.
  virtual TWinControl* AsWinControl() { return nullptr; }
  virtual const TWinControl* AsWinControl() const { return nullptr; }
  virtual TForm* AsForm() { return nullptr; }
  virtual const TForm* AsForm() const { return nullptr; }
  bool IsWindowed() const { return AsWinControl() != nullptr; }
  void BringToFront();
  void SendToBack();

  void Invalidate();
  void InvalidateRect(const TRect& ALocal);
  TForm* GetParentForm() const;
  // Where this control's local (0, 0) is on its form.
  TPoint FormOrigin() const;

  // Paints in local coordinates; the canvas clips to this control.
  virtual void Paint(TCanvas& ACanvas) { (void)ACanvas; }
  // The opaque fill, in local coordinates and a resolved colour, that this
  // control's painting starts with (through TCanvas::FillBackgroundRGB); false
  // when it has none.
  virtual bool BackgroundFill(TRect& ARect, TColor& AColor) const { (void)ARect; (void)AColor; return false; }
  // Whether its painting beneath its children is that fill alone.
  virtual bool PlainBackground() const { return true; }
  virtual void Click();

  // Pointer input in local coordinates.
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y);
  virtual void MouseMove(TShiftState AShift, int X, int Y);
  virtual void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y);
  virtual bool MouseWheel(TShiftState AShift, float ADeltaX, float ADeltaY, TPoint ALocal);
  // Whether a press here makes a click (and so cannot start a stroke).
  bool WantsPointerDrag() const override { return false; }
  // A press here belongs to this control, whatever child lies beneath (scroll bars).
  virtual bool ClaimsPress(TPoint ALocal) const { (void)ALocal; return false; }
  // The sideways position a finger pans, for controls whose touch options allow it.
  int PanPosition() const override { return 0; }
  void SetPanPosition(int A) override { (void)A; }
  int PanLimit() const override { return 0; }
  // The pointer tracker's view: the parent, the touch options.
  TPointerTarget* PointerParent() const override;
  TInteractiveGestureOptions PointerOptions() const override { return FTouch.InteractiveGestureOptions; }
  std::weak_ptr<void> AliveToken() const override { return TComponent::AliveToken(); }
  TControl* PointerControl() override { return this; }
  virtual void KeyDown(std::uint16_t& AKey, TShiftState AShift);

  // Fired once the control has its first real size, then on each change,
  // by the layout pass (TWinControl::UpdateLayout).
  virtual void Resize();

  // The colours this control paints with, through the style when its
  // StyleElements say so.
  TColor PaintColor() const;
  TColor PaintFontColor(TColor ABackground) const;

protected:
  virtual void FontChanged();
  virtual void CaptionChanged() {}
  // The colour changed, here or in the parent it follows.
  virtual void ColorChanged() { Invalidate(); }
  // Called on the root of a tree that now holds work for the layout pass.
  virtual void TreePending() {}
  virtual void BoundsChanged(bool ASizeChanged);
  // Marks the parent for the next layout pass.
  void RequestAlign();
  // Marks this control's tree as holding work for the next layout pass.
  void RequestLayout();
  void UpdateAnchorRules();
  // Where a parent's layout puts a child: its anchor distances stay as they
  // were and the parent hears nothing back.
  void PlaceBounds(int ALeft, int ATop, int AWidth, int AHeight);
  friend class TWinControl;
  friend class TForm;

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  TAnchors FAnchors = akLeft | akTop;
  // Distance to the parent's right and bottom edges, kept by anchors.
  int FAnchorRight = 0, FAnchorBottom = 0;
  bool FVisible = true;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  TFont FFont;
  bool FParentFont = true;
  TStyleElements FStyleElements = AllStyleElements;
  std::string FCaption;
  std::string FHint;
  TTouchProperties FTouch;
  bool FResizedOnce = false;
  // The size changed since the last layout pass fired Resize.
  bool FResizePending = false;

private:
  // Returns whether the bounds changed.
  bool ChangeBounds(int ALeft, int ATop, int AWidth, int AHeight);
};

// Makes sure the classes the layout loader creates are registered.
void EnsureClassesRegistered();
