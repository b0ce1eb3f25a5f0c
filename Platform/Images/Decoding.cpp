// Decoding pictures with stb, refusing huge ones from their header first.

#include "Images/Bitmap.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace vexo::images {

// Turns encoded picture bytes into an RGBA Bitmap, reading the size from the header before any
// pixels are unpacked. A picture over the pixel limit is thus refused before its full buffer is
// allocated.
bool startsLikePNG(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47};
    return bytes.size() >= 4 && std::memcmp(bytes.data(), signature, 4) == 0;
}

std::optional<Bitmap> decode(std::span<const std::uint8_t> bytes) {
    // stb takes the length as an int, so a larger size would be cut by the cast below.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) return std::nullopt;
    // The product is taken in 64 bits because two large int sides could overflow.
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > decodeMaxPixels) return std::nullopt;
    // The final 4 asks for RGBA output whatever the file holds; channels still reports the file's
    // own count, so it must not size the copy.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 4),
                                                     &stbi_image_free);
    if (!pixels) return std::nullopt;
    Bitmap bitmap{width, height, {}};
    bitmap.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
    return bitmap;
}

}  // namespace vexo::images
