#pragma once

// Pictures from outside (a transcript's images, attached files) made ready to show: decoded only
// when they are no larger than a display limit, turned upright by their EXIF orientation, and for
// thumbnails scaled down to a longest side. Never a decode above the limit, so a hostile header
// cannot ask for a giant allocation. Pure functions, any thread.

#include "Images/Bitmap.h"
#include "Images/EncodedImage.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vexo::images {

// The most pixels a picture from outside may have to be decoded for showing.
inline constexpr std::int64_t displayMaxPixels = decodeMaxPixels;

// The picture upright; nothing for bytes that are no picture or one above `limit` pixels.
std::optional<Bitmap> decodeUpright(std::span<const std::uint8_t> bytes, std::int64_t limit = displayMaxPixels);

// The picture upright and scaled down (never up) so that its longer side is at most `maxSide`.
std::optional<Bitmap> thumbnail(std::span<const std::uint8_t> bytes, int maxSide,
                                std::int64_t limit = displayMaxPixels);

// The bitmap turned as the EXIF orientation (1 to 8) says; orientations 5 to 8 swap its sides.
Bitmap upright(const Bitmap& bitmap, int orientation);

// The bitmap as few bytes as shows it well: JPEG when every pixel is opaque, else PNG (which keeps
// transparency); nothing for an empty or inconsistent bitmap.
std::optional<EncodedImage> encodeForDisplay(const Bitmap& bitmap);

}  // namespace vexo::images
