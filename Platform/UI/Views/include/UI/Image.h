#pragma once

// Pictures in views. `NativeImage` stands for the platform's image object: a picture file held in
// memory with its media type and its size in pixels, shared and never changed once made (the image
// module's encoded picture, so its caches hand pictures to views as they are). `Image` draws one
// resizable: it takes the space offered to it and draws the picture, keeping its aspect ratio and
// centred, as large as fits inside (fit) or as small as covers it (fill, cropping what overflows),
// clipped to its frame. Where only a width is offered, its height follows the aspect ratio; its own
// size, in points, is its size in pixels.

#include "UI/ContentMode.h"
#include "UI/View.h"

#include "Images/EncodedImage.h"

#include <memory>

namespace vexo::ui {

using NativeImage = images::EncodedImage;

View Image(std::shared_ptr<const NativeImage> image, ContentMode mode);
// The picture placed at `alignment` of its frame: with `fill` and `Alignment::top()` its top edge
// lies on the frame's and what overflows is cut at the bottom.
View Image(std::shared_ptr<const NativeImage> image, ContentMode mode, Alignment alignment);

}  // namespace vexo::ui
