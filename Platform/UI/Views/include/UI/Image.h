#pragma once

// Pictures in views. `NativeImage` stands for the platform's image object: a picture file held in
// memory with its media type and its size in points, shared and never changed once made. `Image`
// draws one resizable: it takes the space offered to it and draws the picture, keeping its aspect
// ratio and centred, as large as fits inside (fit) or as small as covers it (fill, cropping what
// overflows).

#include "UI/Geometry.h"
#include "UI/ContentMode.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexo::ui {

struct NativeImage {
    Size size;
    std::string type;  // the media type of `data`, such as "image/png"
    std::vector<std::uint8_t> data;
};

View Image(std::shared_ptr<const NativeImage> image, ContentMode mode);

}  // namespace vexo::ui
