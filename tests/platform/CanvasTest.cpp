/*
 * Draws on small offscreen cairo surfaces, mostly through TCanvas, and compares the resulting
 * pixels with values worked out by hand. TTarget owns the surface and reads pixels back, while
 * Opaque builds the expected value in the same layout. A pixel nothing has touched reads 0,
 * because a new surface is transparent. A target is declared before the canvas that draws on it,
 * so the canvas is destroyed while its surface still exists.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/styles/StyleManager.h"

namespace {
// An offscreen ARGB32 target, transparent when created.
class TTarget {
public:
  TTarget(int W, int H) : FSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H)) {}
  ~TTarget() { cairo_surface_destroy(FSurface); }
  cairo_surface_t* Surface() const { return FSurface; }
  int Width() const { return cairo_image_surface_get_width(FSurface); }
  int Height() const { return cairo_image_surface_get_height(FSurface); }
  // Premultiplied 0xAARRGGBB.
  std::uint32_t Pixel(int X, int Y) const {
    // Cairo may hold back drawing, so it has to be flushed before the bytes are read directly.
    cairo_surface_flush(FSurface);
    const unsigned char* D = cairo_image_surface_get_data(FSurface);
    // Rows are stride bytes apart, which may be more than four times the width. Cairo stores
    // ARGB32 as a native 32-bit word, so this read gives 0xAARRGGBB on either byte order. X and Y
    // must lie inside the surface, as nothing checks them.
    return *reinterpret_cast<const std::uint32_t*>(D + Y * cairo_image_surface_get_stride(FSurface) + X * 4);
  }

private:
  cairo_surface_t* FSurface;
};

// The surface keeps red in bits 16 to 23, whereas a TColor has it in the lowest byte, so expected
// pixels can't be taken from RGB(). Opaque(10, 20, 30) is 0xFF0A141E. At full alpha the
// premultiplied and plain values are the same.
constexpr std::uint32_t Opaque(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return 0xFF000000u | std::uint32_t(R) << 16 | std::uint32_t(G) << 8 | B;
}

// Cairo hands over the encoded picture in pieces, and the closure pointer carries the string they
// are appended to. The lambda captures nothing, which lets it convert to the C callback type.
std::string PngBytes(cairo_surface_t* S) {
  std::string L;
  cairo_surface_write_to_png_stream(
      S,
      [](void* C, const unsigned char* D, unsigned int N) {
        static_cast<std::string*>(C)->append(reinterpret_cast<const char*>(D), N);
        return CAIRO_STATUS_SUCCESS;
      },
      &L);
  return L;
}

// One row of the table: Paint draws on a fresh canvas, then Painted is asked about each pixel of
// the target.
struct TFillCase {
  const char* Name;
  std::function<void(TCanvas&)> Paint;
  std::function<bool(int X, int Y)> Painted;  // which pixels take the colour
};

TEST(CanvasFill, PaintsExactlyTheExpectedPixels) {
  const TColor C = RGB(10, 20, 30);
  // R is captured by value because the returned predicate outlives this call. Rectangles leave out
  // their right and bottom edges: {2, 3, 5, 7} holds columns 2 to 4 and rows 3 to 6, twelve
  // pixels. An empty rectangle holds none.
  auto In = [](TRect R) { return [R](int X, int Y) { return R.Contains(TPoint{X, Y}); }; };
  // For the frames, the default thickness of 1 leaves {2, 3, 6, 5} open inside {1, 2, 7, 6}, and a
  // thickness of 3 leaves {3, 3, 7, 6} open inside {0, 0, 10, 9}. Two strips of 2 meet across a
  // rectangle 3 wide, so the last case has no hole.
  const TFillCase Cases[] = {
      {"plain rect", [&](TCanvas& K) { K.FillRectRGB({2, 3, 5, 7}, C); }, In({2, 3, 5, 7})},
      {"one pixel", [&](TCanvas& K) { K.FillRectRGB({9, 9, 10, 10}, C); }, In({9, 9, 10, 10})},
      {"empty rect", [&](TCanvas& K) { K.FillRectRGB({4, 4, 4, 8}, C); }, In({})},
      {"reaches past the surface", [&](TCanvas& K) { K.FillRectRGB({-5, 8, 50, 50}, C); }, In({0, 8, 12, 12})},
      {"translated",
       [&](TCanvas& K) {
         K.Translate(3, 1);
         K.FillRectRGB({0, 0, 2, 2}, C);
       },
       In({3, 1, 5, 3})},
      {"clipped", [&](TCanvas& K) { K.ClipRect({0, 0, 4, 4}); K.FillRectRGB({2, 2, 8, 8}, C); }, In({2, 2, 4, 4})},
      {"clip in local coordinates",
       [&](TCanvas& K) {
         // The clip is taken in translated coordinates: {1, 1, 3, 3} moved by (2, 2) becomes {3,
         // 3, 5, 5} on the surface.
         K.Translate(2, 2);
         K.ClipRect({1, 1, 3, 3});
         K.FillRectRGB({0, 0, 10, 10}, C);
       },
       In({3, 3, 5, 5})},
      {"clips intersect",
       [&](TCanvas& K) {
         // A second clip narrows the first instead of replacing it, so only 4 to 6 is left on both
         // axes.
         K.ClipRect({0, 0, 6, 6});
         K.ClipRect({4, 4, 10, 10});
         K.FillRectRGB({0, 0, 12, 12}, C);
       },
       In({4, 4, 6, 6})},
      {"empty clip", [&](TCanvas& K) { K.ClipRect({5, 5, 5, 9}); K.FillRectRGB({0, 0, 12, 12}, C); }, In({})},
      {"restore undoes clip and translation",
       [&](TCanvas& K) {
         // Were the state not restored, the fill would land at (5, 5) and be cut to a single
         // pixel.
         K.Save();
         K.Translate(5, 5);
         K.ClipRect({0, 0, 1, 1});
         K.Restore();
         K.FillRectRGB({0, 0, 2, 2}, C);
       },
       In({0, 0, 2, 2})},
      {"brush",
       [&](TCanvas& K) {
         K.Brush().Color = C;
         K.FillRect({1, 1, 3, 3});
       },
       In({1, 1, 3, 3})},
      {"clear brush paints nothing",
       [&](TCanvas& K) {
         // With a colour set, an empty result can come only from the clear style.
         K.Brush().Color = C;
         K.Brush().Style = TBrushStyle::bsClear;
         K.FillRect({1, 1, 3, 3});
       },
       In({})},
      {"frame",
       [&](TCanvas& K) { K.FrameRectRGB({1, 2, 7, 6}, C); },
       [](int X, int Y) { return TRect{1, 2, 7, 6}.Contains(TPoint{X, Y}) && !TRect{2, 3, 6, 5}.Contains(TPoint{X, Y}); }},
      {"thick frame",
       [&](TCanvas& K) { K.FrameRectRGB({0, 0, 10, 9}, C, 3); },
       [](int X, int Y) { return TRect{0, 0, 10, 9}.Contains(TPoint{X, Y}) && !TRect{3, 3, 7, 6}.Contains(TPoint{X, Y}); }},
      {"frame thicker than the rect fills it", [&](TCanvas& K) { K.FrameRectRGB({2, 2, 5, 5}, C, 2); }, In({2, 2, 5, 5})},
  };
  for (const TFillCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TTarget LTarget(12, 12);
    {
      // The inner block ends the canvas before the pixels are read.
      TCanvas LCanvas(LTarget.Surface());
      T.Paint(LCanvas);
    }
    // All 144 pixels are compared, so paint that spills outside the shape fails as surely as paint
    // that is missing.
    for (int Y = 0; Y < 12; ++Y)
      for (int X = 0; X < 12; ++X)
        ASSERT_EQ(LTarget.Pixel(X, Y), T.Painted(X, Y) ? Opaque(10, 20, 30) : 0u) << "at " << X << "," << Y;
  }
}

TEST(CanvasFill, SystemColoursResolveThroughThePlatformTableWhateverTheStyle) {
  // The first round leaves the current style alone and the second switches to the dark one. Both
  // expect the same greys.
  for (const char* LStyle : {"", "Quenlo Dark"}) {
    SCOPED_TRACE(LStyle);
    if (*LStyle) {
      ASSERT_TRUE(TStyleManager::TrySetStyle(LStyle, false));
    }
    TTarget LTarget(4, 4);
    TCanvas LCanvas(LTarget.Surface());
    LCanvas.Brush().Color = clBtnShadow;
    LCanvas.FillRect({0, 0, 2, 4});
    LCanvas.Brush().Color = clBtnFace;
    LCanvas.FillRect({2, 0, 4, 4});
    EXPECT_EQ(LTarget.Pixel(0, 0), Opaque(160, 160, 160));
    EXPECT_EQ(LTarget.Pixel(3, 3), Opaque(240, 240, 240));
  }
  // The style is shared by the whole process, so it is put back for the tests that follow.
  TStyleManager::ResetToSystemStyle();
}

// Origin is given in surface coordinates but ClipBounds in local ones, so a translation shifts the
// reported clip the opposite way.
TEST(CanvasState, OriginAndClipFollowTheSaveStack) {
  TTarget LTarget(100, 50);
  TCanvas LCanvas(LTarget.Surface());
  EXPECT_EQ(LCanvas.ClipBounds(), (TRect{0, 0, 100, 50}));
  LCanvas.Save();
  LCanvas.Translate(10, 20);
  LCanvas.ClipRect({0, 0, 30, 40});
  EXPECT_EQ(LCanvas.Origin(), (TPoint{10, 20}));
  EXPECT_EQ(LCanvas.ClipBounds(), (TRect{0, 0, 30, 30}));  // the surface ends at local y 30
  LCanvas.Save();
  LCanvas.Translate(5, 5);
  EXPECT_EQ(LCanvas.Origin(), (TPoint{15, 25}));
  // The same clipped area seen from an origin 5 further on: {0, 0, 30, 30} less 5 on each side.
  EXPECT_EQ(LCanvas.ClipBounds(), (TRect{-5, -5, 25, 25}));
  LCanvas.ClipRect({100, 100, 110, 110});
  EXPECT_TRUE(LCanvas.ClipBounds().IsEmpty());
  LCanvas.Restore();
  EXPECT_EQ(LCanvas.Origin(), (TPoint{10, 20}));
  EXPECT_EQ(LCanvas.ClipBounds(), (TRect{0, 0, 30, 30}));
  LCanvas.Restore();
  EXPECT_EQ(LCanvas.Origin(), (TPoint{0, 0}));
  EXPECT_EQ(LCanvas.ClipBounds(), (TRect{0, 0, 100, 50}));
}

// An unmatched cairo_restore puts a cairo context into a lasting error state in which drawing does
// nothing. The status and the red pixel together show that the canvas avoids this.
TEST(CanvasState, AnUnmatchedRestoreLeavesTheCanvasUsable) {
  TTarget LTarget(4, 4);
  TCanvas LCanvas(LTarget.Surface());
  LCanvas.Restore();
  LCanvas.FillRectRGB({0, 0, 1, 1}, clRed);
  EXPECT_EQ(cairo_status(LCanvas.Handle()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(LTarget.Pixel(0, 0), Opaque(255, 0, 0));
}

TEST(CanvasState, RefreshKeepsTheContent) {
  TTarget LTarget(4, 4);
  TCanvas LCanvas(LTarget.Surface());
  LCanvas.FillRectRGB({0, 0, 4, 4}, clBlue);
  LCanvas.Refresh();
  EXPECT_EQ(LTarget.Pixel(2, 2), Opaque(0, 0, 255));
  LCanvas.FillRectRGB({0, 0, 1, 1}, clLime);
  LCanvas.Refresh();
  EXPECT_EQ(LTarget.Pixel(0, 0), Opaque(0, 255, 0));
  EXPECT_EQ(LTarget.Pixel(1, 1), Opaque(0, 0, 255));
}

TEST(CanvasDraw, PngWithAlphaComposesOver) {
  // A 2 x 1 picture: half-transparent white, then fully transparent.
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  // Writing to the bytes directly needs a flush before and a mark_dirty after, or cairo may go on
  // using what it had cached.
  cairo_surface_flush(S);
  // Colours are premultiplied, so white at alpha 0x80 has 0x80 in every channel. The second pixel
  // stays 0.
  reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(S))[0] = 0x80808080u;
  cairo_surface_mark_dirty(S);
  TPngImage LPng(PngBytes(S));
  cairo_surface_destroy(S);

  TTarget LTarget(8, 8);
  TCanvas LCanvas(LTarget.Surface());
  LCanvas.FillRectRGB({0, 0, 8, 8}, clBlue);
  LCanvas.Translate(1, 1);
  LCanvas.Draw(2, 3, LPng);
  // The offset (1, 1) and the position (2, 3) add up to (3, 4). Half white over blue gives red and
  // green 128, and blue 128 + 255 * 127 / 255 = 255. The tolerance of 1 allows for rounding.
  std::uint32_t P = LTarget.Pixel(3, 4);
  EXPECT_EQ(P >> 24, 0xFFu);
  EXPECT_NEAR(double((P >> 16) & 0xFF), 128, 1);
  EXPECT_NEAR(double((P >> 8) & 0xFF), 128, 1);
  EXPECT_EQ(P & 0xFF, 0xFFu);
  // The picture's transparent pixel falls here and must leave the blue alone. The next two checks
  // are the neighbours to the left and above.
  EXPECT_EQ(LTarget.Pixel(4, 4), Opaque(0, 0, 255));
  EXPECT_EQ(LTarget.Pixel(2, 4), Opaque(0, 0, 255));
  EXPECT_EQ(LTarget.Pixel(3, 3), Opaque(0, 0, 255));
}

TEST(CanvasDraw, BitmapDrawnIntoAClippedCanvasStaysInsideTheClip) {
  TBitmap LBitmap(6, 6);
  LBitmap.Canvas().FillRectRGB({0, 0, 6, 6}, clRed);
  TTarget LTarget(10, 10);
  TCanvas LCanvas(LTarget.Surface());
  LCanvas.ClipRect({0, 0, 4, 10});
  LCanvas.Draw(2, 2, LBitmap);
  for (int X = 0; X < 10; ++X) {
    // The bitmap spans columns 2 to 7 and the clip ends before column 4, so only 2 and 3 turn red.
    bool LPainted = X >= 2 && X < 4;
    EXPECT_EQ(LTarget.Pixel(X, 5), LPainted ? Opaque(255, 0, 0) : 0u) << X;
  }
  EXPECT_EQ(LTarget.Pixel(3, 1), 0u);
  EXPECT_EQ(LTarget.Pixel(3, 8), 0u);
}

TEST(CanvasDraw, CairoSetColorReadsRedFromTheLowestByte) {
  TTarget LTarget(1, 1);
  cairo_t* Cr = cairo_create(LTarget.Surface());
  // The bytes from the lowest up are red 0x11, green 0x22 and blue 0x33, so the pixel reads
  // 0xFF112233.
  CairoSetColor(Cr, 0x00332211u);
  cairo_paint(Cr);
  cairo_destroy(Cr);
  EXPECT_EQ(LTarget.Pixel(0, 0), Opaque(0x11, 0x22, 0x33));
}
}  // namespace
