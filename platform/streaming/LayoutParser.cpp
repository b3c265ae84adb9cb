/*
 * Turns the lexer's tokens into a tree of objects, properties and values by recursive descent,
 * with one token of lookahead in FToken. Each parse method expects FToken on the first token of
 * its construct and leaves it on the first token after it. The tree holds only text, numbers and
 * positions: whether a class or property exists is left to whoever reads it. The first mistake
 * throws, so there is never a partial result.
 */
#include "platform/streaming/Layout.h"
#include "platform/streaming/LayoutLexer.h"
#include "platform/streaming/ReadError.h"

namespace {

class TLayoutParser {
public:
  // Reads the first token at once, so a malformed start of the text already throws here. The lexer
  // only views AText, which must live as long as the parser.
  TLayoutParser(const std::string& AText, const std::string& AResource) : FLexer(AText, AResource) { Advance(); }

  TLayoutObject ParseTop() {
    if (!IsKeyword("object")) Unexpected("'object'");
    TLayoutObject LTop = ParseObject();
    // A layout holds exactly one top object; anything but blanks and comments after its 'end' is
    // an error.
    if (FToken.Kind != TLayoutTokenKind::ltEnd) Unexpected("the end of the text");
    return LTop;
  }

private:
  void Advance() { FToken = FLexer.Next(); }
  bool IsKeyword(const char* AWord) const {
    return FToken.Kind == TLayoutTokenKind::ltIdent && LayoutSameText(FToken.Text, AWord);
  }
  // To the lexer these words are ordinary identifiers. Refusing them as names and values stops an
  // unfinished "Caption =" from swallowing the 'end' that follows.
  bool IsReserved() const { return IsKeyword("object") || IsKeyword("end") || IsKeyword("item"); }
  bool IsSymbol(char C) const {
    return FToken.Kind == TLayoutTokenKind::ltSymbol && FToken.Text.size() == 1 && FToken.Text[0] == C;
  }
  bool AtEnd() const { return FToken.Kind == TLayoutTokenKind::ltEnd; }

  [[noreturn]] void Fail(int ALine, int AColumn, const std::string& AWhat, const std::string& AName) const {
    throw EReadError(FLexer.Resource(), ALine, AColumn, AWhat, AName);
  }
  [[noreturn]] void Unexpected(const std::string& AExpected) const {
    // The end token has no source text to quote, so it gets a message of its own.
    if (AtEnd()) Fail(FToken.Line, FToken.Column, "Unexpected end of text, expected " + AExpected, "");
    Fail(FToken.Line, FToken.Column, "Expected " + AExpected + " but found", FToken.Raw);
  }
  std::string ExpectIdent(const char* AWhat) {
    if (FToken.Kind != TLayoutTokenKind::ltIdent || IsReserved()) Unexpected(AWhat);
    std::string S = FToken.Text;
    Advance();
    return S;
  }
  void ExpectSymbol(char C) {
    if (!IsSymbol(C)) Unexpected(std::string("'") + C + "'");
    Advance();
  }

  // Each object and collection item counts towards the limits.
  class TNesting {
  public:
    TNesting(TLayoutParser& AParser, const TLayoutToken& AAt) : FParser(AParser) {
      // The top object is level 1, so level 32 still passes and level 33 fails.
      if (++FParser.FDepth > MaxLayoutDepth)
        FParser.Fail(AAt.Line, AAt.Column, "Nesting deeper than " + std::to_string(MaxLayoutDepth) + " levels",
                     AAt.Raw);
      // Unlike FDepth, this count never goes down, so it limits the whole layout, siblings
      // included.
      if (++FParser.FElements > MaxLayoutElements)
        FParser.Fail(AAt.Line, AAt.Column,
                     "More than " + std::to_string(MaxLayoutElements) + " objects and items in one layout", AAt.Raw);
    }
    ~TNesting() { --FParser.FDepth; }

  private:
    TLayoutParser& FParser;
  };

  TLayoutObject ParseObject() {
    TNesting LNesting(*this, FToken);
    TLayoutObject O;
    O.Line = FToken.Line;
    O.Column = FToken.Column;
    Advance();
    O.Name = ExpectIdent("a component name");
    ExpectSymbol(':');
    O.ClassName = ExpectIdent("a class name");
    for (;;) {
      // Points at where the object begins, because the end of the text would not tell which object
      // was left open.
      if (AtEnd()) Fail(O.Line, O.Column, "Missing 'end' for object", O.Name);
      if (IsKeyword("end")) {
        Advance();
        return O;
      }
      if (IsKeyword("object")) {
        // Children and properties may be mixed in the text. They go into separate lists, so their
        // order relative to each other is not kept.
        O.Children.push_back(ParseObject());
      } else if (FToken.Kind == TLayoutTokenKind::ltIdent && !IsReserved()) {
        O.Properties.push_back(ParseProperty());
      } else {
        Unexpected("a property, 'object' or 'end'");
      }
    }
  }

  TLayoutProperty ParseProperty() {
    TLayoutProperty P;
    P.Line = FToken.Line;
    P.Column = FToken.Column;
    P.Name = ExpectIdent("a property name");
    while (IsSymbol('.')) {
      Advance();
      // Font.Name arrives as three tokens and is joined to "Font.Name"; blanks around the dot
      // disappear.
      P.Name += "." + ExpectIdent("a property name");
    }
    ExpectSymbol('=');
    P.Value = ParseValue();
    return P;
  }

  TLayoutValue ParseValue() {
    TLayoutValue V;
    V.Line = FToken.Line;
    V.Column = FToken.Column;
    switch (FToken.Kind) {
      case TLayoutTokenKind::ltInteger:
        V.Kind = TLayoutValue::vkInteger;
        V.Int = FToken.Int;
        Advance();
        return V;
      case TLayoutTokenKind::ltString:
        V.Kind = TLayoutValue::vkString;
        V.Str = FToken.Text;
        Advance();
        // 'ab' + 'cd' becomes abcd. Blanks include line ends, so this lets a long string continue
        // on the next line.
        while (IsSymbol('+')) {
          Advance();
          if (FToken.Kind != TLayoutTokenKind::ltString) Unexpected("a string after '+'");
          V.Str += FToken.Text;
          Advance();
        }
        return V;
      case TLayoutTokenKind::ltBinary:
        V.Kind = TLayoutValue::vkBinary;
        V.Str = FToken.Text;
        Advance();
        return V;
      case TLayoutTokenKind::ltIdent:
        // Leaves the switch for the common error below, as do stray symbols and the end of the
        // text.
        if (IsReserved()) break;
        V.Kind = TLayoutValue::vkIdent;
        V.Str = FToken.Text;
        Advance();
        return V;
      case TLayoutTokenKind::ltSymbol:
        if (IsSymbol('[')) {
          ParseSet(V);
          return V;
        }
        if (IsSymbol('<')) {
          ParseCollection(V);
          return V;
        }
        break;
      case TLayoutTokenKind::ltEnd:
        break;
    }
    Unexpected("a value");
  }

  void ParseSet(TLayoutValue& V) {
    V.Kind = TLayoutValue::vkSet;
    Advance();
    // The empty set is handled before the loop, which demands an element each time round; a comma
    // just before ']' is therefore an error.
    if (IsSymbol(']')) {
      Advance();
      return;
    }
    for (;;) {
      V.Set.push_back(ExpectIdent("a set element"));
      if (IsSymbol(']')) {
        Advance();
        return;
      }
      if (!IsSymbol(',')) Unexpected("',' or ']'");
      Advance();
    }
  }

  void ParseCollection(TLayoutValue& V) {
    V.Kind = TLayoutValue::vkCollection;
    Advance();
    // Items follow each other without separators, and "<>" gives a collection with no items.
    for (;;) {
      if (IsSymbol('>')) {
        Advance();
        return;
      }
      if (!IsKeyword("item")) Unexpected("'item' or '>'");
      // Lives for one pass of the loop, so neighbouring items share a level, while a collection
      // inside an item goes one deeper.
      TNesting LNesting(*this, FToken);
      TLayoutItem I;
      I.Line = FToken.Line;
      I.Column = FToken.Column;
      Advance();
      for (;;) {
        if (AtEnd()) Fail(I.Line, I.Column, "Missing 'end' for collection item", "item");
        if (IsKeyword("end")) {
          Advance();
          break;
        }
        if (FToken.Kind != TLayoutTokenKind::ltIdent || IsReserved()) Unexpected("a property or 'end'");
        I.Properties.push_back(ParseProperty());
      }
      V.Items.push_back(std::move(I));
    }
  }

  TLayoutLexer FLexer;
  TLayoutToken FToken;
  int FDepth = 0, FElements = 0;
};

}  // namespace

TLayoutObject ParseLayout(const std::string& AText, const std::string& AResourceName) {
  return TLayoutParser(AText, AResourceName).ParseTop();
}
