#pragma once

// Small upright copies of pictures for lists and grids: decoded, turned by their EXIF orientation
// (stb ignores it) and scaled down so the longer side fits a pixel size; and the bytes to show one
// by. Pure functions, any thread.

#include "Images/Bitmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo::images {

// The pixels as a person should see them: `orientation` is the EXIF value (1 to 8; others leave
// the pixels as they are). Orientations 5 to 8 swap width and height.
Bitmap upright(const Bitmap& bitmap, int orientation);

// The picture upright, its longer side at most `maxPixelSize` pixels (never enlarged); nothing
// when the bytes are no picture `decode` reads, or `maxPixelSize` is below 1.
std::optional<Bitmap> thumbnail(std::span<const std::uint8_t> bytes, int maxPixelSize);

// A picture file in memory with its media type.
struct EncodedImage {
    std::string type;  // "image/jpeg" or "image/png"
    std::vector<std::uint8_t> bytes;
};

// The bitmap as few bytes as shows it well: JPEG when every pixel is opaque, else PNG (which keeps
// transparency); nothing for an empty or inconsistent bitmap.
std::optional<EncodedImage> encodeForDisplay(const Bitmap& bitmap);

}  // namespace vexo::images
