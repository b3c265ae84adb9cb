/*
 * Walks a control tree from parent to child and collects the rectangles whose fill differs from
 * the colour below. AddChildCovers gets that colour for each child from ChildBackground and
 * Beneath and hands it to AddCovers, which adds the child's rectangle or, when the colours match,
 * goes back into AddChildCovers. The clip only shrinks on the way down, and AOut is only appended
 * to.
 */
#include "platform/controls/Backdrop.h"

namespace Backdrop {

std::vector<std::optional<TColor>> Beneath(const std::vector<TControl*>& AOrder, std::optional<TColor> AParent) {
  std::vector<std::optional<TColor>> L(AOrder.size(), AParent);
  if (!AParent) return L;
  for (std::size_t I = 0; I < AOrder.size(); ++I) {
    if (!AOrder[I]->Visible()) continue;
    const TRect R = AOrder[I]->BoundsRect();
    // Hidden siblings do not count, and the first overlap ends the search, as one is enough to
    // make the colour unknown.
    for (std::size_t J = 0; J < I && L[I]; ++J)
      if (AOrder[J]->Visible() && !AOrder[J]->BoundsRect().Intersect(R).IsEmpty()) L[I].reset();
  }
  return L;
}

void AddCovers(const TControl* AControl, std::optional<TColor> ABeneath, TPoint AOrigin, const TRect& AClip,
               std::vector<TRect>& AOut) {
  TRect R;
  TColor K;
  if (!AControl->Visible() || !AControl->BackgroundFill(R, K)) return;
  R = R.Offset(AOrigin.X, AOrigin.Y).Intersect(AClip);
  if (R.IsEmpty()) return;
  // An unknown colour beneath counts as different, so the fill is listed.
  if (!ABeneath || *ABeneath != K) {
    AOut.push_back(R);
    return;
  }
  // It fills nothing: only what it holds covers.
  if (const TWinControl* W = AControl->AsWinControl()) AddChildCovers(W, AOrigin, R, AOut);
}

std::optional<TColor> ChildBackground(const TWinControl* AParent) {
  TRect R;
  TColor K;
  // The fill must span the whole client area: one 90 wide in a client 100 wide leaves a strip of
  // unknown colour.
  if (!AParent->BackgroundFill(R, K) || !AParent->PlainBackground() || !R.Contains(AParent->ClientRect()))
    return std::nullopt;
  return K;
}

void AddChildCovers(const TWinControl* AParent, TPoint AOrigin, const TRect& AClip, std::vector<TRect>& AOut) {
  const TRect LClip = AParent->ClientRect().Offset(AOrigin.X, AOrigin.Y).Intersect(AClip);
  if (LClip.IsEmpty()) return;
  const TPoint LOff = AParent->ChildOffset();
  const std::vector<TControl*> LOrder = AParent->PaintOrder();
  const std::vector<std::optional<TColor>> LBeneath = Beneath(LOrder, ChildBackground(AParent));
  for (std::size_t I = 0; I < LOrder.size(); ++I) {
    const TControl* C = LOrder[I];
    AddCovers(C, LBeneath[I], {AOrigin.X + LOff.X + C->Left(), AOrigin.Y + LOff.Y + C->Top()}, LClip, AOut);
  }
}

}  // namespace Backdrop
