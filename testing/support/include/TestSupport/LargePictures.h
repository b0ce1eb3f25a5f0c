#pragma once

// A large picture for tests of code that must refuse or bound it: a valid PNG of any size, made
// without a bitmap in memory (one bit per pixel, all black, its deflate stream in stored blocks),
// so an 8192×8192 picture costs 8 MB of file and no time to make; a BMP of any size (one byte per
// pixel), for code that converts pictures other than PNG; and a BMP's header alone, which tells a
// size as any picture's does but holds no pixel to decode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::testing {

namespace largepictures {

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void putLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

inline void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

}  // namespace largepictures

inline std::vector<std::uint8_t> blackPNG(std::uint32_t width, std::uint32_t height) {
    using namespace largepictures;
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, greyscale, deflate, no filter, no interlace
    chunk(png, "IHDR", header);

    const std::size_t row = 1 + (width + 7) / 8;  // the filter byte, then the bits
    const std::size_t raw = row * height;          // all zero
    std::vector<std::uint8_t> stream{0x78, 0x01};
    std::uint32_t adlerB = 0;  // adler-32 of zeros: A stays 1, B grows by 1 a byte
    for (std::size_t left = raw; left > 0;) {
        const std::size_t block = left < 65535 ? left : 65535;
        left -= block;
        stream.push_back(left == 0 ? 1 : 0);
        stream.push_back(static_cast<std::uint8_t>(block));
        stream.push_back(static_cast<std::uint8_t>(block >> 8));
        stream.push_back(static_cast<std::uint8_t>(~block));
        stream.push_back(static_cast<std::uint8_t>(~block >> 8));
        stream.insert(stream.end(), block, 0);
        adlerB = static_cast<std::uint32_t>((adlerB + block) % 65521);
    }
    put32(stream, (adlerB << 16) | 1);
    chunk(png, "IDAT", stream);
    chunk(png, "IEND", {});
    return png;
}

// The file and info headers and the grey palette of a BMP of 8 bits per pixel, of the size.
inline std::vector<std::uint8_t> bmpHeader(std::uint32_t width, std::uint32_t height) {
    using namespace largepictures;
    const std::uint32_t row = (width + 3) / 4 * 4;
    const std::uint32_t pixelsAt = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> bmp{'B', 'M'};
    putLE(bmp, pixelsAt + row * height, 4);
    putLE(bmp, 0, 4);
    putLE(bmp, pixelsAt, 4);
    putLE(bmp, 40, 4);
    putLE(bmp, width, 4);
    putLE(bmp, height, 4);
    putLE(bmp, 1, 2);   // planes
    putLE(bmp, 8, 2);   // bits per pixel
    putLE(bmp, 0, 4);   // not compressed
    putLE(bmp, row * height, 4);
    putLE(bmp, 2835, 4);  // 72 dots per inch
    putLE(bmp, 2835, 4);
    putLE(bmp, 256, 4);  // colours in the palette
    putLE(bmp, 0, 4);
    for (std::uint32_t grey = 0; grey < 256; ++grey) {
        const auto level = static_cast<std::uint8_t>(grey);
        bmp.insert(bmp.end(), {level, level, level, 0});
    }
    return bmp;
}

// A BMP of the size, every pixel black.
inline std::vector<std::uint8_t> blackBMP(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bmp = bmpHeader(width, height);
    bmp.resize(bmp.size() + static_cast<std::size_t>((width + 3) / 4 * 4) * height, 0);
    return bmp;
}

}  // namespace vexo::testing
