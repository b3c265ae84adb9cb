#include <gtest/gtest.h>

#include "hub/Catalogue.h"
#include "platform/core/Color.h"
#include "tests/screens/ScreenFixture.h"

namespace {
// The display's pixel as a plain colour (red in the lowest byte).
TColor Plain(std::uint32_t AArgb) {
  return RGB((AArgb >> 16) & 0xFF, (AArgb >> 8) & 0xFF, AArgb & 0xFF);
}
}  // namespace

class HubScreenTest : public TScreenTest {
protected:
  TColor PixelAt(TPoint P) { return Plain(Display->ScreenPixel(P.X, P.Y)); }
  TColor PixelIn(const TControl* C, int DX, int DY) {
    TPoint O = C->FormOrigin();
    return PixelAt({O.X + DX, O.Y + DY});
  }
  void SaveFrame(const std::string& AName) {
    std::string LDir = ::testing::TempDir();
    EXPECT_TRUE(Display->SaveScreenPng(LDir + AName));
  }
};

TEST_F(HubScreenTest, SavesFrames) {
  Start(2000, 1000);
  Display->SaveScreenPng("/tmp/hub-2000.png");
}
