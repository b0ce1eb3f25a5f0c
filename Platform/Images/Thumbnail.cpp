// Thumbnails: decode, scale down with stb_image_resize, then turn upright.

#include "Images/Thumbnail.h"

#include "Images/ImageHeader.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

namespace vexo::images {

namespace {

constexpr int displayQuality = 90;

bool consistent(const Bitmap& bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.rgba.size() == static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4;
}

}  // namespace

Bitmap upright(const Bitmap& bitmap, int orientation) {
    if (orientation < 2 || orientation > 8 || !consistent(bitmap)) return bitmap;
    const int w = bitmap.width, h = bitmap.height;
    const bool swapped = orientation >= 5;
    Bitmap out{swapped ? h : w, swapped ? w : h, std::vector<std::uint8_t>(bitmap.rgba.size())};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Where the shown pixel (x, y) is stored.
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            const std::size_t from = (static_cast<std::size_t>(sy) * w + sx) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * out.width + x) * 4;
            std::copy_n(bitmap.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        out.rgba.begin() + static_cast<std::ptrdiff_t>(to));
        }
    return out;
}

std::optional<Bitmap> thumbnail(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    if (maxPixelSize < 1) return std::nullopt;
    std::optional<Bitmap> full = decode(bytes);
    if (!full) return std::nullopt;
    std::optional<ImageHeader> header = readImageHeader(bytes);
    const int orientation = header ? header->orientation : 1;
    const int longer = std::max(full->width, full->height);
    if (longer <= maxPixelSize) return upright(*full, orientation);
    const double scale = static_cast<double>(maxPixelSize) / longer;
    const int width = std::clamp(static_cast<int>(std::lround(full->width * scale)), 1, maxPixelSize);
    const int height = std::clamp(static_cast<int>(std::lround(full->height * scale)), 1, maxPixelSize);
    Bitmap small{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    // Colours are averaged in linear light, and weighted by alpha so clear pixels lend no colour.
    if (!stbir_resize_uint8_srgb(full->rgba.data(), full->width, full->height, 0, small.rgba.data(), width, height, 0,
                                 4, 3, 0))
        return std::nullopt;
    return upright(small, orientation);
}

std::optional<EncodedImage> encodeForDisplay(const Bitmap& bitmap) {
    if (!consistent(bitmap)) return std::nullopt;
    bool opaque = true;
    for (std::size_t at = 3; at < bitmap.rgba.size() && opaque; at += 4) opaque = bitmap.rgba[at] == 255;
    std::optional<std::vector<std::uint8_t>> bytes = opaque ? encodeJPEG(bitmap, displayQuality) : encodePNG(bitmap);
    if (!bytes) return std::nullopt;
    return EncodedImage{opaque ? "image/jpeg" : "image/png", std::move(*bytes)};
}

}  // namespace vexo::images
