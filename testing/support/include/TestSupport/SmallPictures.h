#pragma once

// A tiny picture for tests of code that reads pictures: two pixels, blue then red, as a BMP file
// (a format other than PNG, which the code under test must convert).

#include <cstdint>
#include <vector>

namespace vexo::testing {

// 2×1 pixels, 24 bits (blue, green, red), one row padded to four bytes.
inline std::vector<std::uint8_t> bmpOfTwoPixels() {
    return {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
            0,   0,   0,  0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0};
}

// The same pixels as RGBA bytes, as a decoder gives them.
inline std::vector<std::uint8_t> rgbaOfTwoPixels() { return {0, 0, 255, 255, 255, 0, 0, 255}; }

}  // namespace vexo::testing
