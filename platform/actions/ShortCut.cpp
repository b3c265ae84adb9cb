/*
 * Packs a key and its modifiers into one number and turns that number into text and back. Both
 * directions use the same two tables, so a name that is written can be read again; the "#" form
 * for keys without a name cannot.
 */
#include "platform/actions/ShortCut.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

struct TKeyName {
  std::string_view Name;
  std::uint16_t Key;
};

constexpr TKeyName KKeyNames[] = {
    {"BkSp", vk::Back},     {"Tab", vk::Tab},     {"Enter", vk::Return}, {"Esc", vk::Escape},
    {"Space", vk::Space},   {"PgUp", vk::Prior},  {"PgDn", vk::Next},    {"End", vk::End},
    {"Home", vk::Home},     {"Left", vk::Left},   {"Up", vk::Up},        {"Right", vk::Right},
    {"Down", vk::Down},     {"Ins", vk::Insert},  {"Del", vk::Delete},
};

// The order here is the order in the written text: Shift, Ctrl, Alt.
constexpr struct {
  std::string_view Name;
  TShortCut Flag;
} KModifiers[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return std::tolower(X) == std::tolower(Y); });
}

std::optional<std::uint16_t> KeyOfName(std::string_view A) {
  // Letters and digits are their own key codes, in upper case. A lone "F" ends here too, as the
  // letter.
  if (A.size() == 1 && std::isalnum(static_cast<unsigned char>(A[0])))
    return static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(A[0])));
  for (const TKeyName& N : KKeyNames)
    if (SameText(N.Name, A)) return N.Key;
  if (A.size() >= 2 && (A[0] == 'F' || A[0] == 'f') && std::all_of(A.begin() + 1, A.end(), ::isdigit)) {
    const int N = std::stoi(std::string(A.substr(1)));
    // "F10" gives vk::F1 + 9; "F25" names no key.
    if (N >= 1 && N <= 24) return static_cast<std::uint16_t>(vk::F1 + N - 1);
  }
  return std::nullopt;
}

}  // namespace

TShortCut ShortCut(std::uint16_t AKey, TShiftState AShift) {
  TShortCut L = AKey;
  if (AShift & ssShift) L |= scShift;
  if (AShift & ssCtrl) L |= scCtrl;
  if (AShift & ssAlt) L |= scAlt;
  return L;
}

std::optional<TShortCut> TextToShortCut(const std::string& AText) {
  std::string_view L = AText;
  TShortCut LFlags = 0;
  // Goes round until a pass strips nothing, so modifiers may come in any order. A prefix is taken
  // only when text follows it, so "Ctrl+" alone names no key. "Ctrl+Q" becomes 0x20000 | 0x51.
  for (bool LFound = true; LFound;) {
    LFound = false;
    for (const auto& M : KModifiers)
      if (L.size() > M.Name.size() && SameText(L.substr(0, M.Name.size()), M.Name)) {
        LFlags |= M.Flag;
        L.remove_prefix(M.Name.size());
        LFound = true;
      }
  }
  const std::optional<std::uint16_t> LKey = KeyOfName(L);
  if (!LKey) return std::nullopt;
  return *LKey | LFlags;
}

std::string ShortCutToText(TShortCut A) {
  std::string L;
  for (const auto& M : KModifiers)
    if (A & M.Flag) L += M.Name;
  const std::uint16_t LKey = A & 0xFFFF;
  if ((LKey >= 'A' && LKey <= 'Z') || (LKey >= '0' && LKey <= '9')) return L + char(LKey);
  if (LKey >= vk::F1 && LKey < vk::F1 + 24) return L + "F" + std::to_string(LKey - vk::F1 + 1);
  for (const TKeyName& N : KKeyNames)
    if (N.Key == LKey) return L + std::string(N.Name);
  return L + "#" + std::to_string(LKey);
}
