#pragma once
#include <string>

#include "platform/core/Exception.h"

// A layout that cannot be read: where, and the name that was wrong.
class EReadError : public Exception {
public:
  EReadError(const std::string& AResource, int ALine, int AColumn, const std::string& AWhat,
             const std::string& AName);
  const std::string& Resource() const { return FResource; }
  int Line() const { return FLine; }
  int Column() const { return FColumn; }
  const std::string& Name() const { return FName; }

private:
  std::string FResource, FName;
  int FLine, FColumn;
};
