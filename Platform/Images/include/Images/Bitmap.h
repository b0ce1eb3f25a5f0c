#pragma once

// Pictures as bytes: decoding the common picture formats (PNG, JPEG, GIF, BMP and the other
// formats stb reads) into RGBA pixels, and writing pixels as PNG or JPEG. The one image module of the
// system; pictures too large to decode safely are refused before their pixels are read. Pure
// functions, any thread but the main one for a picture from outside: decoding one takes up to a
// second.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vexo::images {

// Pixels, four bytes each (red, green, blue, alpha), row after row from the top.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The most pixels of a bitmap the system makes itself (about 16k by 16k).
inline constexpr std::int64_t maxPixels = 16384LL * 16384LL;

// The most pixels a picture is decoded with: as many as a view shows (4096 by 4096). Its size is
// read from its header first, and a larger one is refused before a pixel is decoded.
inline constexpr std::int64_t decodeMaxPixels = 4096LL * 4096LL;

// Whether the bytes begin with the PNG signature's first four bytes (0x89 'P' 'N' 'G').
bool startsLikePNG(std::span<const std::uint8_t> bytes);

// Nothing when the bytes are no picture stb reads, or one larger than decodeMaxPixels.
std::optional<Bitmap> decode(std::span<const std::uint8_t> bytes);

// The pixels as a PNG file; nothing for an empty or inconsistent bitmap.
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

// The pixels as a baseline JPEG file of the quality (1 to 100), alpha left out; nothing for an
// empty or inconsistent bitmap.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const Bitmap& bitmap, int quality);

}  // namespace vexo::images
