/*
 * Holds the list's checked access and its conversion to and from one line of delimited text.
 * DelimitedText quotes what SetDelimitedText would otherwise split or misread, so the two must
 * follow the same rules on blanks, quotes and delimiters, and use the same two characters.
 */
#include "platform/core/StringList.h"

#include "platform/core/Exception.h"

namespace {
// Only codes 1..32 count as blanks: a NUL inside a std::string and UTF-8
// bytes above 127 are ordinary characters.
bool IsBlank(char C) {
  auto U = static_cast<unsigned char>(C);
  return U >= 1 && U <= 32;
}
}  // namespace

const std::string& TStringList::Strings(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return FItems[static_cast<size_t>(AIndex)];
}

int TStringList::Add(const std::string& S) {
  FItems.push_back(S);
  return Count() - 1;
}

// With the default characters the items a b, c"d and e give "a b","c""d",e. An empty item among
// others stays unquoted, as its delimiters mark it.
std::string TStringList::DelimitedText() const {
  // A lone empty item must be quoted, or it would read back as no items.
  if (FItems.size() == 1 && FItems[0].empty()) return std::string(2, FQuoteChar);
  std::string LOut;
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (I) LOut += FDelimiter;
    const std::string& S = FItems[I];
    bool LQuote = false;
    for (char C : S)
      if (IsBlank(C) || C == FQuoteChar || C == FDelimiter) {
        LQuote = true;
        break;
      }
    if (!LQuote) {
      LOut += S;
      continue;
    }
    LOut += FQuoteChar;
    for (char C : S) {
      if (C == FQuoteChar) LOut += FQuoteChar;
      LOut += C;
    }
    LOut += FQuoteChar;
  }
  return LOut;
}

// Replaces the items. Blanks separate items just as the delimiter does: a b, c reads as three.
void TStringList::SetDelimitedText(const std::string& AText) {
  FItems.clear();
  const size_t N = AText.size();
  size_t P = 0;
  auto SkipBlanks = [&] {
    while (P < N && IsBlank(AText[P])) ++P;
  };
  SkipBlanks();
  while (P < N) {
    std::string LPart;
    // A quote counts only at the start of an item; a"b is read as it stands. Without a closing
    // quote the item runs to the end of the text.
    if (AText[P] == FQuoteChar) {
      ++P;
      while (P < N) {
        if (AText[P] == FQuoteChar) {
          // A doubled quote stands for one quote character within the item.
          if (P + 1 < N && AText[P + 1] == FQuoteChar) {
            LPart += FQuoteChar;
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        LPart += AText[P++];
      }
    } else {
      size_t LStart = P;
      while (P < N && AText[P] != FDelimiter && !IsBlank(AText[P])) ++P;
      LPart.assign(AText, LStart, P - LStart);
    }
    FItems.push_back(std::move(LPart));
    SkipBlanks();
    if (P < N && AText[P] == FDelimiter) {
      ++P;
      // A delimiter at the very end announces one more, empty item: "x," gives x and an empty one.
      if (P == N) FItems.emplace_back();
      SkipBlanks();
    }
  }
}
