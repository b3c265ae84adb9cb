#pragma once
#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Types.h"
#include "platform/graphics/Font.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

// The one place text is measured and drawn, so labels measure with the
// engine that paints them.
namespace TextEngine {
// A text in its font, as a screen will measure and draw it.
struct TSample {
  std::string FontName;
  int PixelSize = 0;
  TFontStyles Style = 0;
  std::string Text;
};
// Loads the application's font aliases and font folders once; after
// PrepareAhead, waits for that work instead and throws what it failed with.
void EnsureFonts();
// Starts the whole font setup on a thread of its own, beside the caller's
// connecting and layout loading: the configuration and its cache, the font
// map, then the fonts and one-line layouts of the samples that ASamples names
// there (the first frame's texts). Only the first use of the engine waits
// for it, so the engine stays the caller's thread's. Where no thread can be
// started, nothing is done ahead.
void PrepareAhead(std::function<std::vector<TSample>()> ASamples);
// Waits for work started by PrepareAhead and drops it, its failure too: for
// a process that ends before it drew any text.
void AbandonPreparation();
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
