// Build-time program: draws the close and back pictures and the application
// icon. Usage: picgen DRAWINGDIR OUTDIR (draws DRAWINGDIR's close.drawing and
// back.drawing into close.png and back.png; writes mainicon.ico, the icon
// theme's icon-SIZE.png for every installed size and icon.svg).
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/graphics/Drawing.h"
#include "platform/graphics/PngChunks.h"
#include "tools/Bytes.h"

namespace {
// The drawing is run on a square canvas of this many pixels a side, with no scaling set up
// beforehand.
constexpr int PictureSize = 40;

// Ends the process on the spot with status 1. std::exit does not unwind the stack, so callers need
// no clean-up first, and files written earlier in the run stay in the output directory.
[[noreturn]] void Fail(const std::string& AWhat) {
  std::cerr << "picgen: " << AWhat << "\n";
  std::exit(1);
}

// Cairo reports a failed creation through the status of the surface it returns, not through a null
// pointer, so this has to follow each create call directly.
void Check(cairo_surface_t* S, const char* AWhat) {
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS)
    Fail(std::string(AWhat) + ": " + cairo_status_to_string(cairo_surface_status(S)));
}

// Cairo hands over the encoded PNG in pieces, so each call appends; AClosure must point to a
// std::string that outlives the encoding.
cairo_status_t AppendPng(void* AClosure, const unsigned char* AData, unsigned int ALength) {
  static_cast<std::string*>(AClosure)->append(reinterpret_cast<const char*>(AData), ALength);
  return CAIRO_STATUS_SUCCESS;
}

void WriteFile(const std::string& APath, const std::string& AData) {
  std::ofstream LOut(APath, std::ios::binary);
  LOut.write(AData.data(), std::streamsize(AData.size()));
  // A stream that did not open stays in the failed state and ignores the write, so this test also
  // catches a bad path.
  if (!LOut) Fail("cannot write " + APath);
}

// An empty file gives an empty string; only a failed open ends the program.
std::string ReadFile(const std::string& APath) {
  std::ifstream LIn(APath, std::ios::binary);
  if (!LIn) Fail("cannot read " + APath);
  return std::string(std::istreambuf_iterator<char>(LIn), {});
}

void WritePng(cairo_surface_t* S, const std::string& APath) {
  cairo_surface_flush(S);
  if (cairo_surface_write_to_png(S, APath.c_str()) != CAIRO_STATUS_SUCCESS) Fail("cannot write " + APath);
}

// A picture from its drawing: the pixels at 1x, with the drawing itself in
// a chunk after the header so that it can be drawn afresh at other scales.
void DrawPicture(const std::string& ADrawingPath, const std::string& APath) {
  std::string LText = ReadFile(ADrawingPath);
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PictureSize, PictureSize);
  Check(S, "picture surface");
  cairo_t* Cr = cairo_create(S);
  // Constructing the drawing and running it both sit inside the try, so an Exception from either
  // is reported with the drawing's path.
  try {
    TDrawing(LText).Draw(Cr);
  } catch (const Exception& E) {
    Fail(ADrawingPath + ": " + E.Message());
  }
  cairo_destroy(Cr);
  cairo_surface_flush(S);
  std::string LPng;
  // The PNG is encoded into memory because a chunk still has to be spliced in before it goes to
  // disk.
  if (cairo_surface_write_to_png_stream(S, AppendPng, &LPng) != CAIRO_STATUS_SUCCESS) Fail("cannot encode " + APath);
  cairo_surface_destroy(S);
  // The PNG signature takes 8 bytes, a chunk's length, type and CRC take 12, and the header
  // chunk's data 13. Offset 33 is thus the first chunk boundary after the header, which the format
  // requires to come first.
  const std::size_t LAfterHeader = 8 + 12 + 13;
  LPng.insert(LAfterHeader, PngChunk(DrawingChunkType, LText));
  WriteFile(APath, LPng);
}

// The icon design, on a 256 grid: a dark rounded square with three light
// tiles. The bitmaps snap it to whole pixels so the small sizes stay crisp;
// the scalable icon draws it as it stands.
constexpr double IconGrid = 256, IconInset = 8, IconRadius = 44, IconTileSize = 60;
constexpr std::uint32_t IconGround = 0x2B2D33, IconTile = 0xDCDCDC;
// Top left corners. A tile from 56 ends at 116, leaving a gap of 24 before 140; the next ends at
// 200, leaving 56 to the edge, so the layout is symmetric. The bottom right place stays empty.
constexpr double IconTiles[3][2] = {{56, 56}, {140, 56}, {56, 140}};
// The sizes of the icon theme's bitmaps.
constexpr int ThemeIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Takes 0xRRGGBB. Red is not masked, so the top byte must be zero.
void SetSource(cairo_t* Cr, std::uint32_t ARgb) {
  cairo_set_source_rgb(Cr, (ARgb >> 16) / 255.0, ((ARgb >> 8) & 0xFF) / 255.0, (ARgb & 0xFF) / 255.0);
}

// The caller owns the returned surface and must destroy it.
cairo_surface_t* DrawIcon(int ASize) {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ASize, ASize);
  Check(S, "icon surface");
  cairo_t* Cr = cairo_create(S);
  // At size 16 a tile corner at 56 becomes 3.5, rounded to 4, the one at 140 becomes 8.75, rounded
  // to 9, and the side 3.75, rounded to 4. The tiles then cover 4 to 8 and 9 to 13, with a
  // one-pixel gap.
  auto Px = [ASize](double V) { return std::round(V * ASize / IconGrid); };
  double LInset = Px(IconInset), LRadius = std::max(2.0, Px(IconRadius));
  double L = LInset, T = LInset, R = ASize - LInset, B = ASize - LInset;
  cairo_new_sub_path(Cr);
  // Angles grow clockwise because y points down, so the arcs run from the top right corner round
  // to the top left. Cairo joins each arc to the previous one with a straight line, which gives
  // the sides; closing the path adds the top edge.
  cairo_arc(Cr, R - LRadius, T + LRadius, LRadius, -M_PI / 2, 0);
  cairo_arc(Cr, R - LRadius, B - LRadius, LRadius, 0, M_PI / 2);
  cairo_arc(Cr, L + LRadius, B - LRadius, LRadius, M_PI / 2, M_PI);
  cairo_arc(Cr, L + LRadius, T + LRadius, LRadius, M_PI, 3 * M_PI / 2);
  cairo_close_path(Cr);
  SetSource(Cr, IconGround);
  cairo_fill(Cr);
  SetSource(Cr, IconTile);
  for (const auto& Tile : IconTiles) {
    double X = Px(Tile[0]), Y = Px(Tile[1]), W = Px(IconTileSize);
    cairo_rectangle(Cr, X, Y, W, W);
  }
  cairo_fill(Cr);
  cairo_destroy(Cr);
  cairo_surface_flush(S);
  return S;
}

struct TRGBA {
  std::uint8_t R, G, B, A;
};

// Straight (not premultiplied) pixels, top row first.
std::vector<TRGBA> Pixels(cairo_surface_t* S) {
  int W = cairo_image_surface_get_width(S), H = cairo_image_surface_get_height(S);
  int LStride = cairo_image_surface_get_stride(S);
  const unsigned char* D = cairo_image_surface_get_data(S);
  std::vector<TRGBA> L;
  L.reserve(std::size_t(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The stride counts bytes and may exceed four per pixel. ARGB32 is a native-endian word with
      // alpha in the top byte, so shifts work whatever the byte order.
      std::uint32_t P = *reinterpret_cast<const std::uint32_t*>(D + Y * LStride + X * 4);
      std::uint8_t A = P >> 24;
      // Undoes the premultiplication, rounding to nearest: alpha 128 with a stored 64 gives (16320
      // + 64) / 128 = 128. Zero alpha gives 0 and avoids the division.
      auto Un = [A](std::uint32_t C) { return std::uint8_t(A ? (C * 255 + A / 2) / A : 0); };
      L.push_back({Un((P >> 16) & 0xFF), Un((P >> 8) & 0xFF), Un(P & 0xFF), A});
    }
  return L;
}


// Rows are padded to whole 32-bit units: 48 one-bit pixels need 6 bytes but take 8.
int RowBytes(int AWidth, int ABits) { return ((AWidth * ABits + 31) / 32) * 4; }

// A DIB icon image: header, colour table, colour rows and the AND mask,
// both bottom-up. Pixels that are mostly transparent are masked out.
std::string DibImage(int ASize, int ABits, const std::vector<TRGBA>& APixels) {
  std::vector<TRGBA> LPalette;
  std::vector<std::uint8_t> LIndex;
  if (ABits == 8) {
    // Masked pixels all take entry 0; the others keep their exact colour
    // when the picture has few enough of them.
    auto Key = [](const TRGBA& P) { return P.A < 128 ? 0u : (std::uint32_t(P.R) << 16 | P.G << 8 | P.B); };
    // Maps each colour to its index in order of first appearance. Masked pixels share key 0 with
    // opaque black. Counting stops at the 257th colour, which selects the fixed cube.
    std::map<std::uint32_t, int> LSeen;
    for (const TRGBA& P : APixels)
      if (LSeen.emplace(Key(P), int(LSeen.size())).second && LSeen.size() > 256) break;
    if (LSeen.size() <= 256) {
      // The header announces 256 entries, so unused ones are filled with black to keep the table
      // at full length.
      LPalette.assign(256, TRGBA{0, 0, 0, 0});
      for (auto& [K, I] : LSeen) LPalette[I] = {std::uint8_t(K >> 16), std::uint8_t(K >> 8), std::uint8_t(K), 0};
      for (const TRGBA& P : APixels) LIndex.push_back(std::uint8_t(LSeen[Key(P)]));
    } else {
      // Too many colours: a fixed 3-3-2 cube.
      for (int I = 0; I < 256; ++I)
        LPalette.push_back({std::uint8_t((I >> 5) * 255 / 7), std::uint8_t(((I >> 2) & 7) * 255 / 7),
                            std::uint8_t((I & 3) * 255 / 3), 0});
      // Each channel is rounded to its level and packed as in the table above. 0xDCDCDC gives
      // levels 6, 6 and 3, so index 192 + 24 + 3 = 219, which the table shows as 218, 218, 255.
      for (const TRGBA& P : APixels)
        LIndex.push_back(
            std::uint8_t((P.R * 7 + 127) / 255 << 5 | (P.G * 7 + 127) / 255 << 2 | (P.B * 3 + 127) / 255));
    }
  }
  int LColorRow = RowBytes(ASize, ABits), LMaskRow = RowBytes(ASize, 1);
  std::string O;
  // The header's own length: the eleven fields written here add up to 40 bytes.
  Put32(O, 40);
  Put32(O, ASize);
  Put32(O, ASize * 2);  // colour rows plus mask rows
  Put16(O, 1);
  Put16(O, ABits);
  Put32(O, 0);
  Put32(O, (LColorRow + LMaskRow) * ASize);
  Put32(O, 0);
  Put32(O, 0);
  Put32(O, ABits == 8 ? 256 : 0);
  Put32(O, 0);
  // Entries are stored blue first. At 32 bits the palette is empty and nothing is written.
  for (const TRGBA& C : LPalette) {
    O += char(C.B);
    O += char(C.G);
    O += char(C.R);
    O += char(0);
  }
  for (int Y = ASize - 1; Y >= 0; --Y) {
    std::string LRow;
    for (int X = 0; X < ASize; ++X) {
      std::size_t I = std::size_t(Y) * ASize + X;
      const TRGBA& P = APixels[I];
      if (ABits == 8) {
        LRow += char(LIndex[I]);
      } else {
        LRow += char(P.B);
        LRow += char(P.G);
        LRow += char(P.R);
        LRow += char(P.A);
      }
    }
    LRow.resize(LColorRow, '\0');
    O += LRow;
  }
  for (int Y = ASize - 1; Y >= 0; --Y) {
    std::string LRow(LMaskRow, '\0');
    for (int X = 0; X < ASize; ++X) {
      const TRGBA& P = APixels[std::size_t(Y) * ASize + X];
      // The 8-bit form has no alpha, so the mask cuts at half, the same threshold as in Key. The
      // 32-bit form carries alpha itself, and only fully transparent pixels are masked.
      bool LTransparent = ABits == 8 ? P.A < 128 : P.A == 0;
      // The leftmost pixel is the highest bit: X = 10 sets 0x20 in byte 1.
      if (LTransparent) LRow[X / 8] = char(LRow[X / 8] | (0x80 >> (X % 8)));
    }
    O += LRow;
  }
  return O;
}

// All images are built before anything is written, because the directory in front of them needs
// their sizes and offsets.
void WriteIcon(const std::string& APath) {
  struct TImage {
    int Size, Bits;
    std::string Data;
  };
  std::vector<TImage> LImages;
  for (int Bits : {8, 32})
    for (int Size : {16, 24, 32, 48}) {
      cairo_surface_t* S = DrawIcon(Size);
      LImages.push_back({Size, Bits, DibImage(Size, Bits, Pixels(S))});
      cairo_surface_destroy(S);
    }
  cairo_surface_t* S = DrawIcon(256);
  std::string LPng;
  if (cairo_surface_write_to_png_stream(S, AppendPng, &LPng) != CAIRO_STATUS_SUCCESS) Fail("cannot encode the icon");
  cairo_surface_destroy(S);
  // The largest image is stored as a whole PNG stream instead of a DIB.
  LImages.push_back({256, 32, LPng});

  std::string O;
  Put16(O, 0);
  Put16(O, 1);
  Put16(O, unsigned(LImages.size()));
  // Image data begins after the 6-byte header and one 16-byte entry per image: with nine images,
  // at 150. The first, 16 pixels at 8 bits, takes 40 + 1024 + 256 + 64 = 1384 bytes, so the second
  // starts at 1534.
  std::uint32_t LOffset = 6 + 16 * std::uint32_t(LImages.size());
  for (const TImage& I : LImages) {
    O += char(I.Size >= 256 ? 0 : I.Size);  // 0 stands for 256
    O += char(I.Size >= 256 ? 0 : I.Size);
    O += char(0);  // colour count: 0 for 256 colours and more
    O += char(0);
    Put16(O, 1);
    Put16(O, I.Bits);
    Put32(O, std::uint32_t(I.Data.size()));
    Put32(O, LOffset);
    LOffset += std::uint32_t(I.Data.size());
  }
  // The order must match the directory loop, since the offsets were summed in that order.
  for (const TImage& I : LImages) O += I.Data;
  WriteFile(APath, O);
}

std::string SvgColor(std::uint32_t ARgb) {
  // Room for the hash sign, six digits and the terminating zero; the mask below keeps it to six
  // digits.
  char L[8];
  std::snprintf(L, sizeof L, "#%06X", unsigned(ARgb & 0xFFFFFF));
  return L;
}

// Uses the grid coordinates unrounded, so changes to the shared constants reach the bitmaps and
// the SVG alike.
void WriteIconSvg(const std::string& APath) {
  auto N = [](double V) {
    char L[32];
    std::snprintf(L, sizeof L, "%g", V);
    return std::string(L);
  };
  std::string O = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(IconGrid) + "\" height=\"" + N(IconGrid) +
                  "\" viewBox=\"0 0 " + N(IconGrid) + " " + N(IconGrid) + "\">\n";
  O += "  <rect x=\"" + N(IconInset) + "\" y=\"" + N(IconInset) + "\" width=\"" + N(IconGrid - 2 * IconInset) +
       "\" height=\"" + N(IconGrid - 2 * IconInset) + "\" rx=\"" + N(IconRadius) + "\" fill=\"" + SvgColor(IconGround) +
       "\"/>\n";
  O += "  <g fill=\"" + SvgColor(IconTile) + "\">\n";
  for (const auto& Tile : IconTiles)
    O += "    <rect x=\"" + N(Tile[0]) + "\" y=\"" + N(Tile[1]) + "\" width=\"" + N(IconTileSize) + "\" height=\"" +
         N(IconTileSize) + "\"/>\n";
  O += "  </g>\n</svg>\n";
  WriteFile(APath, O);
}
}  // namespace

// Returns 2 for wrong usage, while failures later on exit with 1 through Fail. OUTDIR must already
// exist, as nothing here creates it.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: picgen DRAWINGDIR OUTDIR\n";
    return 2;
  }
  std::string LDrawings = argv[1], LDir = argv[2];
  for (const char* Name : {"close", "back"})
    DrawPicture(LDrawings + "/" + Name + ".drawing", LDir + "/" + Name + ".png");
  WriteIcon(LDir + "/mainicon.ico");
  for (int Size : ThemeIconSizes) {
    cairo_surface_t* S = DrawIcon(Size);
    WritePng(S, LDir + "/icon-" + std::to_string(Size) + ".png");
    cairo_surface_destroy(S);
  }
  WriteIconSvg(LDir + "/icon.svg");
  return 0;
}
