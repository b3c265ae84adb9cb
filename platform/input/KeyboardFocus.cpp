/*
 * Picks the rectangle an arrow key moves to by scoring each candidate that lies ahead and keeping
 * the lowest score.
 */
#include "platform/input/KeyboardFocus.h"

#include <cstdlib>
#include <tuple>

namespace KeyboardFocus {

bool IsArrow(std::uint16_t AKey) { return AKey == vk::Left || AKey == vk::Up || AKey == vk::Right || AKey == vk::Down; }

int NearestInDirection(const TRect& AFrom, const std::vector<TRect>& ACandidates, std::uint16_t AArrow) {
  if (!IsArrow(AArrow)) return -1;
  const bool LHorizontal = AArrow == vk::Left || AArrow == vk::Right;
  const int LSign = AArrow == vk::Right || AArrow == vk::Down ? 1 : -1;
  // Along the arrow, then across it, both growing the way the arrow points.
  auto LMain = [&](const TRect& R, bool AFar) {
    // Left and Up negate the edges, so larger always means further along the arrow. For Left, a
    // rectangle from 10 to 30 has its near edge at -30 and its far edge at -10.
    const int LLow = LHorizontal ? R.Left : R.Top, LHigh = LHorizontal ? R.Right : R.Bottom;
    return LSign > 0 ? (AFar ? LHigh : LLow) : -(AFar ? LLow : LHigh);
  };
  // Twice the centre, to stay in whole numbers. LAlong and LAcross are both doubled, so comparing
  // them still holds.
  auto LCentre2 = [](const TRect& R, bool AHorizontal) {
    return AHorizontal ? R.Left + R.Right : R.Top + R.Bottom;
  };
  int LBest = -1;
  std::tuple<int, int, int> LBestScore{};
  for (std::size_t I = 0; I < ACandidates.size(); ++I) {
    const TRect& C = ACandidates[I];
    const int LAlong = LSign * (LCentre2(C, LHorizontal) - LCentre2(AFrom, LHorizontal));
    const int LAcross = std::abs(LCentre2(C, !LHorizontal) - LCentre2(AFrom, !LHorizontal));
    // Drops what lies behind or level, which includes AFrom itself when it is among the
    // candidates.
    if (LAlong <= 0) continue;
    const bool LStraight = LHorizontal ? C.Top < AFrom.Bottom && C.Bottom > AFrom.Top
                                       : C.Left < AFrom.Right && C.Right > AFrom.Left;
    if (!LStraight && LAcross > LAlong) continue;
    // Rectangles that overlap along the arrow count as having no gap.
    const int LGap = std::max(0, LMain(C, false) - LMain(AFrom, true));
    // The leading 0 or 1 puts every straight candidate before the slanted ones. Among the slanted,
    // sideways distance counts double: 100 along and 30 across score 160, behind 110 and 20 with
    // 150.
    const std::tuple<int, int, int> LScore =
        LStraight ? std::tuple{0, LGap, LAcross} : std::tuple{1, LAlong + 2 * LAcross, LGap};
    // On equal scores the earlier candidate stays.
    if (LBest < 0 || LScore < LBestScore) {
      LBest = static_cast<int>(I);
      LBestScore = LScore;
    }
  }
  return LBest;
}

}  // namespace KeyboardFocus
