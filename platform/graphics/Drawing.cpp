/*
 * Turns the text of a drawing into a list of steps and replays them on a Cairo context. The
 * constructor does the parsing and throws at the first fault, so Draw() meets known operations
 * with values already in range. A step holds up to four numbers whose meaning depends on its
 * operation. No view of the text is kept, so it may go away once the constructor returns.
 */
#include "platform/graphics/Drawing.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "platform/core/Exception.h"

namespace {
// Splits at runs of spaces and tabs and never yields an empty word, which is what lets the caller
// read W[0][0]. The words are views into ALine and live no longer than its text.
std::vector<std::string_view> Words(std::string_view ALine) {
  std::vector<std::string_view> L;
  std::size_t I = 0;
  while (I < ALine.size()) {
    while (I < ALine.size() && (ALine[I] == ' ' || ALine[I] == '\t')) ++I;
    std::size_t LStart = I;
    while (I < ALine.size() && ALine[I] != ' ' && ALine[I] != '\t') ++I;
    if (I > LStart) L.push_back(ALine.substr(LStart, I - LStart));
  }
  return L;
}
}  // namespace

TDrawing::TDrawing(std::string_view AText) {
  int LLine = 0;
  // LLine is captured by reference, so the message names the line being read. Blank lines and
  // comments are counted too.
  auto Fail = [&LLine](const std::string& ACause) {
    throw EGraphicError("Invalid drawing, line " + std::to_string(LLine) + ": " + ACause);
  };
  auto Number = [&Fail](std::string_view AWord, double AMin, double AMax) {
    // strtod needs a terminated string, hence the copy. The whole word must be used up, so "12px"
    // fails at the p; isfinite turns away "nan", "inf" and overflow such as "1e999".
    std::string L(AWord);
    char* LEnd = nullptr;
    double V = std::strtod(L.c_str(), &LEnd);
    if (L.empty() || *LEnd != '\0' || !std::isfinite(V)) Fail("'" + L + "' is not a number");
    if (V < AMin || V > AMax) Fail(L + " is out of range");
    return V;
  };
  auto Choice = [&Fail](std::string_view AWord, std::initializer_list<std::pair<std::string_view, int>> AChoices) {
    for (const auto& [Name, Value] : AChoices)
      if (AWord == Name) return double(Value);
    // Fail throws, so the return after it is never reached and only gives the lambda its value.
    Fail("unknown value '" + std::string(AWord) + "'");
    return 0.0;
  };
  while (!AText.empty()) {
    ++LLine;
    std::size_t LEol = AText.find('\n');
    std::string_view LText = AText.substr(0, LEol);
    // A last line without a newline leaves nothing to read, which ends the loop.
    AText = LEol == std::string_view::npos ? std::string_view() : AText.substr(LEol + 1);
    if (!LText.empty() && LText.back() == '\r') LText.remove_suffix(1);
    std::vector<std::string_view> W = Words(LText);
    if (W.empty() || W[0][0] == '#') continue;
    // Checked before a step is added: the 1000th is accepted and the next one fails. Skipped lines
    // do not count.
    if (FSteps.size() == MaxSteps) Fail("more than " + std::to_string(MaxSteps) + " steps");
    struct TForm {
      std::string_view Name;
      TOp Op;
      std::size_t Arguments;
    };
    static constexpr TForm Forms[] = {
        {"color", TOp::Color, 1}, {"width", TOp::Width, 1}, {"cap", TOp::Cap, 1},       {"join", TOp::Join, 1},
        {"move", TOp::Move, 2},   {"line", TOp::Line, 2},   {"circle", TOp::Circle, 3}, {"close", TOp::Close, 0},
        {"stroke", TOp::Stroke, 0}, {"fill", TOp::Fill, 0}};
    const TForm* F = nullptr;
    for (const TForm& C : Forms)
      if (C.Name == W[0]) F = &C;
    if (!F) Fail("unknown step '" + std::string(W[0]) + "'");
    // W includes the step's name, so "move 3 4" is three words for two arguments.
    if (W.size() != F->Arguments + 1)
      Fail("'" + std::string(W[0]) + "' takes " + std::to_string(F->Arguments) + " values");
    TStep S{F->Op};
    // Three slots suffice for the forms read by the default case, where circle takes the most. A
    // form with four numbers would need another slot.
    double* LValues[] = {&S.A, &S.B, &S.C};
    switch (F->Op) {
      case TOp::Color: {
        std::string_view H = W[1];
        if (H.size() != 6 && H.size() != 8) Fail("a colour is RRGGBB or RRGGBBAA");
        // Two digits make one channel from 0 to 1. "FF8000" gives A = 1, B = 128 / 255, about
        // 0.502, and C = 0; with no fourth pair, D becomes 1 below, which is opaque.
        for (std::size_t I = 0; I < H.size(); I += 2) {
          auto Digit = [&Fail, &H](char C) {
            if (C >= '0' && C <= '9') return C - '0';
            if (C >= 'A' && C <= 'F') return C - 'A' + 10;
            if (C >= 'a' && C <= 'f') return C - 'a' + 10;
            Fail("'" + std::string(H) + "' is not a colour");
            return 0;
          };
          double V = (Digit(H[I]) * 16 + Digit(H[I + 1])) / 255.0;
          (I == 0 ? S.A : I == 2 ? S.B : I == 4 ? S.C : S.D) = V;
        }
        if (H.size() == 6) S.D = 1;
        break;
      }
      case TOp::Width: S.A = Number(W[1], 0, 1000); break;
      case TOp::Cap: S.A = Choice(W[1], {{"butt", CAIRO_LINE_CAP_BUTT}, {"round", CAIRO_LINE_CAP_ROUND},
                                         {"square", CAIRO_LINE_CAP_SQUARE}}); break;
      case TOp::Join: S.A = Choice(W[1], {{"miter", CAIRO_LINE_JOIN_MITER}, {"round", CAIRO_LINE_JOIN_ROUND},
                                          {"bevel", CAIRO_LINE_JOIN_BEVEL}}); break;
      // Coordinates may be negative but a circle's third value, its radius, may not. Steps without
      // arguments pass through with their zeros.
      default:
        for (std::size_t I = 0; I < F->Arguments; ++I)
          *LValues[I] = Number(W[I + 1], F->Op == TOp::Circle && I == 2 ? 0 : -MaxCoordinate, MaxCoordinate);
    }
    FSteps.push_back(S);
  }
}

// Sets each property that the steps rely on, so the result does not depend on the caller's pen,
// while the caller's transformation still applies. cairo_save does not cover the path, so it is
// cleared at both ends and a path the caller had begun is lost.
void TDrawing::Draw(cairo_t* ACr) const {
  cairo_save(ACr);
  cairo_new_path(ACr);
  cairo_set_source_rgb(ACr, 0, 0, 0);
  cairo_set_operator(ACr, CAIRO_OPERATOR_OVER);
  cairo_set_fill_rule(ACr, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(ACr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_width(ACr, 2);
  cairo_set_line_cap(ACr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(ACr, CAIRO_LINE_JOIN_MITER);
  for (const TStep& S : FSteps) switch (S.Op) {
      case TOp::Color: cairo_set_source_rgba(ACr, S.A, S.B, S.C, S.D); break;
      case TOp::Width: cairo_set_line_width(ACr, S.A); break;
      case TOp::Cap: cairo_set_line_cap(ACr, cairo_line_cap_t(S.A)); break;
      case TOp::Join: cairo_set_line_join(ACr, cairo_line_join_t(S.A)); break;
      case TOp::Move: cairo_move_to(ACr, S.A, S.B); break;
      case TOp::Line: cairo_line_to(ACr, S.A, S.B); break;
      case TOp::Circle:
        // Without a new sub-path, cairo_arc would draw a line from the current point to the start
        // of the circle.
        cairo_new_sub_path(ACr);
        cairo_arc(ACr, S.A, S.B, S.C, 0, 2 * M_PI);
        break;
      case TOp::Close: cairo_close_path(ACr); break;
      // Stroking and filling both use up the path, so a shape that needs both has to be written
      // twice.
      case TOp::Stroke: cairo_stroke(ACr); break;
      case TOp::Fill: cairo_fill(ACr); break;
    }
  cairo_new_path(ACr);
  cairo_restore(ACr);
}
