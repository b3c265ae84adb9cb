#pragma once
#include <memory>
#include <string_view>

#include "platform/graphics/Graphics.h"

// The largest PNG-stored image of an icon file, or nullptr when it has none.
std::unique_ptr<TPngImage> LargestIconImage(std::string_view AIco);
