#include "platform/streaming/Registry.h"

#include <unordered_map>

#include "platform/streaming/LayoutLexer.h"

namespace {

std::string LowerCase(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return S;
}

// A function-local static: classes register from other translation units'
// static initialisers, whose order is unknown.
std::unordered_map<std::string, const TClassInfo*>& Classes() {
  static std::unordered_map<std::string, const TClassInfo*> LClasses;
  return LClasses;
}

}  // namespace

namespace ClassRegistry {

// A later registration under the same name replaces the earlier one.
void Register(const TClassInfo& AInfo) { Classes()[LowerCase(AInfo.Name)] = &AInfo; }

const TClassInfo* Find(const std::string& AName) {
  auto& LClasses = Classes();
  auto It = LClasses.find(LowerCase(AName));
  return It == LClasses.end() ? nullptr : It->second;
}

const TPropertyInfo* FindProperty(const TClassInfo& AInfo, const std::string& AName) {
  for (const TClassInfo* L = &AInfo; L; L = L->Base)
    for (const TPropertyInfo& P : L->Properties)
      if (LayoutSameText(P.Name, AName)) return &P;
  return nullptr;
}

bool InheritsFrom(const TClassInfo& AInfo, const std::string& ABaseName) {
  for (const TClassInfo* L = &AInfo; L; L = L->Base)
    if (LayoutSameText(L->Name, ABaseName)) return true;
  return false;
}

}  // namespace ClassRegistry
