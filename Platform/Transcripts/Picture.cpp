// Pictures of prompts: kept bytes measured from their header, and pictures from base64 data URLs.

#include "Transcripts/Entry.h"

#include "Images/ImageHeader.h"

#include "Base/Base64.h"

namespace vexo::transcripts {

// Builds a picture from raw bytes or from a base64 data URL and compares pictures by size and
// content. The bytes are held behind a shared pointer to constant data, and they are kept even
// when no image header can be read, in which case the dimensions are not set.
Picture::Picture(std::optional<std::vector<std::uint8_t>> bytes) {
    if (!bytes) return;
    if (std::optional<images::ImageHeader> header = images::readImageHeader(*bytes)) {
        width = header->displayWidth();
        height = header->displayHeight();
    }
    data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

std::optional<Picture> Picture::fromDataURL(std::string_view url) {
    if (!url.starts_with("data:")) return std::nullopt;
    std::size_t comma = url.find(',');
    // The marker must stand right before the first comma, as in "data:image/png;base64,".
    if (comma == std::string_view::npos || !url.substr(0, comma).ends_with(";base64")) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes = base::base64Decode(url.substr(comma + 1));
    if (!bytes) return std::nullopt;
    return Picture(std::move(bytes));
}

bool operator==(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    // The same buffer, or none on both sides, is equal without comparing bytes.
    if (a.data == b.data) return true;
    if (!a.data || !b.data) return false;
    return *a.data == *b.data;
}

}  // namespace vexo::transcripts
