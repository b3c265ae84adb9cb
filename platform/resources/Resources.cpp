/*
 * Finds named blocks of bytes by type and name in two layers: a run-time overlay first, then the
 * table built into the program. An overlay entry settles the answer, whether it holds bytes or
 * marks the resource as hidden, so the built-in table itself never has to change. Find, Exists and
 * Names all decide through TryFind and therefore agree on what is visible.
 */
#include "platform/resources/Resources.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/core/Exception.h"

namespace {
using TKey = std::pair<std::string, std::string>;

// Run-time changes over the shipped table: a value adds or replaces, an
// empty optional hides. Map nodes are stable, so views stay valid while
// other resources come and go.
struct TOverlay {
  std::map<TKey, std::optional<std::string>> Entries;
  // Entries is sorted by key, so the order of first adding is kept here. A key stays listed after
  // Remove; Names filters it out.
  std::vector<TKey> AddedOrder;
};

TOverlay& Overlay() {
  static TOverlay LOverlay;
  return LOverlay;
}

const TResourceEntry* FindShipped(const std::string& AType, const std::string& AName) {
  for (std::size_t I = 0; I < GResourceCount; ++I) {
    const TResourceEntry& E = GResourceTable[I];
    if (AType == E.Type && AName == E.Name) return &E;
  }
  return nullptr;
}

bool TryFind(const std::string& AType, const std::string& AName, std::string_view& ABytes) {
  auto& LEntries = Overlay().Entries;
  auto It = LEntries.find({AType, AName});
  if (It != LEntries.end()) {
    // A hidden entry ends the search here; falling through would bring the shipped resource back.
    if (!It->second) return false;
    ABytes = *It->second;
    return true;
  }
  if (const TResourceEntry* E = FindShipped(AType, AName)) {
    ABytes = std::string_view(reinterpret_cast<const char*>(E->Data), E->Size);
    return true;
  }
  return false;
}
}  // namespace

namespace Resources {

std::string_view Find(const std::string& AType, const std::string& AName) {
  std::string_view LBytes;
  if (!TryFind(AType, AName, LBytes))
    throw EResNotFound("Resource " + AName + " of type " + AType + " not found");
  return LBytes;
}

bool Exists(const std::string& AType, const std::string& AName) {
  std::string_view LBytes;
  return TryFind(AType, AName, LBytes);
}

void Add(const std::string& AType, const std::string& AName, std::string_view ABytes) {
  TOverlay& O = Overlay();
  TKey LKey{AType, AName};
  // This also makes a removed resource visible again, at its old place in AddedOrder.
  O.Entries[LKey] = std::string(ABytes);
  if (std::find(O.AddedOrder.begin(), O.AddedOrder.end(), LKey) == O.AddedOrder.end())
    O.AddedOrder.push_back(std::move(LKey));
}

void Remove(const std::string& AType, const std::string& AName) {
  // Erasing the entry instead would uncover a shipped resource of the same key.
  Overlay().Entries[{AType, AName}] = std::nullopt;
}

std::vector<std::string> Names(const std::string& AType) {
  std::vector<std::string> LNames;
  for (std::size_t I = 0; I < GResourceCount; ++I) {
    const TResourceEntry& E = GResourceTable[I];
    if (AType == E.Type && Exists(E.Type, E.Name)) LNames.emplace_back(E.Name);
  }
  // Replacements of shipped resources are skipped, because the loop above has listed them already.
  for (const TKey& K : Overlay().AddedOrder)
    if (K.first == AType && !FindShipped(K.first, K.second) && Exists(K.first, K.second))
      LNames.push_back(K.second);
  return LNames;
}

}  // namespace Resources
