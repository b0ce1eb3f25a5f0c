// Reading pictures from files named by others: regular files only, bounded in bytes and pixels,
// upright and scaled to the size they are drawn at.

#include "Images/PictureFile.h"

#include "Images/ImageHeader.h"
#include "Images/Thumbnail.h"

#include "Base/ForeignFile.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace vexo::images {

// Takes a picture from raw bytes to an upright bitmap that fits a drawn size, with the cheap
// checks first: byte count, size from the header, limits, and only then decoding, turning and
// scaling. The path and byte entry points end in the same helper, and a path only adds the bounded
// file read before it. Results travel by value, so calls share no state.
Bitmap scaledToFit(const Bitmap& bitmap, int maxWidth, int maxHeight) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || maxWidth <= 0 || maxHeight <= 0) return bitmap;
    // The tighter side decides and 1.0 rules out enlarging: 1000 by 250 into 216 by 216 gives
    // min(1, 0.216, 0.864), so 216 by 54.
    const double scale = std::min({1.0, double(maxWidth) / bitmap.width, double(maxHeight) / bitmap.height});
    if (scale >= 1.0) return bitmap;
    // A very thin side could round to 0: 1 by 900 at scale 0.24 gives 0.24, which is raised to 1.
    const int width = std::max(1, static_cast<int>(std::lround(bitmap.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(bitmap.height * scale)));
    Bitmap out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    if (!stbir_resize_uint8(bitmap.rgba.data(), bitmap.width, bitmap.height, 0, out.rgba.data(), width, height, 0, 4))
        return bitmap;
    return out;
}

std::optional<PixelSize> measurePicture(std::span<const std::uint8_t> bytes) {
    // stb takes the length as an int, so a longer input could not be passed on whole.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels))
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    return PixelSize{width, height};
}

bool withinLimits(PixelSize size, const PictureFileLimits& limits) {
    // The product is taken in 64 bits. Under the default limits 16384 by 1024 just passes at
    // 16,777,216 pixels, and 16384 by 1025 does not.
    return size.width <= limits.side && size.height <= limits.side &&
           static_cast<std::int64_t>(size.width) * size.height <= limits.pixels;
}

namespace {

PictureReading readBytes(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight,
                         const PictureFileLimits& limits) {
    if (bytes.empty() || bytes.size() > limits.fileBytes) return {};
    const std::optional<PixelSize> size = measurePicture(bytes);
    if (!size) return {};
    // Only this exit fills `refused`; the other failures leave both fields empty.
    if (!withinLimits(*size, limits)) return {std::nullopt, size};
    std::optional<Bitmap> decoded = decode(bytes);
    if (!decoded) return {};
    const std::optional<ImageHeader> header = readImageHeader(bytes);
    // Turning comes before scaling so that the maximum width applies to the picture as shown: 40
    // by 20 with orientation 6 is fitted as 20 by 40.
    return {scaledToFit(upright(*decoded, header ? header->orientation : 1), maxWidth, maxHeight), std::nullopt};
}

}  // namespace

PictureReading readPictureFileTelling(const std::filesystem::path& path, int maxWidth, int maxHeight,
                                      const PictureFileLimits& limits) {
    // Capped at INT_MAX because `measurePicture` turns down anything longer.
    const std::size_t byteLimit =
        static_cast<std::size_t>(std::min<std::uintmax_t>(limits.fileBytes, static_cast<std::uintmax_t>(INT_MAX)));
    const std::optional<base::ForeignFile> file = base::readForeignFile(path, byteLimit);
    if (!file) return {};
    return readBytes(file->bytes, maxWidth, maxHeight, limits);
}

std::optional<Bitmap> readPictureFile(const std::filesystem::path& path, int maxWidth, int maxHeight,
                                      const PictureFileLimits& limits) {
    return readPictureFileTelling(path, maxWidth, maxHeight, limits).bitmap;
}

std::optional<Bitmap> readPictureBytes(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight,
                                       const PictureFileLimits& limits) {
    return readBytes(bytes, maxWidth, maxHeight, limits).bitmap;
}

}  // namespace vexo::images
