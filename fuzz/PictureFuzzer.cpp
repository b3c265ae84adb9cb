// Any bytes as a picture: a PNG (as layouts hold them) or an icon file (as
// the program's icon is). They decode, or fail with an EGraphicError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Exception.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view LBytes(reinterpret_cast<const char*>(AData), ASize);
  if (ASize >= 4 && LBytes.substr(0, 4) == std::string_view("\0\0\1\0", 4)) {
    (void)LargestIconImage(LBytes);
    return 0;
  }
  try {
    TPngImage LImage(LBytes);
    if (LImage.Width() < 1 || LImage.Width() > MaxPictureSide || LImage.Height() < 1 ||
        LImage.Height() > MaxPictureSide)
      __builtin_trap();
  } catch (const EGraphicError& E) {
    if (E.Message().empty()) __builtin_trap();
  }
  return 0;
}
