/*
 * Extracts the images held in the bytes of an icon file. ForEachImage walks the directory and
 * passes each entry's bytes to a callback; LargestIconImage keeps the widest PNG, while IconImages
 * also accepts 32-bit bitmaps and sorts by width. A damaged entry costs only itself, because
 * out-of-range entries, graphic errors and null results are passed over.
 */
#include "platform/graphics/Icon.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/Exception.h"

namespace {
// Reads the lowest byte first: 10 02 00 00 in hex gives 0x210, or 528. The casts keep bytes above
// 0x7F from being sign-extended. The caller must make sure that four bytes exist at At.
std::uint32_t Read32(std::string_view S, std::size_t At) {
  return std::uint32_t(std::uint8_t(S[At])) | std::uint32_t(std::uint8_t(S[At + 1])) << 8 |
         std::uint32_t(std::uint8_t(S[At + 2])) << 16 | std::uint32_t(std::uint8_t(S[At + 3])) << 24;
}

// A 32-bit icon bitmap: a header, colour rows bottom-up in straight
// blue-green-red-alpha, then the AND mask, which full alpha makes redundant.
std::unique_ptr<TGraphic> DibImage(std::string_view AData) {
  if (AData.size() < 40 || Read32(AData, 0) != 40) return nullptr;
  const std::int32_t W = std::int32_t(Read32(AData, 4)), H2 = std::int32_t(Read32(AData, 8));
  const unsigned LBits = std::uint8_t(AData[14]) | unsigned(std::uint8_t(AData[15])) << 8;
  // The stored height counts colour rows and mask rows together, so a square icon 32 wide says 64.
  // W is bounded before 2 * W is worked out, so that cannot overflow.
  if (LBits != 32 || W <= 0 || W > 1024 || H2 != 2 * W || Read32(AData, 16) != 0) return nullptr;
  const std::size_t LRow = std::size_t(W) * 4;
  // Only the colour rows must be present: 40 + 128 * 32 = 4136 bytes at 32 x 32.
  if (AData.size() < 40 + LRow * W) return nullptr;
  auto L = std::make_unique<TBitmap>(W, W);
  cairo_surface_t* S = L->Surface();
  // Cairo wants a flush before its pixels are touched directly and a dirty mark afterwards, which
  // Changed() gives below.
  cairo_surface_flush(S);
  unsigned char* D = cairo_image_surface_get_data(S);
  const int LStride = cairo_image_surface_get_stride(S);
  for (int Y = 0; Y < W; ++Y) {
    // Turns the rows over: for 32 rows, output row 0 comes from stored row 31.
    const char* Src = AData.data() + 40 + LRow * std::size_t(W - 1 - Y);
    auto* Dst = reinterpret_cast<std::uint32_t*>(D + std::size_t(Y) * LStride);
    for (int X = 0; X < W; ++X) {
      const std::uint32_t B = std::uint8_t(Src[4 * X]), G = std::uint8_t(Src[4 * X + 1]),
                          R = std::uint8_t(Src[4 * X + 2]), A = std::uint8_t(Src[4 * X + 3]);
      // Multiplies by alpha with rounding, as the surface expects: 200 at alpha 128 gives 25727 /
      // 255 = 100, and at alpha 255 a colour is unchanged.
      auto Pre = [A](std::uint32_t C) { return (C * A + 127) / 255; };
      Dst[X] = A << 24 | Pre(R) << 16 | Pre(G) << 8 | Pre(B);
    }
  }
  L->Changed();
  return L;
}

bool IsPng(std::string_view AData) { return AData.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }

// Calls AOn with the bytes of each image the directory points to within the
// file; an image it cannot read is skipped.
template <class F>
void ForEachImage(std::string_view AIco, F AOn) {
  if (AIco.size() < 6 || AIco[2] != 1 || AIco[3] != 0) return;
  std::size_t LCount = std::uint8_t(AIco[4]) | std::size_t(std::uint8_t(AIco[5])) << 8;
  // Stops at the last entry that lies wholly in the file, even if the count claims more.
  for (std::size_t I = 0; I < LCount && 6 + 16 * (I + 1) <= AIco.size(); ++I) {
    std::size_t E = 6 + 16 * I;
    std::uint32_t LSize = Read32(AIco, E + 8), LOffset = Read32(AIco, E + 12);
    // The offset is tested first, so the subtraction cannot wrap round.
    if (LOffset > AIco.size() || LSize > AIco.size() - LOffset || LSize < 8) continue;
    try {
      AOn(AIco.substr(LOffset, LSize));
    } catch (const EGraphicError&) {
    }
  }
}
}  // namespace

std::unique_ptr<TPngImage> LargestIconImage(std::string_view AIco) {
  std::unique_ptr<TPngImage> LBest;
  ForEachImage(AIco, [&](std::string_view LData) {
    if (!IsPng(LData)) return;
    auto L = std::make_unique<TPngImage>(LData);
    // Among equal widths the first in the file stays. The result is null if no PNG could be read.
    if (!LBest || L->Width() > LBest->Width()) LBest = std::move(L);
  });
  return LBest;
}

std::vector<std::unique_ptr<TGraphic>> IconImages(std::string_view AIco) {
  std::vector<std::unique_ptr<TGraphic>> L;
  ForEachImage(AIco, [&](std::string_view LData) {
    std::unique_ptr<TGraphic> LImage;
    if (IsPng(LData))
      LImage = std::make_unique<TPngImage>(LData);
    else
      LImage = DibImage(LData);
    if (LImage) L.push_back(std::move(LImage));
  });
  // A stable sort keeps images of equal width in file order.
  std::stable_sort(L.begin(), L.end(), [](const auto& A, const auto& B) { return A->Width() < B->Width(); });
  return L;
}
