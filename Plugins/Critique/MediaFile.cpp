// Telling pictures and videos from other files by their first bytes.

#include "MediaFile.h"

#include "Images/ImageHeader.h"

#include "Base/FileParts.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vexo::critique {

namespace {

// Enough for a JPEG whose size comes after a large EXIF block.
constexpr std::size_t mediaHeadBytes = 256 * 1024;

}  // namespace

std::optional<MediaKind> mediaKind(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::optional<std::string> bytes = base::readFileHead(path, mediaHeadBytes);
    if (!bytes) return std::nullopt;
    std::vector<std::uint8_t> head(bytes->begin(), bytes->end());
    if (images::readImageHeader(head)) return MediaKind::picture;
    if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) return MediaKind::video;
    static constexpr std::uint8_t matroska[] = {0x1A, 0x45, 0xDF, 0xA3};
    if (head.size() >= 4 && std::memcmp(head.data(), matroska, 4) == 0) return MediaKind::video;
    return std::nullopt;
}

}  // namespace vexo::critique
