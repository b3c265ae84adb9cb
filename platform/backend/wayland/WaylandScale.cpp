/*
 * Converts between logical sizes and buffer pixels, picks the scaling mode and trims damage, all
 * in functions without state.
 */
#include "platform/backend/wayland/WaylandScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

TWaylandScaling ChooseWaylandScaling(bool AFractionalScale, bool AViewporter) {
  return AFractionalScale && AViewporter ? TWaylandScaling::Fractional : TWaylandScaling::Whole;
}

int FractionalBufferSide(int ALogical, int AScale120) {
  // 64 bits keep the product from overflowing. At 150 (1.25), 101 gives (15150 + 60) / 120 = 126.
  const std::int64_t L = std::max(1, ALogical), N = std::max(1, AScale120);
  return static_cast<int>(std::max<std::int64_t>(1, (L * N + FractionalScaleBase / 2) / FractionalScaleBase));
}

int FractionalLogicalSide(int ADevice, int AScale120) {
  const std::int64_t D = std::max(1, ADevice), N = std::max(1, AScale120);
  // The inverse: 126 at 150 gives (15120 + 75) / 150 = 101.
  return static_cast<int>(std::max<std::int64_t>(1, (D * FractionalScaleBase + N / 2) / N));
}

int FractionalDevicePosition(double ALogical, int AScale120) {
  // Floor, not a cast: -0.1 at 150 is -0.125 and belongs to pixel -1, not 0.
  return static_cast<int>(std::floor(ALogical * AScale120 / FractionalScaleBase));
}

std::vector<TRect> BufferDamage(const std::vector<TRect>& ARects, int AWidth, int AHeight, std::size_t AMax) {
  const TRect LAll = TRect::Bounds(0, 0, AWidth, AHeight);
  std::vector<TRect> L;
  for (const TRect& R : ARects) {
    const TRect C = R.Intersect(LAll);
    if (!C.IsEmpty()) L.push_back(C);
  }
  if (L.size() > AMax) L = {LAll};
  return L;
}
