#pragma once

// A picture as a data URL for a page ("data:image/png;base64,..."): none for an empty picture or
// one whose media type is not a plain word, which could break out of the CSS or HTML around it.

#include "UI/Image.h"

#include <optional>
#include <string>

namespace vexo::ui {

std::optional<std::string> imageDataURL(const NativeImage& image);

}  // namespace vexo::ui
