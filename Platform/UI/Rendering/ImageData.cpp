// Pictures as data URLs.

#include "UI/ImageData.h"

#include "Base/Base64.h"

#include <algorithm>

namespace vexo::ui {

// Turns an image into a base64 data URL, or nullopt when its bytes are empty or its type is empty
// or holds anything but lowercase letters, digits, slash, plus, dot or hyphen.
std::optional<std::string> imageDataURL(const NativeImage& image) {
    const bool plain = !image.type.empty() && std::all_of(image.type.begin(), image.type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '+' || c == '.' || c == '-';
    });
    if (!plain || image.bytes.empty()) return std::nullopt;
    return "data:" + image.type + ";base64," + base::base64Encode(image.bytes);
}

}  // namespace vexo::ui
