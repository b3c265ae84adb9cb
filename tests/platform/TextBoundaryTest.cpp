#include <gtest/gtest.h>

#include "platform/access/TextBoundary.h"

namespace {
// Two paragraphs, as a memo's lines joined with LF.
const std::u32string Text = U"Sed ut perspiciatis. Nemo enim?\nQuis autem  vel.\n";

struct TCase {
  int Offset;
  TTextUnit Unit;
  TTextSide Side;
  TTextSpan Want;
};

TEST(TextBoundary, SpansByCharacterWordSentenceAndLine) {
  const TCase Cases[] = {
      {0, TTextUnit::Char, TTextSide::At, {0, 1}},
      {5, TTextUnit::Char, TTextSide::Before, {4, 5}},
      {5, TTextUnit::Char, TTextSide::After, {6, 7}},
      {49, TTextUnit::Char, TTextSide::At, {49, 49}},
      // A word start unit holds the word and the spaces after it; at a space, the word before.
      {0, TTextUnit::WordStart, TTextSide::At, {0, 4}},
      {4, TTextUnit::WordStart, TTextSide::At, {4, 7}},
      {3, TTextUnit::WordStart, TTextSide::At, {0, 4}},
      {4, TTextUnit::WordStart, TTextSide::Before, {0, 4}},
      {4, TTextUnit::WordStart, TTextSide::After, {7, 21}},
      {0, TTextUnit::WordStart, TTextSide::Before, {0, 0}},
      // A word end unit runs from one word's end to the next.
      {0, TTextUnit::WordEnd, TTextSide::At, {0, 3}},
      {4, TTextUnit::WordEnd, TTextSide::At, {3, 6}},
      // Lines are the paragraphs, with their break.
      {10, TTextUnit::LineStart, TTextSide::At, {0, 32}},
      {32, TTextUnit::LineStart, TTextSide::At, {32, 49}},
      {40, TTextUnit::LineStart, TTextSide::Before, {0, 32}},
      {10, TTextUnit::LineStart, TTextSide::After, {32, 49}},
      {40, TTextUnit::Paragraph, TTextSide::At, {32, 49}},
      {40, TTextUnit::LineEnd, TTextSide::At, {31, 48}},
      // The caret after the last character: the last line.
      {49, TTextUnit::LineStart, TTextSide::At, {32, 49}},
      {25, TTextUnit::SentenceStart, TTextSide::At, {21, 32}},
      {2, TTextUnit::SentenceStart, TTextSide::At, {0, 21}},
  };
  for (const TCase& C : Cases) {
    const TTextSpan L = TextSpanAt(Text, C.Offset, C.Unit, C.Side);
    EXPECT_EQ(L.Start, C.Want.Start) << "offset " << C.Offset << " unit " << int(C.Unit) << " side " << int(C.Side);
    EXPECT_EQ(L.End, C.Want.End) << "offset " << C.Offset << " unit " << int(C.Unit) << " side " << int(C.Side);
  }
}

TEST(TextBoundary, OffsetsOutsideTheTextAndEmptyText) {
  EXPECT_EQ(TextSpanAt(Text, -3, TTextUnit::WordStart), (TTextSpan{0, 4}));
  EXPECT_EQ(TextSpanAt(Text, 500, TTextUnit::Char), (TTextSpan{49, 49}));
  EXPECT_EQ(TextSpanAt(U"", 0, TTextUnit::LineStart), (TTextSpan{0, 0}));
}

TEST(TextBoundary, OffsetsCountCodePointsNotBytes) {
  const std::u32string L = DecodeUtf8("Grüße aus Köln");
  EXPECT_EQ(L.size(), 14u);
  EXPECT_EQ(TextSpanAt(L, 7, TTextUnit::WordStart), (TTextSpan{6, 10}));
  EXPECT_EQ(EncodeUtf8(L), "Grüße aus Köln");
  // A broken byte stands for one character, not for what follows it.
  EXPECT_EQ(DecodeUtf8("a\xff" "b"), (std::u32string{U'a', 0xFFFD, U'b'}));
}
}  // namespace
