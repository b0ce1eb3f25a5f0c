// Decoding pictures from outside under a pixel limit, turning them upright and scaling them down.

#include "Images/Thumbnail.h"

#include "Images/ImageHeader.h"
#include "Images/PictureFile.h"

#include <algorithm>

namespace vexo::images {

// Makes picture bytes ready to show: the size is held against a pixel limit, the pixels are
// decoded, turned by the header's orientation, shrunk for thumbnails, and encoded in a format
// chosen by their alpha. Bitmaps pass between the steps by value, so calls share no state. Turning
// walks over the target and looks up the stored pixel for each place, which writes every target
// pixel once.
Bitmap upright(const Bitmap& bitmap, int orientation) {
    if (orientation < 2 || orientation > 8) return bitmap;
    const int w = bitmap.width;
    const int h = bitmap.height;
    const bool swaps = orientation >= 5;
    Bitmap turned{swaps ? h : w, swaps ? w : h, {}};
    turned.rgba.resize(bitmap.rgba.size());
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
            // `sx` and `sy` name the stored pixel shown at `x`, `y`. For 3 by 2 pixels and
            // orientation 6, target (0, 0) takes stored (0, 1) and target (1, 0) takes stored (0,
            // 0).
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
            // Rows are `w` pixels long in the source but `turned.width` in the target, and these
            // differ once the sides swap.
            const auto from = (static_cast<std::size_t>(sy) * w + sx) * 4;
            const auto to = (static_cast<std::size_t>(y) * turned.width + x) * 4;
            std::copy_n(bitmap.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        turned.rgba.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return turned;
}

std::optional<Bitmap> decodeUpright(std::span<const std::uint8_t> bytes, std::int64_t limit) {
    // The header first: nothing is allocated for a picture above the limit.
    const std::optional<PixelSize> size = measurePicture(bytes);
    if (!size || static_cast<std::int64_t>(size->width) * size->height > limit) return std::nullopt;
    std::optional<Bitmap> decoded = decode(bytes);
    if (!decoded) return std::nullopt;
    const std::optional<ImageHeader> header = readImageHeader(bytes);
    return upright(*decoded, header ? header->orientation : 1);
}

std::optional<Bitmap> thumbnail(std::span<const std::uint8_t> bytes, int maxSide, std::int64_t limit) {
    std::optional<Bitmap> picture = decodeUpright(bytes, limit);
    // `scaledToFit` returns the bitmap unscaled for a maximum of 0 or less, so that case must end
    // here.
    if (!picture || maxSide <= 0) return std::nullopt;
    return scaledToFit(*picture, maxSide, maxSide);
}

namespace {

constexpr int displayQuality = 90;

bool consistent(const Bitmap& bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.rgba.size() == static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4;
}

}  // namespace

std::optional<EncodedImage> encodeForDisplay(const Bitmap& bitmap) {
    if (!consistent(bitmap)) return std::nullopt;
    bool opaque = true;
    // Alpha sits at bytes 3, 7, 11 and so on; the loop ends at the first value below 255.
    for (std::size_t at = 3; at < bitmap.rgba.size() && opaque; at += 4) opaque = bitmap.rgba[at] == 255;
    // JPEG would lose the alpha, so a single pixel at 254 is enough to choose PNG.
    std::optional<std::vector<std::uint8_t>> bytes = opaque ? encodeJPEG(bitmap, displayQuality) : encodePNG(bitmap);
    if (!bytes) return std::nullopt;
    return EncodedImage{opaque ? "image/jpeg" : "image/png", std::move(*bytes), bitmap.width, bitmap.height};
}

}  // namespace vexo::images
