/*
 * Builds the message of a layout read error before the base class is constructed, and keeps
 * position and name as separate fields too.
 */
#include "platform/streaming/ReadError.h"

namespace {

std::string FormatReadError(const std::string& AResource, int ALine, int AColumn, const std::string& AWhat,
                            const std::string& AName) {
  std::string S = AResource + "(" + std::to_string(ALine) + ":" + std::to_string(AColumn) + "): " + AWhat;
  // An empty name adds no quotes: "MAIN(3:5): bad value" against "MAIN(3:5): bad value 'Foo'".
  if (!AName.empty()) S += " '" + AName + "'";
  return S;
}

}  // namespace

EReadError::EReadError(const std::string& AResource, int ALine, int AColumn, const std::string& AWhat,
                       const std::string& AName)
    : Exception(FormatReadError(AResource, ALine, AColumn, AWhat, AName)),
      FResource(AResource),
      FName(AName),
      FLine(ALine),
      FColumn(AColumn) {}
