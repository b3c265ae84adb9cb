#pragma once
#include <optional>
#include <vector>

#include "platform/controls/WinControl.h"

// What a control is painted on, so that painting can leave out fills that
// change nothing: the colour beneath a child is its parent's background
// unless an earlier sibling overlaps it; a cover is a rectangle a control
// will paint opaquely whatever lies beneath.
namespace Backdrop {

// The colour beneath each control of AOrder (a parent's paint order), the
// parent's own background being AParent (none: not known).
std::vector<std::optional<TColor>> Beneath(const std::vector<TControl*>& AOrder, std::optional<TColor> AParent);

// Adds the covers of AControl, lying on ABeneath with its local (0, 0) at
// AOrigin, clipped to AClip (both in the caller's coordinates).
void AddCovers(const TControl* AControl, std::optional<TColor> ABeneath, TPoint AOrigin, const TRect& AClip,
               std::vector<TRect>& AOut);

// The colour AParent's children lie on: its background fill when it paints
// nothing else beneath them.
std::optional<TColor> ChildBackground(const TWinControl* AParent);

// Adds the covers of AParent's children; AOrigin is where the parent's
// local (0, 0) is.
void AddChildCovers(const TWinControl* AParent, TPoint AOrigin, const TRect& AClip, std::vector<TRect>& AOut);

}  // namespace Backdrop
