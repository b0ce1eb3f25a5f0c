// Pictures from outside made ready to show: turned upright by their orientation, scaled down to a
// longest side, and refused above the pixel limit.

#include "Images/Thumbnail.h"

#include <gtest/gtest.h>

namespace vexo::images {
namespace {

// A bitmap whose every pixel's red value is its index, so turns can be read off.
Bitmap numbered(int width, int height) {
    Bitmap bitmap{width, height, {}};
    for (int i = 0; i < width * height; ++i) bitmap.rgba.insert(bitmap.rgba.end(), {static_cast<std::uint8_t>(i), 0, 0, 255});
    return bitmap;
}

std::vector<int> reds(const Bitmap& bitmap) {
    std::vector<int> values;
    for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4) values.push_back(bitmap.rgba[i]);
    return values;
}

TEST(Thumbnail, TurnsUprightForEveryOrientation) {
    // 0 1 2
    // 3 4 5
    const Bitmap stored = numbered(3, 2);
    struct Case {
        int orientation;
        int width;
        std::vector<int> pixels;
    };
    const Case cases[] = {
        {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}},
        {4, 3, {3, 4, 5, 0, 1, 2}}, {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}},
        {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Bitmap turned = upright(stored, c.orientation);
        EXPECT_EQ(turned.width, c.width);
        EXPECT_EQ(turned.height, 6 / c.width);
        EXPECT_EQ(reds(turned), c.pixels);
    }
}

TEST(Thumbnail, ScalesDownToTheLongerSideOnly) {
    const std::vector<std::uint8_t> wide = *encodePNG(numbered(400, 100));
    std::optional<Bitmap> small = thumbnail(wide, 192);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 192);
    EXPECT_EQ(small->height, 48);
    EXPECT_EQ(small->rgba.size(), 192u * 48 * 4);

    const std::vector<std::uint8_t> tiny = *encodePNG(numbered(20, 10));
    EXPECT_EQ(thumbnail(tiny, 192)->width, 20);
    EXPECT_FALSE(thumbnail(std::vector<std::uint8_t>{1, 2, 3}, 192));
}

TEST(Thumbnail, RefusesPicturesAboveTheLimitBeforeDecoding) {
    const std::vector<std::uint8_t> square = *encodePNG(numbered(100, 100));
    EXPECT_TRUE(decodeUpright(square, 10'000));
    EXPECT_FALSE(decodeUpright(square, 9'999));
    EXPECT_FALSE(thumbnail(square, 50, 9'999));

    // A header that claims 40000 by 40000 pixels is refused without decoding anything.
    std::vector<std::uint8_t> huge = square;
    for (std::size_t at : {16u, 20u}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 0x9C;
        huge[at + 3] = 0x40;
    }
    EXPECT_FALSE(decodeUpright(huge));
}

}  // namespace
}  // namespace vexo::images
