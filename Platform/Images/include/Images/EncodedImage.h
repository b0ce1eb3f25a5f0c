#pragma once

// A picture file held in memory, ready to show: its bytes, their media type and the picture's size
// in pixels. Made once and shared, never changed; what the view layer draws. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::images {

struct EncodedImage {
    std::string type;  // the media type of `bytes`, such as "image/png" or "image/jpeg"
    std::vector<std::uint8_t> bytes;
    int width = 0;   // in pixels
    int height = 0;  // in pixels
};

}  // namespace vexo::images
