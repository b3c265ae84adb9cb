#pragma once
// Little-endian writers for the build-time programs' binary formats.
#include <cstdint>
#include <string>

inline void Put16(std::string& O, unsigned V) {
  O += char(V & 0xFF);
  O += char((V >> 8) & 0xFF);
}

inline void Put32(std::string& O, std::uint32_t V) {
  Put16(O, V & 0xFFFF);
  Put16(O, V >> 16);
}
