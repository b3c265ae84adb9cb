#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Internal to streaming: the tokens of a layout text, each with where it starts.
enum class TLayoutTokenKind { ltEnd, ltIdent, ltInteger, ltString, ltBinary, ltSymbol };

struct TLayoutToken {
  TLayoutTokenKind Kind = TLayoutTokenKind::ltEnd;
  std::string Text;  // identifier, symbol, decoded string or binary bytes
  std::int64_t Int = 0;
  std::string Raw;   // the source text, for messages
  int Line = 1, Column = 1;
};

class TLayoutLexer {
public:
  TLayoutLexer(std::string_view AText, std::string AResource);
  // Throws EReadError for a malformed token.
  TLayoutToken Next();
  const std::string& Resource() const { return FResource; }

private:
  char Peek(std::size_t AAhead = 0) const;
  void Advance();
  void SkipBlanks();
  [[noreturn]] void Fail(int ALine, int AColumn, const std::string& AWhat, const std::string& AName) const;
  void ReadIdent(TLayoutToken& AToken);
  void ReadNumber(TLayoutToken& AToken);
  void ReadString(TLayoutToken& AToken);
  void ReadBinary(TLayoutToken& AToken);
  std::string CharAt() const;  // the whole UTF-8 character at the cursor

  std::string_view FText;
  std::string FResource;
  std::size_t FPos = 0;
  int FLine = 1, FColumn = 1;
};

// Identifiers in layouts compare without regard to ASCII case.
bool LayoutSameText(std::string_view A, std::string_view B);
