// Any text as a style: it parses, or fails with an EStyleError naming line,
// column and cause.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Exception.h"
#include "platform/styles/Style.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  try {
    auto LStyle = TCustomStyle::Parse(std::string_view(reinterpret_cast<const char*>(AData), ASize), "FUZZ");
    for (int I = 0; I < scStyleColorCount; ++I) (void)LStyle->GetStyleColor(TStyleColor(I));
  } catch (const EStyleError& E) {
    if (E.Message().rfind("FUZZ, line ", 0) != 0 || E.Message().find(", column ") == std::string::npos)
      __builtin_trap();
  }
  return 0;
}
