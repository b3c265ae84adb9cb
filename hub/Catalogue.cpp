/*
 * Holds the hub's groups and tiles as constant tables and works out the colours and captions that
 * belong to them. ImageFillColor and the tile caption functions go by number, while CaptionsForKey
 * takes a panel name apart for the detail screen.
 */
#include "hub/Catalogue.h"

#include "platform/core/StringList.h"

const std::array<TCatalogueGroup, 3> CatalogueGroups = {{
    {1, "GroupPanel1", "Label2", "Group Title: 1", "FlowPanel1", TFlowStyle::fsTopBottomLeftRight},
    {2, "GroupPanel2", "Label7", "Group Title: 2", "FlowPanel2", TFlowStyle::fsLeftRightTopBottom},
    {3, "GroupPanel3", "Label10", "Group Title: 3", "FlowPanel3", TFlowStyle::fsLeftRightTopBottom},
}};

// Rows stand in flow order, not by item number: group 3 runs 1, 3, 5, 2, 4. Each Fill equals
// ImageFillColor of the number in the image's name, so change both together.
const std::array<TCatalogueTile, 10> CatalogueTiles = {{
    {1, 1, "GroupPanel1_1", "Image1", clBtnShadow, "Panel5", clGradientActiveCaption, {"Label3", 0, 8}, {"Label4", 0, 48}},
    {1, 2, "GroupPanel1_2", "Image2", clInactiveCaption, "Panel6", cl3DDkShadow, {"Label5", 2, 6}, {"Label9", 0, 47}},
    {1, 3, "GroupPanel1_3", "Image3", cl3DLight, "Panel4", clBtnShadow, {"Label6", 2, 8}, {"Label8", 1, 48}},
    {2, 1, "GroupPanel2_1", "Image4", clBtnShadow, "Panel2", clGradientInactiveCaption, {"Label12", 0, 8}, {"Label11", 0, 48}},
    {2, 2, "GroupPanel2_2", "Image5", clInactiveCaption, "Panel3", clAppWorkSpace, {"Label16", 0, 8}, {"Label15", 0, 48}},
    {3, 1, "GroupPanel3_1", "Image6", cl3DLight, "Panel8", clInactiveCaption, {"Label14", 4, 8}, {"Label13", 4, 48}},
    {3, 3, "GroupPanel3_3", "Image8", clInactiveCaption, "Panel10", clInactiveCaption, {"Label22", 1, 8}, {"Label21", 1, 48}},
    {3, 5, "GroupPanel3_5", "Image10", clBtnShadow, "Panel12", clInactiveCaption, {"Label24", 1, 8}, {"Label23", 1, 48}},
    {3, 2, "GroupPanel3_2", "Image7", clBtnShadow, "Panel9", clAppWorkSpace, {"Label18", 4, 8}, {"Label17", 4, 48}},
    {3, 4, "GroupPanel3_4", "Image9", cl3DLight, "Panel11", clBtnShadow, {"Label20", 1, 8}, {"Label19", 1, 48}},
}};

const std::array<TColor, 3> ImageFillCycle = {clBtnShadow, clInactiveCaption, cl3DLight};

// Numbers start at 1. Image 8 gives (8 - 1) % 3 = 1, clInactiveCaption; 0 would give a negative
// index.
TColor ImageFillColor(int AImageNumber) { return ImageFillCycle[static_cast<std::size_t>((AImageNumber - 1) % 3)]; }

std::string TileTitleCaption(int AItem) { return "Item Title: " + std::to_string(AItem); }
std::string TileSubtitleCaption(int AItem) { return "Item subtitle: " + std::to_string(AItem); }

// "GroupPanel1_2" splits at the underscore into "GroupPanel1" and "2", which gives "Title:
// GroupPanel1" and "Item Title: 2". The count checks let an empty key through with bare prefixes.
TItemCaptions CaptionsForKey(const std::string& AKey) {
  TStringList LParts;
  LParts.SetDelimiter('_');
  LParts.SetDelimitedText(AKey);
  TItemCaptions L;
  // A key without an item part (a tap on a tile's frame) shows no number.
  L.Header = "Title: " + (LParts.Count() > 0 ? LParts[0] : std::string());
  L.ItemTitle = "Item Title: " + (LParts.Count() > 1 ? LParts[1] : std::string());
  return L;
}
