// Pictures through stb: PNG round trips, JPEG close to the pixels, other formats to pixels, and
// what is refused.

#include "Images/Bitmap.h"

#include <gtest/gtest.h>

namespace vexo::images {
namespace {

Bitmap checkerboard(int width, int height) {
    Bitmap bitmap{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t value = (x + y) % 2 ? 255 : 0;
            bitmap.rgba.insert(bitmap.rgba.end(), {value, static_cast<std::uint8_t>(x * 10), 7, 255});
        }
    return bitmap;
}

TEST(ImageBitmap, WritesPNGThatReadsBackPixelForPixel) {
    Bitmap original = checkerboard(5, 3);
    std::optional<std::vector<std::uint8_t>> png = encodePNG(original);
    ASSERT_TRUE(png);
    EXPECT_TRUE(startsLikePNG(*png));
    std::optional<Bitmap> back = decode(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->rgba, original.rgba);
}

TEST(ImageBitmap, WritesJPEGThatReadsBackCloseToThePixels) {
    // Two flat halves, orange and blue, half transparent: JPEG keeps the colours near and drops alpha.
    Bitmap original{16, 8, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            original.rgba.insert(original.rgba.end(), x < 8 ? std::initializer_list<std::uint8_t>{240, 140, 20, 128}
                                                            : std::initializer_list<std::uint8_t>{20, 60, 230, 128});
    std::optional<std::vector<std::uint8_t>> jpeg = encodeJPEG(original, 90);
    ASSERT_TRUE(jpeg);
    ASSERT_GE(jpeg->size(), 2u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    std::optional<Bitmap> back = decode(*jpeg);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 16);
    ASSERT_EQ(back->height, 8);
    for (int x : {2, 13}) {
        const std::size_t at = static_cast<std::size_t>(4 * (4 * 16 + x));
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(back->rgba[at + channel], original.rgba[at + channel], 12) << x << " " << channel;
        EXPECT_EQ(back->rgba[at + 3], 255);
    }
    EXPECT_FALSE(encodeJPEG(Bitmap{2, 2, {1, 2, 3}}, 90));
}

TEST(ImageBitmap, DecodesOtherFormatsAndRefusesWhatIsNoPicture) {
    // A 2 by 1 pixel 24-bit BMP: blue then red (stored B, G, R; rows padded to four bytes).
    const std::vector<std::uint8_t> bmp = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                // file header
        40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,               // size, width, height, planes, bits
        0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        255, 0, 0, 0, 0, 255, 0, 0};                                    // blue, red, padding
    std::optional<Bitmap> decoded = decode(bmp);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));

    EXPECT_FALSE(decode(std::vector<std::uint8_t>{'n', 'o', 't'}));
    EXPECT_FALSE(decode({}));
    EXPECT_FALSE(startsLikePNG(std::vector<std::uint8_t>{0x89, 0x50}));
    EXPECT_FALSE(encodePNG(Bitmap{2, 2, {1, 2, 3}}));
}

TEST(ImageBitmap, RefusesAPictureTooLargeFromItsHeader) {
    Bitmap tiny = checkerboard(1, 1);
    std::vector<std::uint8_t> png = *encodePNG(tiny);
    // Claim 40000 by 40000 in the IHDR chunk (width at offset 16, height at 20, big-endian).
    for (int offset : {16, 20}) {
        png[offset] = 0;
        png[offset + 1] = 0;
        png[offset + 2] = 0x9C;
        png[offset + 3] = 0x40;
    }
    EXPECT_FALSE(decode(png));
}

}  // namespace
}  // namespace vexo::images
