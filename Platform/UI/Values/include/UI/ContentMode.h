#pragma once

// How a picture takes the frame it is drawn in, keeping its aspect ratio: as large as fits inside
// (fit) or as small as covers it, cropping what overflows (fill).

#include <cstdint>

namespace vexo::ui {

enum class ContentMode : std::uint8_t { fit, fill };

}  // namespace vexo::ui
