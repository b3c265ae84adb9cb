#pragma once
#include <array>
#include <string>

#include "platform/controls/ExtCtrls.h"
#include "platform/core/Color.h"

// The hub's fixed content: three groups, ten tiles, in flow order.
struct TCatalogueLabel {
  const char* Name;
  int X, Y;
};

struct TCatalogueTile {
  int Group, Item;
  const char* Panel;
  const char* Image;
  TColor Fill;
  const char* Strip;
  TColor StripColor;
  TCatalogueLabel Title, Subtitle;
};

struct TCatalogueGroup {
  int Number;
  const char* Panel;
  const char* TitleLabel;
  const char* TitleCaption;
  const char* FlowPanel;
  TFlowStyle Flow;
};

extern const std::array<TCatalogueGroup, 3> CatalogueGroups;
extern const std::array<TCatalogueTile, 10> CatalogueTiles;  // group by group, in flow order

// Image k (1 to 10) takes entry (k - 1) mod 3 of this cycle.
extern const std::array<TColor, 3> ImageFillCycle;
TColor ImageFillColor(int AImageNumber);

std::string TileTitleCaption(int AItem);
std::string TileSubtitleCaption(int AItem);

// What the detail screen shows for a selection key.
struct TItemCaptions {
  std::string Header, ItemTitle;
};
TItemCaptions CaptionsForKey(const std::string& AKey);
