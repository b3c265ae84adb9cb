#pragma once
#include <vector>

#include "platform/core/Types.h"

// Names the standard gesture a finished stroke makes: the straight strokes
// in eight directions. Thresholds are fields so tests can reason about them.
struct TStrokeRecognizer {
  int MinLength = 40;           // pixels from start to end
  double MaxDeviation = 0.25;   // farthest point off the line, as part of the length
  int Recognize(const std::vector<TPoint>& APoints) const;
};

int RecognizeStroke(const std::vector<TPoint>& APoints);
