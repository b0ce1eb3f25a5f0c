#pragma once

// The size and orientation of a picture read from its header alone (PNG, JPEG, GIF, WebP, BMP and
// TIFF), without decoding a pixel: what a transcript's pictures and pasted images are measured
// with. Every read is bounded by the bytes given, so any input is safe. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <span>

namespace vexo::images {

struct ImageHeader {
    int width = 0;   // in pixels, as stored
    int height = 0;  // in pixels, as stored
    // The EXIF orientation (1 to 8: 1 is upright, 5 to 8 turn the picture by a quarter); 1 when
    // the picture carries none.
    int orientation = 1;

    // The size as displayed: orientations of 5 and above swap width and height.
    int displayWidth() const { return orientation >= 5 ? height : width; }
    int displayHeight() const { return orientation >= 5 ? width : height; }

    friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

// Nothing when the bytes are no picture of a known format or its header is cut short.
std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> bytes);

}  // namespace vexo::images
