#pragma once
// The pieces of the PNG chunk format shared by the decoder and the
// build-time picture program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline std::uint32_t PngCrc32(const unsigned char* AData, std::size_t ALength, std::uint32_t ACrc = 0xFFFFFFFFu) {
  static const auto Table = [] {
    std::array<std::uint32_t, 256> T{};
    for (std::uint32_t N = 0; N < 256; ++N) {
      std::uint32_t C = N;
      for (int K = 0; K < 8; ++K) C = C & 1 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[N] = C;
    }
    return T;
  }();
  for (std::size_t I = 0; I < ALength; ++I) ACrc = Table[(ACrc ^ AData[I]) & 0xFF] ^ (ACrc >> 8);
  return ACrc;
}

inline std::uint32_t BigEndian32(const unsigned char* P) {
  return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 | P[3];
}

// One whole chunk: length, type, body and checksum.
inline std::string PngChunk(std::string_view AType, std::string_view ABody) {
  std::string O;
  auto Put = [&O](std::uint32_t V) {
    for (int S = 24; S >= 0; S -= 8) O += char((V >> S) & 0xFF);
  };
  Put(std::uint32_t(ABody.size()));
  O += AType;
  O += ABody;
  Put(PngCrc32(reinterpret_cast<const unsigned char*>(O.data() + 4), O.size() - 4) ^ 0xFFFFFFFFu);
  return O;
}

// The private chunk that carries a picture's drawing (see Drawing.h); not
// safe to copy, so editors that change the pixels drop it.
constexpr std::string_view DrawingChunkType = "drAW";
