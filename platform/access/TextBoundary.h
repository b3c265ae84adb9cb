#pragma once
#include <string>
#include <string_view>

// Spans of text as assistive tools ask for them, over text whose lines are
// joined with LF. Offsets count code points; a span is [Start, End).
// Lines are the text's own here (a paragraph each, as Paragraph); a control
// that wraps its text tells where its shown lines break.
enum class TTextUnit { Char, WordStart, WordEnd, LineStart, LineEnd, SentenceStart, SentenceEnd, Paragraph };
enum class TTextSide { At, Before, After };

struct TTextSpan {
  int Start = 0, End = 0;
  bool operator==(const TTextSpan&) const = default;
};

// The unit holding AOffset, or the one before or after it. The word and
// sentence units follow ATK: a "start" unit runs from one start to the
// next (trailing spaces included), an "end" unit from one end to the next.
TTextSpan TextSpanAt(std::u32string_view AText, int AOffset, TTextUnit AUnit, TTextSide ASide = TTextSide::At);
// The code points of UTF-8 text, and back.
std::u32string DecodeUtf8(std::string_view AText);
std::string EncodeUtf8(std::u32string_view AText);
