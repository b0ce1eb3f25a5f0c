// Reading pictures from files named by others: regular files only, bounded in bytes and pixels,
// upright and scaled to the size they are drawn at.

#include "Images/PictureFile.h"

#include "Images/ImageHeader.h"
#include "Images/Thumbnail.h"

#include "Base/UniqueFd.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace vexo::images {

namespace {

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path, std::uintmax_t limit) {
    struct stat info {};
    // Checked before opening: opening a FIFO blocks until a writer comes.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > limit || info.st_size == 0) return std::nullopt;
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    // The path may have been swapped between the check and the open.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > limit) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

Bitmap scaledToFit(const Bitmap& bitmap, int maxWidth, int maxHeight) {
    if (bitmap.width <= 0 || bitmap.height <= 0 || maxWidth <= 0 || maxHeight <= 0) return bitmap;
    const double scale = std::min({1.0, double(maxWidth) / bitmap.width, double(maxHeight) / bitmap.height});
    if (scale >= 1.0) return bitmap;
    const int width = std::max(1, static_cast<int>(std::lround(bitmap.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(bitmap.height * scale)));
    Bitmap out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    if (!stbir_resize_uint8(bitmap.rgba.data(), bitmap.width, bitmap.height, 0, out.rgba.data(), width, height, 0, 4))
        return bitmap;
    return out;
}

std::optional<Bitmap> readPictureFile(const std::filesystem::path& path, int maxWidth, int maxHeight,
                                      const PictureFileLimits& limits) {
    const std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(path, limits.fileBytes);
    if (!bytes || bytes->size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width, &height, &channels))
        return std::nullopt;
    if (width <= 0 || height <= 0 || width > limits.side || height > limits.side ||
        static_cast<std::int64_t>(width) * height > limits.pixels)
        return std::nullopt;
    std::optional<Bitmap> decoded = decode(*bytes);
    if (!decoded) return std::nullopt;
    const std::optional<ImageHeader> header = readImageHeader(*bytes);
    return scaledToFit(upright(*decoded, header ? header->orientation : 1), maxWidth, maxHeight);
}

}  // namespace vexo::images
