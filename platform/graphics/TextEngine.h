#pragma once
#include <cairo.h>

#include <string>

#include "platform/core/Color.h"
#include "platform/core/Types.h"
#include "platform/graphics/Font.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

// The one place text is measured and drawn, so labels measure with the
// engine that paints them.
namespace TextEngine {
// Loads the application's font aliases and font folders once.
void EnsureFonts();
// Size of one line of text (no wrapping); height is the font's line height.
TSize MeasureText(const TFont& AFont, const std::string& AText);
void DrawText(cairo_t* ACr, int X, int Y, const TFont& AFont, TColor APlain, const std::string& AText);
// The family fontconfig actually chose for a font name (for tests).
std::string ResolvedFamily(const std::string& AName);
// The weight of that face, 100..1000 (400 regular, 300 light, 700 bold).
int ResolvedWeight(const std::string& AName);
// For code that lays out text itself (wrapping, hit-testing): the shared
// context over the application's fonts, and a font's description, owned by
// the engine and valid for the whole run.
PangoContext* Context();
const PangoFontDescription* FontDescription(const TFont& AFont);
// Work done so far (benchmarks): measure and draw lookups, one-line
// layouts made, font variants described.
struct TStats {
  long Lookups = 0, Layouts = 0, FontVariants = 0;
};
TStats Stats();
}  // namespace TextEngine
