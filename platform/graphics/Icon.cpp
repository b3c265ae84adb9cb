#include "platform/graphics/Icon.h"

#include <cstdint>

#include "platform/core/Exception.h"

namespace {
std::uint32_t Read32(std::string_view S, std::size_t At) {
  return std::uint32_t(std::uint8_t(S[At])) | std::uint32_t(std::uint8_t(S[At + 1])) << 8 |
         std::uint32_t(std::uint8_t(S[At + 2])) << 16 | std::uint32_t(std::uint8_t(S[At + 3])) << 24;
}
}  // namespace

std::unique_ptr<TPngImage> LargestIconImage(std::string_view AIco) {
  if (AIco.size() < 6 || AIco[2] != 1 || AIco[3] != 0) return nullptr;
  std::size_t LCount = std::uint8_t(AIco[4]) | std::size_t(std::uint8_t(AIco[5])) << 8;
  std::unique_ptr<TPngImage> LBest;
  for (std::size_t I = 0; I < LCount && 6 + 16 * (I + 1) <= AIco.size(); ++I) {
    std::size_t E = 6 + 16 * I;
    std::uint32_t LSize = Read32(AIco, E + 8), LOffset = Read32(AIco, E + 12);
    if (LOffset > AIco.size() || LSize > AIco.size() - LOffset || LSize < 8) continue;
    std::string_view LData = AIco.substr(LOffset, LSize);
    if (LData.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) continue;
    try {
      auto L = std::make_unique<TPngImage>(LData);
      if (!LBest || L->Width() > LBest->Width()) LBest = std::move(L);
    } catch (const EGraphicError&) {
    }
  }
  return LBest;
}
