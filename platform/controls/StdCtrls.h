/*
 * Declares a text label that measures and repaints itself when its caption or font changes.
 */
#pragma once
#include "platform/controls/Control.h"

class TLabel : public TControl {
  QUENLO_CLASS(TLabel)
public:
  explicit TLabel(TComponent* AOwner);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool A);
  void Paint(TCanvas& ACanvas) override;
  void Loaded() override;
  TAccessRole AccessRole() const override { return TAccessRole::arLabel; }

protected:
  /* Repaints as well, since a new caption of equal size leaves the bounds as they were. */
  void CaptionChanged() override { AdjustSize(); Invalidate(); }
  void FontChanged() override;

private:
  void AdjustSize();
  bool FAutoSize = true;
};
