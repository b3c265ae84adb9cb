#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A picture kept as pen strokes and fills, so that it can be drawn crisp at
// any scale. Written as text, one step a line, in picture pixels:
//   color RRGGBB[AA]   width W   cap butt|round|square   join miter|round|bevel
//   move X Y   line X Y   circle X Y R   close   stroke   fill
// Blank lines and lines starting with '#' are skipped.
class TDrawing {
public:
  static constexpr std::size_t MaxSteps = 1000;
  static constexpr double MaxCoordinate = 32768;

  // Throws EGraphicError naming the line for text that is not a drawing.
  explicit TDrawing(std::string_view AText);
  // Draws in the context's current user space, as at 1 pixel a unit.
  void Draw(cairo_t* ACr) const;

private:
  enum class TOp : std::uint8_t { Color, Width, Cap, Join, Move, Line, Circle, Close, Stroke, Fill };
  struct TStep {
    TOp Op;
    double A = 0, B = 0, C = 0, D = 0;
  };
  std::vector<TStep> FSteps;
};
