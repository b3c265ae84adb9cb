/*
 * Checks bitmaps, PNG decoding, the text form of drawings and the pictures and icon held as
 * resources, mostly by reading single pixels out of cairo image surfaces. PNG input is made in
 * memory by painting a surface red and encoding it, so these tests need no picture files. Pixels
 * are compared as whole 32-bit words, alpha in the top byte, then red, green and blue, with the
 * colours premultiplied by the alpha. The icon tests also take the raw bytes apart by the ICO
 * layout.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Drawing.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/PngChunks.h"
#include "platform/resources/Resources.h"

namespace {
// The flush makes cairo finish pending drawing before the memory is read. Rows are stepped by the
// stride, which is in bytes and may be more than 4 * width. X and Y are not checked, so they must
// lie inside the picture.
std::uint32_t PixelOf(const TGraphic& G, int X, int Y) {
  cairo_surface_flush(G.Surface());
  const unsigned char* D = cairo_image_surface_get_data(G.Surface());
  return *reinterpret_cast<const std::uint32_t*>(D + Y * cairo_image_surface_get_stride(G.Surface()) + X * 4);
}

// Encodes a solid red picture. Cairo hands over the PNG in pieces, and the callback appends each
// one to the string passed as its closure. With CAIRO_FORMAT_RGB24 the PNG has no alpha channel,
// which gives the decoder a second kind of input.
std::string PngOf(int W, int H, cairo_format_t AFormat) {
  cairo_surface_t* S = cairo_image_surface_create(AFormat, W, H);
  cairo_t* Cr = cairo_create(S);
  cairo_set_source_rgb(Cr, 1, 0, 0);
  cairo_paint(Cr);
  cairo_destroy(Cr);
  std::string L;
  cairo_surface_write_to_png_stream(
      S,
      [](void* C, const unsigned char* D, unsigned int N) {
        static_cast<std::string*>(C)->append(reinterpret_cast<const char*>(D), N);
        return CAIRO_STATUS_SUCCESS;
      },
      &L);
  cairo_surface_destroy(S);
  return L;
}

// Each side is clamped by itself: -4 x 2 becomes 0 x 2, not 0 x 0. A bitmap with no area still
// counts as not Empty.
TEST(Bitmap, StartsTransparentAtItsSizeAndClampsNegativeSizes) {
  struct {
    int W, H, ExpectW, ExpectH;
  } const Cases[] = {{7, 3, 7, 3}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 5, 0, 5}, {-4, 2, 0, 2}, {-1, -1, 0, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    TBitmap LBitmap(C.W, C.H);
    EXPECT_FALSE(LBitmap.Empty());
    EXPECT_EQ(LBitmap.Width(), C.ExpectW);
    EXPECT_EQ(LBitmap.Height(), C.ExpectH);
    EXPECT_EQ(cairo_image_surface_get_format(LBitmap.Surface()), CAIRO_FORMAT_ARGB32);
    for (int Y = 0; Y < C.ExpectH; ++Y)
      for (int X = 0; X < C.ExpectW; ++X) ASSERT_EQ(PixelOf(LBitmap, X, Y), 0u);
    // Painting a picture of no size must be harmless.
    LBitmap.Canvas().FillRectRGB({0, 0, 10, 10}, clRed);
    LBitmap.Canvas().Refresh();
    // With a side of 0 there is no pixel to read.
    if (C.ExpectW && C.ExpectH) {
      EXPECT_EQ(PixelOf(LBitmap, 0, 0), 0xFFFF0000u);
    }
  }
}

// The size passed to Bitmap counts only when the bitmap is made. The second call asks for 20 x 20
// and gets the same 10 x 5 object, with the blue pixel still in it.
TEST(Picture, BitmapKeepsTheSizeItWasMadeWith) {
  TPicture LPicture;
  EXPECT_TRUE(LPicture.Empty());
  TBitmap& LFirst = LPicture.Bitmap(10, 5);
  LFirst.Canvas().FillRectRGB({0, 0, 1, 1}, clBlue);
  TBitmap& LSecond = LPicture.Bitmap(20, 20);
  EXPECT_EQ(&LFirst, &LSecond);
  EXPECT_EQ(LPicture.Width(), 10);
  EXPECT_EQ(LPicture.Height(), 5);
  EXPECT_EQ(PixelOf(LSecond, 0, 0), 0xFF0000FFu);
}

// A picture holding a PNG cannot hand it out as a bitmap, so Bitmap puts a new one in its place.
// The pixel of 0 shows that the red of the PNG is not carried over.
TEST(Picture, APngIsReplacedByAFreshBitmap) {
  TPicture LPicture;
  LPicture.LoadFromPngData(PngOf(3, 4, CAIRO_FORMAT_ARGB32));
  ASSERT_NE(dynamic_cast<TPngImage*>(LPicture.Graphic()), nullptr);
  TBitmap& LBitmap = LPicture.Bitmap(8, 6);
  EXPECT_EQ(LPicture.Graphic(), &LBitmap);
  EXPECT_EQ(LBitmap.Width(), 8);
  EXPECT_EQ(LBitmap.Height(), 6);
  EXPECT_EQ(PixelOf(LBitmap, 0, 0), 0u);
}

TEST(Picture, DecodesPngsIntoPremultipliedArgb) {
  for (cairo_format_t F : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
    SCOPED_TRACE(F);
    TPngImage LImage(PngOf(3, 4, F));
    EXPECT_EQ(LImage.Width(), 3);
    EXPECT_EQ(LImage.Height(), 4);
    EXPECT_EQ(cairo_image_surface_get_format(LImage.Surface()), CAIRO_FORMAT_ARGB32);
    // The last pixel of the 3 x 4 picture; a wrong stride or row order of reading would show here
    // rather than at 0,0. Its alpha is 255 even for the PNG without an alpha channel.
    EXPECT_EQ(PixelOf(LImage, 2, 3), 0xFFFF0000u);
  }
}

TEST(Picture, InvalidPngThrowsAndKeepsTheOldContent) {
  std::string LGood = PngOf(2, 2, CAIRO_FORMAT_ARGB32);
  std::string LTruncated = LGood.substr(0, LGood.size() / 2);
  std::string LCorrupt = LGood;
  // The signature (8 bytes) and the IHDR chunk (25 bytes) end at byte 33, and the IEND chunk is
  // the last 12 bytes. All of these stay intact, so the header still reads well and the failure
  // has to come from what lies between.
  for (std::size_t I = 40; I < LCorrupt.size() - 12; ++I) LCorrupt[I] = char(0x5A);
  const std::string Cases[] = {"", "not a picture at all", LGood.substr(0, 8), LTruncated, LCorrupt};
  for (const std::string& LData : Cases) {
    SCOPED_TRACE(LData.size());
    EXPECT_THROW(TPngImage{LData}, EGraphicError);
    TPicture LPicture;
    LPicture.Bitmap(5, 5);
    EXPECT_THROW(LPicture.LoadFromPngData(LData), EGraphicError);
    // The width of 5 is that of the bitmap made before the load: a load that throws must leave the
    // picture as it was.
    EXPECT_EQ(LPicture.Width(), 5);
  }
}

// The pictures the build draws: white rings with a symbol inside.
TEST(GeneratedPictures, RingAndSymbolWhereTheyBelong) {
  struct TPoint2 {
    int X, Y;
  };
  // Opaque lists points on the symbol, Clear lists points of the ground between the symbol and the
  // ring.
  struct {
    const char* Name;
    std::vector<TPoint2> Opaque, Clear;
  } const Cases[] = {
      {"CLOSEPICTURE", {{19, 19}, {20, 20}, {15, 15}, {24, 15}, {15, 24}}, {{20, 8}, {8, 20}, {20, 31}, {31, 20}, {20, 14}}},
      {"BACKPICTURE", {{19, 19}, {12, 19}, {28, 19}, {15, 14}, {15, 25}}, {{20, 8}, {20, 31}, {24, 14}, {24, 25}, {33, 20}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPngImage LImage(Resources::Find("PNG", C.Name));
    ASSERT_EQ(LImage.Width(), 40);
    ASSERT_EQ(LImage.Height(), 40);
    for (TPoint2 P : {TPoint2{0, 0}, {39, 0}, {0, 39}, {39, 39}, {3, 3}, {36, 36}})
      EXPECT_EQ(PixelOf(LImage, P.X, P.Y), 0u) << "corner " << P.X << "," << P.Y;
    for (TPoint2 P : {TPoint2{19, 1}, {1, 19}, {38, 20}, {20, 38}})
      EXPECT_EQ(PixelOf(LImage, P.X, P.Y), 0xFFFFFFFFu) << "ring " << P.X << "," << P.Y;
    for (TPoint2 P : C.Opaque) EXPECT_EQ(PixelOf(LImage, P.X, P.Y), 0xFFFFFFFFu) << "symbol " << P.X << "," << P.Y;
    for (TPoint2 P : C.Clear) EXPECT_EQ(PixelOf(LImage, P.X, P.Y), 0u) << "ground " << P.X << "," << P.Y;
    bool LSoftEdge = false;
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 40; ++X) {
        std::uint32_t P = PixelOf(LImage, X, Y);
        std::uint32_t A = P >> 24;
        // White everywhere: premultiplied channels equal the alpha.
        ASSERT_EQ(P, A << 24 | A << 16 | A << 8 | A) << X << "," << Y;
        // At least one partly transparent pixel is needed; a picture of only 0 and 255 alphas
        // would have jagged edges.
        LSoftEdge = LSoftEdge || (A > 0 && A < 255);
      }
    EXPECT_TRUE(LSoftEdge) << "edges are smoothed through the alpha";
  }
}

// Reads like PixelOf, but from a bare surface and without a flush, so drawing into it must already
// be finished.
std::uint32_t SurfacePixel(cairo_surface_t* S, int X, int Y) {
  return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(S) + Y * cairo_image_surface_get_stride(S) +
                                                 X * 4);
}

// At other scales the pictures are drawn afresh from the drawing they carry:
// the same shape, smooth at the device's pixels, never blocks of doubled pixels.
TEST(GeneratedPictures, DrawnAfreshAtEveryOtherScale) {
  for (const char* LName : {"CLOSEPICTURE", "BACKPICTURE"}) {
    SCOPED_TRACE(LName);
    TPngImage LImage(Resources::Find("PNG", LName));
    ASSERT_TRUE(LImage.HasDrawing());
    EXPECT_EQ(LImage.SurfaceAt(1), nullptr) << "at 1 the pixels are the picture";
    for (double LScale : {1.25, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE(LScale);
      cairo_surface_t* S = LImage.SurfaceAt(LScale);
      ASSERT_NE(S, nullptr);
      // The side is rounded up so that a fraction would not cut off the last row; the scales here
      // give 50, 60, 80 and 120.
      const int LSide = int(std::ceil(40 * LScale));
      ASSERT_EQ(cairo_image_surface_get_width(S), LSide);
      ASSERT_EQ(cairo_image_surface_get_height(S), LSide);
      EXPECT_EQ(LImage.SurfaceAt(LScale), S) << "kept while the scale holds";
      // Each picture pixel against the device pixels it covers, weighted by
      // how much of each it covers: the same coverage, within what smoothing
      // moves; and softer inside than a block of one value would be.
      double LWorst = 0;
      int LMixedBlocks = 0;
      // The length of device pixel D that lies within picture pixel P, along one axis. At 1.25,
      // picture pixel 1 spans 1.25 to 2.5: device pixel 1 gives 0.75 and device pixel 2 gives 0.5,
      // together 1.25. Pixels that do not meet give 0 instead of a negative length.
      auto Overlap = [LScale](int D, int P) {
        return std::max(0.0, std::min(D + 1.0, (P + 1) * LScale) - std::max(double(D), P * LScale));
      };
      for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 40; ++X) {
          double LSum = 0;
          int LMin = 255, LMax = 0;
          for (int DY = int(Y * LScale); DY < std::min(LSide, int(std::ceil((Y + 1) * LScale))); ++DY)
            for (int DX = int(X * LScale); DX < std::min(LSide, int(std::ceil((X + 1) * LScale))); ++DX) {
              std::uint32_t P = SurfacePixel(S, DX, DY);
              int A = int(P >> 24);
              // The multiplication copies the alpha into all four bytes, which is what
              // premultiplied white looks like.
              ASSERT_EQ(P, std::uint32_t(A) * 0x01010101u) << "white at " << DX << "," << DY;
              LSum += A * Overlap(DX, X) * Overlap(DY, Y);
              LMin = std::min(LMin, A);
              LMax = std::max(LMax, A);
            }
          // The weights of one picture pixel add up to LScale * LScale, so the division turns the
          // sum into a mean alpha that can be set against the pixel at scale 1.
          LWorst = std::max(LWorst, std::abs(LSum / (LScale * LScale) - int(PixelOf(LImage, X, Y) >> 24)));
          LMixedBlocks += LMax > LMin;
        }
      EXPECT_LE(LWorst, 64);
      // At scale 2, a picture made by doubling pixels would have one value in each block and a
      // count of 0.
      EXPECT_GT(LMixedBlocks, 40);
    }
  }
  // A picture with pixels only has nothing to draw afresh.
  EXPECT_EQ(TPngImage(PngOf(4, 4, CAIRO_FORMAT_ARGB32)).SurfaceAt(2), nullptr);
}

TEST(Drawing, RefusesTextThatIsNoDrawing) {
  // The loop runs to MaxSteps inclusive and so writes one step too many; the error must name the
  // line of that extra step.
  const std::string LTooLong = [] {
    std::string L;
    for (std::size_t I = 0; I <= TDrawing::MaxSteps; ++I) L += "stroke\n";
    return L;
  }();
  struct {
    std::string Text, Message;
  } const Cases[] = {
      {"wobble 1 2", "line 1: unknown step 'wobble'"},
      {"# a comment\n\nmove 1", "line 3: 'move' takes 2 values"},
      {"move 1 x", "line 1: 'x' is not a number"},
      {"line 1 nan", "line 1: 'nan' is not a number"},
      {"circle 1 1 -3", "line 1: -3 is out of range"},
      {"move 1e9 0", "line 1: 1e9 is out of range"},
      {"width 1001", "line 1: 1001 is out of range"},
      {"color FFF", "line 1: a colour is RRGGBB or RRGGBBAA"},
      {"color FFFFGG", "line 1: 'FFFFGG' is not a colour"},
      {"cap pointed", "line 1: unknown value 'pointed'"},
      {LTooLong, "line 1001: more than 1000 steps"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text.substr(0, 40));
    try {
      TDrawing{C.Text};
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const EGraphicError& E) {
      EXPECT_EQ(E.Message(), "Invalid drawing, " + C.Message);
    }
  }
  // Covers what must be accepted: CRLF line ends, indentation, trailing blanks, lower-case hex
  // digits and a colour with alpha.
  EXPECT_NO_THROW(TDrawing("color ffffff80\r\n  width 2.5 \r\ncap round\njoin bevel\nmove 0 0\nline 3 3\nclose\nfill\n"));
  // A picture whose drawing is damaged is refused like damaged pixels.
  std::string LPng = PngOf(4, 4, CAIRO_FORMAT_ARGB32);
  // Byte 33 is where the IHDR chunk ends, so the drawing chunk becomes the second chunk of an
  // otherwise good PNG. Its circle has two values where a circle takes three.
  LPng.insert(33, PngChunk(DrawingChunkType, "circle 2 2"));
  EXPECT_THROW(TPngImage{LPng}, EGraphicError);
}

// Reads a little-endian number, starting at its highest byte: the bytes 00 01 give 256. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended into the result. The range is
// not checked, so callers test the size first.
std::uint32_t Le(const std::string& S, std::size_t AAt, int ABytes) {
  std::uint32_t L = 0;
  for (int I = ABytes - 1; I >= 0; --I) L = L << 8 | static_cast<unsigned char>(S[AAt + I]);
  return L;
}

TEST(GeneratedPictures, IconHoldsNineImages) {
  std::string LIcon(Resources::Find("ICON", "MAINICON"));
  ASSERT_GE(LIcon.size(), 6u);
  EXPECT_EQ(Le(LIcon, 0, 2), 0u);
  EXPECT_EQ(Le(LIcon, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(Le(LIcon, 4, 2), 9u);
  std::vector<std::pair<int, int>> LFound;  // size, bits
  for (int I = 0; I < 9; ++I) {
    SCOPED_TRACE(I);
    // The directory follows a 6-byte header and has 16 bytes per image.
    std::size_t E = 6 + 16 * std::size_t(I);
    // A size is stored in one byte, so 256 does not fit and is written as 0.
    int W = LIcon[E] ? static_cast<unsigned char>(LIcon[E]) : 256;
    int H = LIcon[E + 1] ? static_cast<unsigned char>(LIcon[E + 1]) : 256;
    int LBits = int(Le(LIcon, E + 6, 2));
    std::uint32_t LSize = Le(LIcon, E + 8, 4), LOffset = Le(LIcon, E + 12, 4);
    EXPECT_EQ(W, H);
    EXPECT_EQ(Le(LIcon, E + 4, 2), 1u);
    // Widened before adding, so that a huge offset cannot wrap around in 32 bits and pass.
    ASSERT_LE(std::size_t(LOffset) + LSize, LIcon.size());
    std::string LImage = LIcon.substr(LOffset, LSize);
    if (LImage.compare(0, 4, "\x89PNG") == 0) {
      TPngImage LPng(LImage);
      EXPECT_EQ(LPng.Width(), W);
      EXPECT_EQ(LPng.Height(), H);
      EXPECT_EQ(PixelOf(LPng, 0, 0) >> 24, 0u) << "transparent ground";
      EXPECT_EQ(PixelOf(LPng, W / 2, H / 2) >> 24, 255u) << "opaque glyph";
    } else {
      ASSERT_GE(LImage.size(), 40u);
      EXPECT_EQ(Le(LImage, 0, 4), 40u);
      EXPECT_EQ(int(Le(LImage, 4, 4)), W);
      // The height in the bitmap header counts the colour rows and the mask rows together.
      EXPECT_EQ(int(Le(LImage, 8, 4)), 2 * H);
      EXPECT_EQ(int(Le(LImage, 14, 2)), LBits);
      std::size_t LPalette = LBits == 8 ? 256 * 4 : 0;
      // Rows are padded to 4 bytes. For 16 x 16 at 8 bits a colour row is 16 bytes and a mask row
      // 4, so the image is 40 + 1024 + 20 * 16 = 1384 bytes.
      std::size_t LColorRow = ((W * LBits + 31) / 32) * 4, LMaskRow = ((W + 31) / 32) * 4;
      EXPECT_EQ(LImage.size(), 40 + LPalette + (LColorRow + LMaskRow) * H);
      // The AND mask marks the bottom-left corner (first mask row) transparent
      // and the centre opaque.
      std::size_t LMask = 40 + LPalette + LColorRow * H;
      EXPECT_TRUE(LImage[LMask] & 0x80);
      // Mask pixels are single bits, the leftmost in the highest bit. For a width of 16 the centre
      // is pixel 8, which is bit 0x80 of byte 1 in its row.
      std::size_t LCentre = LMask + LMaskRow * (H / 2) + (W / 2) / 8;
      EXPECT_FALSE(LImage[LCentre] & (0x80 >> ((W / 2) % 8)));
    }
    LFound.push_back({W, LBits});
  }
  // Sorted so that the order of the images in the directory does not matter.
  std::sort(LFound.begin(), LFound.end());
  const std::vector<std::pair<int, int>> LExpected = {{16, 8},  {16, 32}, {24, 8},  {24, 32}, {32, 8},
                                                      {32, 32}, {48, 8},  {48, 32}, {256, 32}};
  EXPECT_EQ(LFound, LExpected);
}

// What the window system is handed: every full-colour image, upright, in the
// same colours as the 256 px PNG.
TEST(GeneratedPictures, IconImagesAreUprightAtEveryFullColourSize) {
  const auto LImages = IconImages(Resources::Find("ICON", "MAINICON"));
  std::vector<int> LSizes;
  for (const auto& L : LImages) LSizes.push_back(L->Width());
  ASSERT_EQ(LSizes, (std::vector<int>{16, 24, 32, 48, 256}));
  for (const auto& L : LImages) {
    const int S = L->Width();
    SCOPED_TRACE(S);
    EXPECT_EQ(L->Height(), S);
    // Maps a point on the 256 px picture to the size at hand, so one set of points serves all
    // sizes: 86 and 170 become 5 and 10 at 16 px.
    auto At = [&](double AX, double AY) { return PixelOf(*L, int(AX * S / 256), int(AY * S / 256)); };
    EXPECT_EQ(At(0, 0) >> 24, 0u) << "transparent corner";
    // Tiles at the top left, top right and bottom left; the bottom right
    // shows the ground, so a picture upside down or mirrored fails.
    EXPECT_EQ(At(86, 86), 0xFFDCDCDCu);
    EXPECT_EQ(At(170, 86), 0xFFDCDCDCu);
    EXPECT_EQ(At(86, 170), 0xFFDCDCDCu);
    EXPECT_EQ(At(170, 170), 0xFF2B2D33u);
  }
}
}  // namespace
