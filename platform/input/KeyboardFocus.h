#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"

namespace KeyboardFocus {

// Of ACandidates, the one an arrow key (vk::Left, Up, Right, Down) moves to
// from AFrom: those straight across in that direction first, the nearest
// edge first, else the nearest within 45 degrees of it; -1 when none.
// All rectangles in one coordinate space.
int NearestInDirection(const TRect& AFrom, const std::vector<TRect>& ACandidates, std::uint16_t AArrow);

// vk::Left, Up, Right or Down.
bool IsArrow(std::uint16_t AKey);

}  // namespace KeyboardFocus
