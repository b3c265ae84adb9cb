#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TResourceEntry {
  const char* Type;
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// The table the build embeds (generated resources.cpp).
extern const TResourceEntry GResourceTable[];
extern const std::size_t GResourceCount;

namespace Resources {
// Throws EResNotFound naming type and name.
std::string_view Find(const std::string& AType, const std::string& AName);
bool Exists(const std::string& AType, const std::string& AName);
// Adds or replaces a resource at run time (tests use it for fixtures); the
// bytes are copied, and replacing one invalidates views of its old bytes.
// Remove hides a resource, shipped or added.
void Add(const std::string& AType, const std::string& AName, std::string_view ABytes);
void Remove(const std::string& AType, const std::string& AName);
// The names of every visible resource of a type: shipped ones in table
// order, then run-time ones in the order they were first added.
std::vector<std::string> Names(const std::string& AType);
}  // namespace Resources
