/*
 * Finds the span of a character, word, line, sentence or paragraph at, before or after an offset.
 * IsBoundary alone decides where units meet; Previous and Next walk the text with it, counting
 * both text ends as boundaries, and TextSpanAt joins the two. Offsets count code points, so UTF-8
 * text is decoded before it is searched. Nothing is kept between calls.
 */
#include "platform/access/TextBoundary.h"

#include <glib.h>

#include <algorithm>

namespace {
bool IsWordChar(char32_t C) { return g_unichar_isalnum(C) || C == '_' || C == '\''; }
bool IsSentenceEnd(char32_t C) { return C == '.' || C == '?' || C == '!'; }

// Whether a unit boundary lies just before position I (0 < I < size).
bool IsBoundary(std::u32string_view T, std::size_t I, TTextUnit AUnit) {
  switch (AUnit) {
    case TTextUnit::Char: return true;
    case TTextUnit::WordStart: return IsWordChar(T[I]) && !IsWordChar(T[I - 1]);
    case TTextUnit::WordEnd: return !IsWordChar(T[I]) && IsWordChar(T[I - 1]);
    case TTextUnit::LineStart:
    case TTextUnit::Paragraph: return T[I - 1] == '\n';
    case TTextUnit::LineEnd: return T[I] == '\n';
    case TTextUnit::SentenceStart: {
      // After the spaces that follow a full stop, or at a line's start.
      if (T[I - 1] == '\n') return true;
      if (g_unichar_isspace(T[I])) return false;
      std::size_t J = I;
      while (J > 0 && T[J - 1] != '\n' && g_unichar_isspace(T[J - 1])) --J;
      return J < I && J > 0 && IsSentenceEnd(T[J - 1]);
    }
    case TTextUnit::SentenceEnd:
      return (IsSentenceEnd(T[I - 1]) && (g_unichar_isspace(T[I]))) || T[I] == '\n';
  }
  return false;
}

// The last boundary at or before I, and the first after I (text ends count).
std::size_t Previous(std::u32string_view T, std::size_t I, TTextUnit AUnit) {
  while (I > 0 && !(I < T.size() && IsBoundary(T, I, AUnit))) --I;
  return I;
}
std::size_t Next(std::u32string_view T, std::size_t I, TTextUnit AUnit) {
  ++I;
  while (I < T.size() && !IsBoundary(T, I, AUnit)) ++I;
  return std::min(I, T.size());
}
}  // namespace

TTextSpan TextSpanAt(std::u32string_view AText, int AOffset, TTextUnit AUnit, TTextSide ASide) {
  const std::size_t N = AText.size();
  std::size_t O = static_cast<std::size_t>(std::clamp(AOffset, 0, static_cast<int>(N)));
  if (N == 0) return {};
  if (AUnit == TTextUnit::Char) {
    const int L = static_cast<int>(O) + (ASide == TTextSide::Before ? -1 : ASide == TTextSide::After ? 1 : 0);
    // Before the first character and after the last there is none: the span is empty, at 0 or at
    // N.
    if (L < 0 || L >= static_cast<int>(N)) return {std::clamp(L, 0, int(N)), std::clamp(L, 0, int(N))};
    return {L, L + 1};
  }
  // At the very end the last unit is meant (the caret after the last word).
  if (O == N && ASide == TTextSide::At && AUnit != TTextUnit::Char) O = N - 1;
  std::size_t LStart = Previous(AText, O, AUnit);
  std::size_t LEnd = O >= N ? N : Next(AText, LStart, AUnit);
  if (LEnd <= O && O < N) {
    LStart = LEnd;
    LEnd = Next(AText, LStart, AUnit);
  }
  // With WordStart in "one two", offset 5 lies in [4, 7), and the unit before it is [0, 4).
  if (ASide == TTextSide::Before) {
    if (LStart == 0) return {0, 0};
    LEnd = LStart;
    // Previous accepts the position it is given, so it must start one lower or it would return
    // LStart again.
    LStart = Previous(AText, LStart - 1, AUnit);
  } else if (ASide == TTextSide::After) {
    if (LEnd >= N) return {static_cast<int>(N), static_cast<int>(N)};
    LStart = LEnd;
    LEnd = Next(AText, LStart, AUnit);
  }
  return {static_cast<int>(LStart), static_cast<int>(LEnd)};
}

std::u32string DecodeUtf8(std::string_view AText) {
  std::u32string L;
  L.reserve(AText.size());
  const char* P = AText.data();
  const char* E = P + AText.size();
  while (P < E) {
    gunichar C = g_utf8_get_char_validated(P, E - P);
    if (C == static_cast<gunichar>(-1) || C == static_cast<gunichar>(-2)) {
      L.push_back(0xFFFD);
      // Only one byte is skipped, so valid text right after a bad byte is still read.
      ++P;
      continue;
    }
    L.push_back(C);
    P = g_utf8_next_char(P);
  }
  return L;
}

std::string EncodeUtf8(std::u32string_view AText) {
  std::string L;
  L.reserve(AText.size());
  // Six bytes is the most g_unichar_to_utf8 writes for one character.
  char B[6];
  for (char32_t C : AText) L.append(B, static_cast<std::size_t>(g_unichar_to_utf8(C, B)));
  return L;
}
