/*
 * Tests how a string list splits delimited text, joins its items into such text, and answers an
 * index out of range. The split table goes through a helper that fills a fresh list and copies the
 * items out; the join table uses the same helper to show that joined text splits into the items it
 * came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/StringList.h"

namespace {
using TParts = std::vector<std::string>;

// Sets both characters before the text, so that the split uses them. The "left over" item must
// vanish when the text is assigned; if it stayed, it would show up as an extra first part.
TParts Split(const std::string& AText, char ADelimiter = '_', char AQuote = '"') {
  TStringList L;
  L.SetDelimiter(ADelimiter);
  L.SetQuoteChar(AQuote);
  L.Add("left over");
  L.SetDelimitedText(AText);
  TParts LParts;
  for (int I = 0; I < L.Count(); ++I) LParts.push_back(L[I]);
  return LParts;
}

struct TSplitCase {
  std::string Text;
  TParts Parts;
  char Delimiter = '_';
  char Quote = '"';
};

TEST(StringList, SetDelimitedTextSplitsByTheRule) {
  // Some results are easy to get wrong: "a_" ends in an empty part but "a_ " does not, a quote
  // inside a part is an ordinary character, text after a closing quote starts a new part, and an
  // unclosed quote runs to the end. One literal is written in pieces because a hex escape would
  // take the following b or c as another digit.
  const TSplitCase LCases[] = {
      // Every key the hub catalogue can produce.
      {"GroupPanel1_1", {"GroupPanel1", "1"}},
      {"GroupPanel1_2", {"GroupPanel1", "2"}},
      {"GroupPanel1_3", {"GroupPanel1", "3"}},
      {"GroupPanel2_1", {"GroupPanel2", "1"}},
      {"GroupPanel2_2", {"GroupPanel2", "2"}},
      {"GroupPanel3_1", {"GroupPanel3", "1"}},
      {"GroupPanel3_2", {"GroupPanel3", "2"}},
      {"GroupPanel3_3", {"GroupPanel3", "3"}},
      {"GroupPanel3_4", {"GroupPanel3", "4"}},
      {"GroupPanel3_5", {"GroupPanel3", "5"}},
      {"FlowPanel1", {"FlowPanel1"}},
      // Empty and all-blank text.
      {"", {}},
      {"   ", {}},
      {"\t\r\n", {}},
      {"\x01", {}},
      // Empty parts and delimiters at the ends.
      {"a__b", {"a", "", "b"}},
      {"_", {"", ""}},
      {"__", {"", "", ""}},
      {"_a", {"", "a"}},
      {"a_", {"a", ""}},
      {"a_ ", {"a"}},
      // Blanks separate too, and merge with a neighbouring delimiter.
      {"a _b", {"a", "b"}},
      {"a_ b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"  a_b  ", {"a", "b"}},
      {"a\tb\nc\rd", {"a", "b", "c", "d"}},
      {"a\x01" "b\x1f" "c", {"a", "b", "c"}},
      {"a\x1f_b", {"a", "b"}},
      // Quotes.
      {"\"a b\"_c", {"a b", "c"}},
      {"\"a_b\"", {"a_b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"", {""}},
      {"\"\"\"\"", {"\""}},
      {"\"\"_\"\"", {"", ""}},
      {" \"x\" _ y", {"x", "y"}},
      {"\"abc", {"abc"}},
      {"\"a_b c", {"a_b c"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"a\"b", {"a\"b"}},
      // Ordinary characters: NUL, bytes above 127, other delimiters.
      {std::string("a\0b_c", 5), {std::string("a\0b", 3), "c"}},
      {"\xC3\xA9_\xC3\xBC", {"\xC3\xA9", "\xC3\xBC"}},
      {"\xC2\xA0", {"\xC2\xA0"}},
      {"a,b", {"a,b"}},
      // The setters are honoured.
      {"a,b", {"a", "b"}, ','},
      {"'a b'_c", {"a b", "c"}, '_', '\''},
  };
  for (const TSplitCase& C : LCases)
    EXPECT_EQ(Split(C.Text, C.Delimiter, C.Quote), C.Parts) << "text: \"" << C.Text << "\"";
}

TEST(StringList, DelimitedTextQuotesOnlyWhatNeedsItAndRoundTrips) {
  struct TJoinCase {
    TParts Items;
    std::string Text;
  };
  // A single empty item needs quotes, since empty text splits into no items, while two empty items
  // are told by the lone delimiter. Quotes inside a quoted item are doubled.
  const TJoinCase LCases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, "_"},
      {{"a", "", "b"}, "a__b"},
      {{"GroupPanel3", "5"}, "GroupPanel3_5"},
      {{"a b", "c"}, "\"a b\"_c"},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"x_y"}, "\"x_y\""},
      {{"\t"}, "\"\t\""},
      {{"\x01"}, "\"\x01\""},
      {{std::string("a\0b", 3)}, std::string("a\0b", 3)},
      {{"\xC3\xA9"}, "\xC3\xA9"},
      {{"", "a"}, "_a"},
      {{"a", ""}, "a_"},
      {{"\"q\"", " "}, "\"\"\"q\"\"\"_\" \""},
  };
  for (const TJoinCase& C : LCases) {
    TStringList L;
    // The quote character is left unset, so the expected texts also depend on the double quote
    // being the default.
    L.SetDelimiter('_');
    for (const std::string& S : C.Items) L.Add(S);
    EXPECT_EQ(L.DelimitedText(), C.Text);
    EXPECT_EQ(Split(L.DelimitedText()), C.Items) << "text: \"" << C.Text << "\"";
  }
}

TEST(StringList, StringsOutOfRangeThrows) {
  TStringList L;
  L.Add("a");
  EXPECT_EQ(L.Strings(0), "a");
  // With one item only index 0 is valid; these lie just below, just past and far beyond it.
  for (int LIndex : {-1, 1, 100}) {
    try {
      (void)L[LIndex];
      ADD_FAILURE() << "no exception for " << LIndex;
    } catch (const EStringListError& E) {
      EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(LIndex) + ")");
    }
  }
}
}  // namespace
