#pragma once
#include <string>
#include <vector>

#include "platform/graphics/TextEngine.h"

// The texts that the screens of the given layout resources draw at once,
// each in its font: labels' captions and the captions panels show, with the
// fonts passed down from parent to child as loading passes them. A guess
// that costs nothing when wrong (what it misses is laid out later, what it
// names needlessly is laid out early); an unreadable layout names nothing.
std::vector<TextEngine::TSample> StartTexts(const std::vector<std::string>& AResources);
