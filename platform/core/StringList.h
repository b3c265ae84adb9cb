/*
 * Declares a list of strings that can be written as, and refilled from, one line of delimited
 * text. The delimiter and quote character matter only during that conversion; changing them leaves
 * stored items alone.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/core/Object.h"

class TStringList : public TObject {
  QUENLO_CLASS(TStringList)
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Throws EStringListError for an index outside 0..Count-1.
  const std::string& Strings(int AIndex) const;
  const std::string& operator[](int AIndex) const { return Strings(AIndex); }
  // Returns the new item's index; duplicates are kept.
  int Add(const std::string& S);
  void Clear() { FItems.clear(); }

  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char C) { FDelimiter = C; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char C) { FQuoteChar = C; }

  // The platform's delimited-text rule (see StringList.cpp).
  std::string DelimitedText() const;
  // Drops the present items first.
  void SetDelimitedText(const std::string& AText);

private:
  std::vector<std::string> FItems;
  char FDelimiter = ',';
  char FQuoteChar = '"';
};
