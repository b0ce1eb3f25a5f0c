// Writing pixels as PNG with stb.

#include "Images/Bitmap.h"

#include <stb_image_write.h>

namespace vexo::images {

namespace {

// Gathers the PNG that stb writes in a vector in memory, which reaches this callback as its
// context and grows at the end with each call.
void appendPNGBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
    // stb reads the pixels through a bare pointer, so their count must match first: 2 by 2 needs
    // exactly 16 bytes.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rgba.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 4)
        return std::nullopt;
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(&appendPNGBytes, &png, bitmap.width, bitmap.height, 4, bitmap.rgba.data(),
                                bitmap.width * 4))
        return std::nullopt;
    return png;
}

}  // namespace vexo::images
