/*
 * Cuts a layout text into tokens, one per call of Next. Next skips blanks and // comments, notes
 * the position, and picks a reader by the first character; the reader then moves the cursor past
 * the token. After the byte order mark the cursor moves only through Advance, which keeps line and
 * column in step with it for the error messages. The lexer holds a view of the text, not a copy,
 * so the text must outlive it. At the end of the text, further calls keep returning an ltEnd
 * token.
 */
#include "platform/streaming/LayoutLexer.h"

#include <charconv>

#include "platform/streaming/ReadError.h"

namespace {

bool IsIdentStart(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || IsDigit(C); }
bool IsHexDigit(char C) { return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }
// C must be a hex digit, which callers test first; other characters would give a meaningless
// number.
int HexValue(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return C - 'A' + 10;
}

// The lead byte tells the length and each following byte carries six bits: 0x20AC becomes E2 82
// AC. The caller has already refused surrogates and codes above 0x10FFFF.
void AppendUtf8(std::string& S, std::uint32_t C) {
  if (C < 0x80) {
    S += char(C);
  } else if (C < 0x800) {
    S += char(0xC0 | (C >> 6));
    S += char(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    S += char(0xE0 | (C >> 12));
    S += char(0x80 | ((C >> 6) & 0x3F));
    S += char(0x80 | (C & 0x3F));
  } else {
    S += char(0xF0 | (C >> 18));
    S += char(0x80 | ((C >> 12) & 0x3F));
    S += char(0x80 | ((C >> 6) & 0x3F));
    S += char(0x80 | (C & 0x3F));
  }
}

// Long binary values would drown the message.
std::string Shorten(std::string S) {
  // 37 bytes plus the three dots keep the result at 40.
  if (S.size() > 40) S = S.substr(0, 37) + "...";
  return S;
}

}  // namespace

bool LayoutSameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = char(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = char(Y - 'A' + 'a');
    if (X != Y) return false;
  }
  return true;
}

TLayoutLexer::TLayoutLexer(std::string_view AText, std::string AResource)
    : FText(AText), FResource(std::move(AResource)) {
  // FPos is set directly, without Advance, so that the first visible character is still in column
  // 1.
  if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
}

char TLayoutLexer::Peek(std::size_t AAhead) const {
  // The '\0' past the end belongs to no character class, so the scanning loops stop there by
  // themselves. Where the end must be told from a real zero byte, the callers compare FPos with
  // the size.
  return FPos + AAhead < FText.size() ? FText[FPos + AAhead] : '\0';
}

void TLayoutLexer::Advance() {
  if (FPos >= FText.size()) return;
  char C = FText[FPos++];
  if (C == '\n') {
    ++FLine;
    FColumn = 1;
  } else if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) {
    ++FColumn;  // columns count characters, not UTF-8 bytes
  }
}

void TLayoutLexer::SkipBlanks() {
  for (;;) {
    char C = Peek();
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f') {
      Advance();
    } else if (C == '/' && Peek(1) == '/') {
      while (FPos < FText.size() && Peek() != '\n') Advance();
    } else {
      return;
    }
  }
}

void TLayoutLexer::Fail(int ALine, int AColumn, const std::string& AWhat, const std::string& AName) const {
  throw EReadError(FResource, ALine, AColumn, AWhat, AName);
}

std::string TLayoutLexer::CharAt() const {
  // Bytes of the form 10xxxxxx continue a character; taking them along keeps a message from
  // holding half of one.
  std::size_t LLen = 1;
  while (FPos + LLen < FText.size() && (static_cast<unsigned char>(FText[FPos + LLen]) & 0xC0) == 0x80) ++LLen;
  return std::string(FText.substr(FPos, LLen));
}

TLayoutToken TLayoutLexer::Next() {
  SkipBlanks();
  TLayoutToken T;
  T.Line = FLine;
  T.Column = FColumn;
  std::size_t LStart = FPos;
  if (FPos >= FText.size()) return T;
  char C = Peek();
  if (IsIdentStart(C)) {
    ReadIdent(T);
  } else if (IsDigit(C) || C == '$' || (C == '-' && (IsDigit(Peek(1)) || Peek(1) == '$'))) {
    // A minus starts a number only with a digit or '$' right behind it, so "- 5" fails as an
    // invalid character.
    ReadNumber(T);
  } else if (C == '\'' || C == '#') {
    ReadString(T);
  } else if (C == '{') {
    ReadBinary(T);
  } else if (C == ':' || C == '=' || C == '[' || C == ']' || C == ',' || C == '<' || C == '>' || C == '+' ||
             C == '.') {
    T.Kind = TLayoutTokenKind::ltSymbol;
    T.Text = std::string(1, C);
    Advance();
  } else {
    Fail(FLine, FColumn, "Invalid character", CharAt());
  }
  T.Raw = Shorten(std::string(FText.substr(LStart, FPos - LStart)));
  return T;
}

void TLayoutLexer::ReadIdent(TLayoutToken& AToken) {
  std::size_t LStart = FPos;
  while (IsIdentChar(Peek())) Advance();
  AToken.Kind = TLayoutTokenKind::ltIdent;
  AToken.Text = std::string(FText.substr(LStart, FPos - LStart));
}

void TLayoutLexer::ReadNumber(TLayoutToken& AToken) {
  std::size_t LStart = FPos;
  bool LNegative = Peek() == '-';
  if (LNegative) Advance();
  bool LHex = Peek() == '$';
  if (LHex) Advance();
  std::size_t LDigits = FPos;
  while (LHex ? IsHexDigit(Peek()) : IsDigit(Peek())) Advance();
  std::size_t LDigitsEnd = FPos;
  while (IsIdentChar(Peek())) Advance();
  // Letters and digits stuck to the number were consumed too, so "12ab" is reported whole as
  // invalid instead of being read as 12 followed by ab.
  std::string LRaw(FText.substr(LStart, FPos - LStart));
  if (LDigitsEnd == LDigits || FPos != LDigitsEnd) Fail(AToken.Line, AToken.Column, "Invalid number", LRaw);

  // Parsed as unsigned so that the most negative value is reachable.
  std::uint64_t LMagnitude = 0;
  auto [LEnd, LError] = std::from_chars(FText.data() + LDigits, FText.data() + LDigitsEnd, LMagnitude, LHex ? 16 : 10);
  (void)LEnd;
  // The negative side reaches one further: -9223372036854775808 has the magnitude INT64_MAX + 1,
  // which is refused without the minus.
  std::uint64_t LLimit = LNegative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
  if (LError != std::errc() || LMagnitude > LLimit) Fail(AToken.Line, AToken.Column, "Integer out of range", LRaw);
  AToken.Kind = TLayoutTokenKind::ltInteger;
  // The negation is done in unsigned arithmetic, where it cannot overflow even for the largest
  // magnitude.
  AToken.Int = LNegative ? std::int64_t(0 - LMagnitude) : std::int64_t(LMagnitude);
}

// Quoted parts and #char codes written next to each other make one string.
void TLayoutLexer::ReadString(TLayoutToken& AToken) {
  AToken.Kind = TLayoutTokenKind::ltString;
  std::string& S = AToken.Text;
  // 'a'#13#10'b' gives one token of four characters. A blank between parts ends the token; the
  // parser joins separate strings with '+'.
  for (;;) {
    if (Peek() == '\'') {
      int LLine = FLine, LColumn = FColumn;
      Advance();
      std::string LPart;
      for (;;) {
        // A quoted part cannot run over a line end. The error points at its opening quote, not at
        // the place where the line stops.
        if (FPos >= FText.size() || Peek() == '\n' || Peek() == '\r')
          Fail(LLine, LColumn, "Unterminated string", LPart);
        if (Peek() == '\'') {
          Advance();
          // A doubled quote stands for one: in 'it''s' the first is skipped here and the second is
          // appended below. A single quote closes the part.
          if (Peek() != '\'') break;
        }
        LPart += Peek();
        Advance();
      }
      S += LPart;
    } else if (Peek() == '#') {
      int LLine = FLine, LColumn = FColumn;
      std::size_t LStart = FPos;
      Advance();
      bool LHex = Peek() == '$';
      if (LHex) Advance();
      std::uint32_t LCode = 0;
      bool LAny = false, LTooBig = false;
      while (LHex ? IsHexDigit(Peek()) : IsDigit(Peek())) {
        LCode = LCode * (LHex ? 16 : 10) + std::uint32_t(HexValue(Peek()));
        // The flag stays set because LCode may wrap round on a long run of digits and look small
        // again.
        if (LCode > 0x10FFFF) LTooBig = true;
        LAny = true;
        Advance();
      }
      // Surrogate halves, D800 to DFFF, are no characters of their own and have no valid UTF-8
      // form.
      if (!LAny || LTooBig || (LCode >= 0xD800 && LCode <= 0xDFFF))
        Fail(LLine, LColumn, "Invalid character code", std::string(FText.substr(LStart, FPos - LStart)));
      AppendUtf8(S, LCode);
    } else {
      return;
    }
  }
}

void TLayoutLexer::ReadBinary(TLayoutToken& AToken) {
  int LLine = FLine, LColumn = FColumn;
  Advance();
  AToken.Kind = TLayoutTokenKind::ltBinary;
  // The first digit of a pair waits in LHigh, and -1 means none is waiting. {4F 6B} gives the
  // bytes 0x4F and 0x6B; blanks and line ends may stand anywhere, even inside a pair.
  int LHigh = -1, LHighLine = 0, LHighColumn = 0;
  char LHighChar = 0;
  for (;;) {
    if (FPos >= FText.size()) Fail(LLine, LColumn, "Unterminated binary value", "{");
    char C = Peek();
    if (C == '}') {
      Advance();
      break;
    }
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n') {
      Advance();
      continue;
    }
    if (!IsHexDigit(C)) Fail(FLine, FColumn, "Invalid character in binary value", CharAt());
    if (LHigh < 0) {
      LHigh = HexValue(C);
      LHighLine = FLine;
      LHighColumn = FColumn;
      LHighChar = C;
    } else {
      AToken.Text += char((LHigh << 4) | HexValue(C));
      LHigh = -1;
    }
    Advance();
  }
  // The position is that of the digit left without a partner, which helps more in a long value
  // than the opening brace would.
  if (LHigh >= 0) Fail(LHighLine, LHighColumn, "Odd number of hex digits in binary value", std::string(1, LHighChar));
}
