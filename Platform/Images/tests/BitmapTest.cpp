// Pictures through stb: PNG round trips, other formats to pixels, and what is refused.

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
