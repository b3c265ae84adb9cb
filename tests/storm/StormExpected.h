#pragma once

// What both storms hold the screens to, from the screens' own data.
#include <set>
#include <string>
#include <vector>

#include "detail/ItemDetail1.h"
#include "hub/Catalogue.h"

// The keys SelectedGroup may hold: a tile's, the flow panel's, or none.
inline std::set<std::string> StormSelectionKeys() {
  std::set<std::string> LKeys;
  for (const TCatalogueTile& T : CatalogueTiles) LKeys.insert(T.Panel);
  LKeys.insert("FlowPanel1");
  LKeys.insert("");
  return LKeys;
}

// The detail text's lines, as each showing appends them to a memo.
inline std::vector<std::string> StormCopyLines() {
  std::vector<std::string> LLines;
  const std::string& LText = DetailText();
  std::size_t LFrom = 0;
  for (;;) {
    std::size_t LBreak = LText.find("\r\n", LFrom);
    LLines.push_back(LText.substr(LFrom, LBreak == std::string::npos ? std::string::npos : LBreak - LFrom));
    if (LBreak == std::string::npos) break;
    LFrom = LBreak + 2;
  }
  return LLines;
}
