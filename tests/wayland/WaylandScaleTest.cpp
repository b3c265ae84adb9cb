#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/backend/wayland/WaylandScale.h"
#include "platform/core/Types.h"

namespace {

TEST(WaylandScale, FractionalScalingNeedsBothGlobals) {
  struct TCase {
    bool FractionalScale, Viewporter;
    TWaylandScaling Want;
  };
  const TCase KCases[] = {{false, false, TWaylandScaling::Whole},
                          {false, true, TWaylandScaling::Whole},  // weston 10 offers a viewporter alone
                          {true, false, TWaylandScaling::Whole},
                          {true, true, TWaylandScaling::Fractional}};
  for (const TCase& C : KCases)
    EXPECT_EQ(C.Want, ChooseWaylandScaling(C.FractionalScale, C.Viewporter))
        << "fractional " << C.FractionalScale << ", viewporter " << C.Viewporter;
}

TEST(WaylandScale, BufferSidesRoundHalfAwayFromZero) {
  struct TCase {
    int Logical, Scale120, Want;
  };
  const TCase KCases[] = {
      {2000, 120, 2000}, {2000, 240, 4000}, {2000, 150, 2500},  // 1, 2, 1.25
      {1366, 150, 1708},                                       // 1707.5 rounds up
      {1365, 150, 1706},                                       // 1706.25 rounds down
      {1, 180, 2},       {333, 180, 500},                      // 1.5: 1.5 and 499.5 round up
      {1920, 144, 2304}, {1080, 126, 1134},                    // 1.2, 1.05
      {999, 121, 1007},                                        // 1007.325
      {1000, 90, 750},   {1, 60, 1},                           // below 1: never an empty buffer
      {0, 180, 2},                                             // no size: one logical pixel
  };
  for (const TCase& C : KCases)
    EXPECT_EQ(C.Want, FractionalBufferSide(C.Logical, C.Scale120)) << C.Logical << " at " << C.Scale120 << "/120";
}

// The layer above asks for a size in device pixels; the window gets the
// logical size nearest it, and its buffer then the size the layer above
// asked for whenever that is a buffer size at all.
TEST(WaylandScale, LogicalSidesRoundTripThroughTheBuffer) {
  for (int N = 120; N <= 360; N += 15)
    for (int L = 1; L <= 4000; ++L) {
      const int D = FractionalBufferSide(L, N);
      ASSERT_EQ(L, FractionalLogicalSide(D, N)) << L << " at " << N << "/120, buffer " << D;
    }
  // A device size between two buffer sizes goes to the nearer logical one.
  EXPECT_EQ(1366, FractionalLogicalSide(1707, 150));  // 1365.6
  EXPECT_EQ(1365, FractionalLogicalSide(1706, 150));
  EXPECT_EQ(1, FractionalLogicalSide(1, 360));        // never empty
  EXPECT_EQ(1, FractionalLogicalSide(0, 120));
}

TEST(WaylandScale, SurfacePositionsFallInTheirDevicePixel) {
  struct TCase {
    double Logical;
    int Scale120, Want;
  };
  const TCase KCases[] = {
      {0, 180, 0},        {10, 180, 15},      {10.5, 180, 15},  // 15.75
      {10.7, 180, 16},    {1999.99, 150, 2499}, {2000, 150, 2500},
      {-0.25, 180, -1},  // a grabbed pointer left of the surface stays left of it
      {840, 240, 1680},  {840.5, 240, 1681},  // the whole scale 2 as before
      {305.25, 120, 305},
  };
  for (const TCase& C : KCases)
    EXPECT_EQ(C.Want, FractionalDevicePosition(C.Logical, C.Scale120)) << C.Logical << " at " << C.Scale120 << "/120";
  // Every position of wl_fixed's 1/256 grid at a whole scale lands where
  // multiplying by the scale did.
  for (int S = 1; S <= 3; ++S)
    for (int I = -512; I < 4096; ++I)
      ASSERT_EQ(int(std::floor(I / 256.0 * S)), FractionalDevicePosition(I / 256.0, S * FractionalScaleBase)) << I;
}

// A form's damage in layout units, rounded out at the scale as forms do,
// reaches damage_buffer inside the buffer and covering every pixel it touched.
TEST(WaylandScale, DamageCoversTheTouchedPixelsInsideTheBuffer) {
  const int N = 150;  // 1.25
  const double LScale = double(N) / FractionalScaleBase;
  const int LWidth = FractionalBufferSide(1365, N), LHeight = FractionalBufferSide(767, N);  // 1706 x 959
  const TRect LForm = TRect::Bounds(0, 0, 1365, 767);
  const TRect LTile = TRect::Bounds(3, 5, 7, 9);  // 3.75..12.5 x 6.25..17.5
  std::vector<TRect> L = BufferDamage({LForm.ScaledOut(LScale), LTile.ScaledOut(LScale)}, LWidth, LHeight, 16);
  ASSERT_EQ(2u, L.size());
  EXPECT_EQ(TRect::Bounds(0, 0, LWidth, LHeight), L[0]);  // 1706.25 x 958.75 rounded out, then clipped
  EXPECT_EQ((TRect{3, 6, 13, 18}), L[1]);
  // Nothing outside the buffer, nothing empty.
  L = BufferDamage({TRect{LWidth, 0, LWidth + 5, 10}, TRect{4, 4, 4, 9}, TRect{-3, -3, 2, 2}}, LWidth, LHeight, 16);
  ASSERT_EQ(1u, L.size());
  EXPECT_EQ((TRect{0, 0, 2, 2}), L[0]);
  // Past the limit, the whole buffer in one.
  std::vector<TRect> LMany;
  for (int I = 0; I < 17; ++I) LMany.push_back(TRect::Bounds(I * 10, 0, 5, 5));
  const std::vector<TRect> LWhole = {TRect::Bounds(0, 0, LWidth, LHeight)};
  EXPECT_EQ(LWhole, BufferDamage(LMany, LWidth, LHeight, 16));
  LMany.pop_back();
  EXPECT_EQ(16u, BufferDamage(LMany, LWidth, LHeight, 16).size());
}

}  // namespace
