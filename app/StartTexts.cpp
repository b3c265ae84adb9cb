/*
 * Predicts the captions the screens will draw by reading their layout resources, without creating
 * a component. StartTexts parses each resource, and Walk goes down its object tree with the
 * current font, adding a sample for each caption it expects to be shown. Duplicates are dropped at
 * the end.
 */
#include "app/StartTexts.h"

#include <set>
#include <utility>
#include <tuple>

#include "platform/core/Exception.h"
#include "platform/graphics/Font.h"
#include "platform/resources/Resources.h"
#include "platform/streaming/Layout.h"

namespace {
// The font a root object starts from, and the one that ParentFont False returns to.
struct TFontState {
  std::string Name = "Tahoma";
  int PixelSize = 11;
  TFontStyles Style = 0;
};

const TLayoutProperty* Property(const TLayoutObject& AObject, const char* AName) {
  for (const TLayoutProperty& P : AObject.Properties)
    if (P.Name == AName) return &P;
  return nullptr;
}

TFontStyles Styles(const TLayoutValue& AValue) {
  TFontStyles L = 0;
  for (const std::string& S : AValue.Set)
    for (const auto& [LName, LFlag] : {std::pair{"fsBold", fsBold}, std::pair{"fsItalic", fsItalic},
                                       std::pair{"fsUnderline", fsUnderline}, std::pair{"fsStrikeOut", fsStrikeOut}})
      if (S == LName) L |= LFlag;
  return L;
}

// AFont is a copy, so an object's font changes reach its children but not its siblings. The
// ParentFont reset must come before the Font properties are read, or it would wipe them out.
void Walk(const TLayoutObject& AObject, TFontState AFont, std::vector<TextEngine::TSample>& ATexts) {
  if (const TLayoutProperty* P = Property(AObject, "ParentFont"); P && P->Value.Str == "False") AFont = TFontState{};
  for (const TLayoutProperty& P : AObject.Properties) {
    if (P.Name == "Font.Name" && P.Value.Kind == TLayoutValue::vkString) AFont.Name = P.Value.Str;
    // The sign is dropped: a Font.Height of -16 gives a PixelSize of 16.
    if (P.Name == "Font.Height" && P.Value.Kind == TLayoutValue::vkInteger)
      AFont.PixelSize = int(P.Value.Int < 0 ? -P.Value.Int : P.Value.Int);
    if (P.Name == "Font.Style" && P.Value.Kind == TLayoutValue::vkSet) AFont.Style = Styles(P.Value);
  }
  const TLayoutProperty* LCaption = Property(AObject, "Caption");
  const TLayoutProperty* LShown = Property(AObject, "ShowCaption");
  const bool LLabel = AObject.ClassName == "TLabel";
  // Matches any class name containing Panel; a missing ShowCaption counts as shown.
  const bool LPanel = AObject.ClassName.find("Panel") != std::string::npos && !(LShown && LShown->Value.Str == "False");
  if (LCaption && LCaption->Value.Kind == TLayoutValue::vkString && !LCaption->Value.Str.empty() && (LLabel || LPanel))
    ATexts.push_back({AFont.Name, AFont.PixelSize, AFont.Style, LCaption->Value.Str});
  for (const TLayoutObject& C : AObject.Children) Walk(C, AFont, ATexts);
}
}  // namespace

std::vector<TextEngine::TSample> StartTexts(const std::vector<std::string>& AResources) {
  std::vector<TextEngine::TSample> L;
  for (const std::string& R : AResources) {
    try {
      // Parsing finishes before Walk starts, so a layout that fails to parse adds no samples and
      // the loop goes on to the next.
      Walk(ParseLayout(std::string(Resources::Find("RCDATA", R)), R), TFontState{}, L);
    } catch (const Exception&) {
    }
  }
  // One of each: the engine lays out each text in each font once.
  std::set<std::tuple<std::string, int, TFontStyles, std::string>> LSeen;
  // The insert reports false for a sample already in the set, which marks the repeat for removal.
  std::erase_if(L, [&](const TextEngine::TSample& S) {
    return !LSeen.insert({S.FontName, S.PixelSize, S.Style, S.Text}).second;
  });
  return L;
}
