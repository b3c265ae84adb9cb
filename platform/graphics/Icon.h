#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphics.h"

// The largest PNG-stored image of an icon file, or nullptr when it has none.
std::unique_ptr<TPngImage> LargestIconImage(std::string_view AIco);

// Every full-colour image of an icon file (32-bit bitmaps and PNGs), smallest
// first; images it cannot read are left out.
std::vector<std::unique_ptr<TGraphic>> IconImages(std::string_view AIco);
