#pragma once
#include <cairo.h>

#include "platform/core/Color.h"

// Sets a resolved colour as the source.
inline void CairoSetColor(cairo_t* ACr, TColor APlain) {
  cairo_set_source_rgb(ACr, GetRValue(APlain) / 255.0, GetGValue(APlain) / 255.0, GetBValue(APlain) / 255.0);
}
