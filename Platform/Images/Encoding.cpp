// Writing pixels as PNG and JPEG with stb.

#include "Images/Bitmap.h"

#include <stb_image_write.h>

#include <algorithm>

namespace vexo::images {

namespace {

// Encodes an RGBA Bitmap as PNG or JPEG in memory. Both encoders check the bitmap first, then hand
// stb this callback with a byte vector as its context. The callback appends, since stb may deliver
// the output in several pieces.
void appendEncodedBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// stb receives a bare pointer and no buffer length, so the vector must hold exactly four bytes per
// pixel: a 2 by 3 bitmap needs 24. The product is formed in size_t to avoid int overflow.
bool consistentBitmap(const Bitmap& bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.rgba.size() == static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
    if (!consistentBitmap(bitmap)) return std::nullopt;
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(&appendEncodedBytes, &png, bitmap.width, bitmap.height, 4, bitmap.rgba.data(),
                                bitmap.width * 4))
        return std::nullopt;
    return png;
}

// Quality is clamped into 1 to 100, so 0 encodes as 1 and 250 as 100.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const Bitmap& bitmap, int quality) {
    if (!consistentBitmap(bitmap)) return std::nullopt;
    std::vector<std::uint8_t> jpeg;
    // Alpha is left out: JPEG has none.
    if (!stbi_write_jpg_to_func(&appendEncodedBytes, &jpeg, bitmap.width, bitmap.height, 4, bitmap.rgba.data(),
                                std::clamp(quality, 1, 100)))
        return std::nullopt;
    return jpeg;
}

}  // namespace vexo::images
