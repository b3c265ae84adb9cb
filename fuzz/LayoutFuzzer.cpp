// Any text as a screen's layout: it loads, or fails with an EReadError
// naming line, column and cause. Anything else (a crash, another exception,
// a leak, a hang) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detail/ItemDetail1.h"
#include "hub/GroupedItems2.h"
#include "platform/resources/Resources.h"
#include "platform/streaming/ReadError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string LText(reinterpret_cast<const char*>(AData), ASize);
  // The real screen classes, with their published fields and handlers.
  const bool LDetail = LText.find("TDetailForm") != std::string::npos;
  Resources::Add("RCDATA", LDetail ? "TDETAILFORM" : "TGRIDFORM", LText);
  try {
    if (LDetail)
      delete new TDetailForm(nullptr);
    else
      delete new TGridForm(nullptr);
  } catch (const EReadError& E) {
    if (E.Line() < 1 || E.Column() < 1 || E.Message().empty()) __builtin_trap();
  }
  return 0;
}
