/*
 * Decodes PNG data into ARGB32 surfaces and lets a picture hold either such an image or a bitmap.
 * TPngImage copies the data, has the chunk structure checked, parses a drawing if one was found,
 * and only then lets Cairo read the same bytes through ReadPng. SurfaceAt() redraws that drawing
 * for other scales and keeps the latest result.
 */
#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/core/Exception.h"
#include "platform/graphics/Drawing.h"
#include "platform/graphics/PngChunks.h"

namespace {
struct TPngReader {
  const unsigned char* Pos;
  std::size_t Left;
};

// Walks the chunks before anything is decoded: the header first, with a
// size within the limit, each chunk whole with its checksum, image data, and
// the end chunk. Returns the body of the drawing chunk, if any.
std::string_view CheckPngStructure(std::string_view AData) {
  auto Fail = [](const std::string& ACause) { throw EGraphicError("Invalid PNG data: " + ACause); };
  static const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto* P = reinterpret_cast<const unsigned char*>(AData.data());
  std::size_t LLeft = AData.size();
  // The length is tested first, so memcmp never reads past short data.
  if (LLeft < sizeof Signature || std::memcmp(P, Signature, sizeof Signature) != 0) Fail("no PNG signature");
  P += sizeof Signature;
  LLeft -= sizeof Signature;
  bool LFirst = true, LHasData = false;
  std::string_view LDrawing;
  for (;;) {
    // Twelve bytes surround a chunk's body: length, type and checksum, four each. This test also
    // keeps LLeft - 12 below from wrapping round.
    if (LLeft < 12) Fail("the data ends inside a chunk");
    std::uint32_t LLength = BigEndian32(P);
    std::string LType(reinterpret_cast<const char*>(P + 4), 4);
    for (char C : LType)
      if (!((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'))) Fail("a chunk has an invalid type");
    // Subtracting on the known side avoids an overflow in LLength + 12. With 20 bytes left, a body
    // may have at most 8.
    if (LLength > 0x7FFFFFFFu || LLength > LLeft - 12) Fail("chunk '" + LType + "' is longer than the data");
    // The checksum covers the type as well as the body, hence the extra 4 bytes; the stored value
    // follows the body.
    if ((PngCrc32(P + 4, LLength + 4) ^ 0xFFFFFFFFu) != BigEndian32(P + 8 + LLength))
      Fail("chunk '" + LType + "' fails its checksum");
    const unsigned char* LBody = P + 8;
    if (LFirst) {
      if (LType != "IHDR" || LLength != 13) Fail("the header chunk is missing");
      // Kept unsigned for the comparison, since a size above 0x7FFFFFFF would turn negative as an
      // int and slip under the limit.
      std::uint32_t W = BigEndian32(LBody), H = BigEndian32(LBody + 4);
      if (W == 0 || H == 0) Fail("the picture has no pixels");
      if (W > std::uint32_t(MaxPictureSide) || H > std::uint32_t(MaxPictureSide))
        Fail("the picture is " + std::to_string(W) + " x " + std::to_string(H) + " pixels, more than " +
             std::to_string(MaxPictureSide) + " a side");
      int LDepth = LBody[8], LColorType = LBody[9];
      bool LDepthFits = false;
      switch (LColorType) {
        case 0: LDepthFits = LDepth == 1 || LDepth == 2 || LDepth == 4 || LDepth == 8 || LDepth == 16; break;
        case 3: LDepthFits = LDepth == 1 || LDepth == 2 || LDepth == 4 || LDepth == 8; break;
        case 2: case 4: case 6: LDepthFits = LDepth == 8 || LDepth == 16; break;
        default: Fail("unknown colour type " + std::to_string(LColorType));
      }
      if (!LDepthFits) Fail("bit depth " + std::to_string(LDepth) + " does not fit colour type " +
                            std::to_string(LColorType));
      if (LBody[10] != 0 || LBody[11] != 0 || LBody[12] > 1) Fail("unknown compression, filter or interlace method");
      LFirst = false;
    } else if (LType == "IHDR") {
      Fail("a second header chunk");
    } else if (LType == "IDAT") {
      LHasData = true;
    } else if (LType == "IEND") {
      // The walk ends here, so bytes after the end chunk are not looked at.
      if (!LHasData) Fail("no image data");
      return LDrawing;
    } else if (LType == DrawingChunkType) {
      // A later drawing chunk replaces an earlier one. The view points into AData and is valid
      // only as long as that is.
      LDrawing = std::string_view(reinterpret_cast<const char*>(LBody), LLength);
    }
    P += 12 + LLength;
    LLeft -= 12 + LLength;
  }
}

// Hands Cairo exactly the bytes it asks for and moves on, or fails without copying when fewer are
// left.
cairo_status_t ReadPng(void* AClosure, unsigned char* AData, unsigned int ALength) {
  auto* R = static_cast<TPngReader*>(AClosure);
  if (ALength > R->Left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(AData, R->Pos, ALength);
  R->Pos += ALength;
  R->Left -= ALength;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// The checks run on the copy in FData, which the views refer to. A drawing that does not parse
// makes the whole picture fail, even if its pixels are sound; this happens before a surface
// exists, so there is none to release.
TPngImage::TPngImage(std::string_view AData) : FData(AData) {
  if (std::string_view LDrawing = CheckPngStructure(FData); !LDrawing.empty())
    FDrawing = std::make_unique<TDrawing>(LDrawing);
  TPngReader LReader{reinterpret_cast<const unsigned char*>(FData.data()), FData.size()};
  cairo_surface_t* S = cairo_image_surface_create_from_png_stream(ReadPng, &LReader);
  cairo_status_t LStatus = cairo_surface_status(S);
  if (LStatus != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    // Cairo reports every decoding error as a lack of memory; with the
    // size already bounded, it is the image data that is damaged.
    throw EGraphicError(LStatus == CAIRO_STATUS_NO_MEMORY || LStatus == CAIRO_STATUS_PNG_ERROR
                            ? std::string("Invalid PNG data: the image data is damaged")
                            : std::string("Invalid PNG data: ") + cairo_status_to_string(LStatus));
  }
  // Opaque PNGs decode as RGB24; every picture is premultiplied ARGB32.
  if (cairo_image_surface_get_format(S) != CAIRO_FORMAT_ARGB32) {
    int W = cairo_image_surface_get_width(S), H = cairo_image_surface_get_height(S);
    cairo_surface_t* A = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* Cr = cairo_create(A);
    cairo_set_source_surface(Cr, S, 0, 0);
    // SOURCE copies the pixels as they are instead of blending them with the new surface.
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(Cr);
    cairo_destroy(Cr);
    cairo_surface_destroy(S);
    cairo_surface_flush(A);
    S = A;
  }
  SetSurface(S);
}

// Only the scaled copy is released here; the base class releases the picture's own surface.
TPngImage::~TPngImage() {
  if (FScaled) cairo_surface_destroy(FScaled);
}

cairo_surface_t* TPngImage::SurfaceAt(double AScale) const {
  // Null sends the caller to the ordinary surface. Written as a negated range, the test also turns
  // away a scale that is not a number.
  if (!FDrawing || AScale == 1 || !(AScale > 0 && AScale <= 64)) return nullptr;
  // The image keeps ownership of the result. The pointer holds until another scale is drawn or the
  // image is destroyed, so callers must neither destroy nor store it.
  if (FScaled && FScaledAt == AScale) return FScaled;
  if (FScaled) cairo_surface_destroy(FScaled);
  // Rounded up so that a partial last pixel is not cut off: 17 pixels at 1.5 are 25.5, so the
  // surface gets 26.
  FScaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(Width() * AScale)),
                                       int(std::ceil(Height() * AScale)));
  FScaledAt = AScale;
  cairo_t* Cr = cairo_create(FScaled);
  cairo_scale(Cr, AScale, AScale);
  FDrawing->Draw(Cr);
  cairo_destroy(Cr);
  cairo_surface_flush(FScaled);
  return FScaled;
}

// The new image is complete before the old one is replaced, so if decoding throws the picture
// keeps its content.
void TPicture::LoadFromPngData(std::string_view AData) { FGraphic = std::make_unique<TPngImage>(AData); }

// A bitmap already there is returned as it is, whatever size is asked for. A PNG is discarded for
// the new blank bitmap, which ends the life of pointers got from Graphic().
TBitmap& TPicture::Bitmap(int AWidth, int AHeight) {
  if (TBitmap* B = FGraphic ? FGraphic->AsBitmap() : nullptr) return *B;
  auto LNew = std::make_unique<TBitmap>(AWidth, AHeight);
  TBitmap& L = *LNew;
  FGraphic = std::move(LNew);
  return L;
}
