#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The parsed form of a layout text, before anything is created.
struct TLayoutProperty;

struct TLayoutItem {
  std::vector<TLayoutProperty> Properties;
  int Line = 0, Column = 0;
};

struct TLayoutValue {
  enum TKind { vkInteger, vkString, vkIdent, vkSet, vkBinary, vkCollection };
  TKind Kind = vkInteger;
  std::int64_t Int = 0;
  std::string Str;                 // string text, identifier, or binary bytes
  std::vector<std::string> Set;    // identifiers of a set
  std::vector<TLayoutItem> Items;  // collection items
  int Line = 0, Column = 0;
};

struct TLayoutProperty {
  std::string Name;  // dotted: "Font.Name"
  TLayoutValue Value;
  int Line = 0, Column = 0;
};

struct TLayoutObject {
  std::string Name, ClassName;
  std::vector<TLayoutProperty> Properties;
  std::vector<TLayoutObject> Children;
  int Line = 0, Column = 0;
};

// Limits of what a layout may hold, so that no text can exhaust the stack
// or the memory: objects and collection items nested inside each other, and
// objects and items in all.
constexpr int MaxLayoutDepth = 32;
constexpr int MaxLayoutElements = 10000;

// Throws EReadError with the resource name, line and column.
TLayoutObject ParseLayout(const std::string& AText, const std::string& AResourceName);
