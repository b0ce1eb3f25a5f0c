// Thumbnails: every EXIF orientation turned upright, a portrait photo stored sideways, scaling
// down to the longer side and never up, and the bytes a thumbnail is shown by.

#include "Images/ImageHeader.h"
#include "Images/Thumbnail.h"

#include <gtest/gtest.h>

namespace vexo::images {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels numbered 1, 2, ... in their red channel, row after row.
Bitmap numberedPicture(int width, int height) {
    Bitmap bitmap{width, height, {}};
    // Numbers wrap past 255, so the 256th pixel holds 0. Larger pictures can still be compared
    // with one built the same way.
    for (int i = 0; i < width * height; ++i)
        bitmap.rgba.insert(bitmap.rgba.end(), {static_cast<std::uint8_t>(i + 1), 0, 0, 255});
    return bitmap;
}

std::vector<int> numbers(const Bitmap& bitmap) {
    std::vector<int> out;
    for (std::size_t at = 0; at < bitmap.rgba.size(); at += 4) out.push_back(bitmap.rgba[at]);
    return out;
}

// A JPEG with an APP1 "Exif" segment (little-endian TIFF, one orientation entry) after its start.
Bytes withOrientation(Bytes jpeg, std::uint8_t orientation) {
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
    // The length byte counts itself and its partner (2), the "Exif" mark with its two zeros (6)
    // and the 26 TIFF bytes, 34 in all, but not the two marker bytes before it.
    Bytes segment = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(2 + 6 + tiff.size()), 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // Offset 2 lies just after the JPEG's two-byte start marker, which must stay in front.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

TEST(ImageThumbnail, TurnsEachOrientationUpright) {
    // Stored 3 by 2:  1 2 3 / 4 5 6.
    struct Case {
        int orientation;
        int width;
        std::vector<int> shown;
    };
    // Orientation 9 is out of range and must leave the picture as stored, like 1. For 8, the first
    // row reads stored (2, 0) and then (2, 1), which gives 3 6.
    for (const Case& c : {Case{1, 3, {1, 2, 3, 4, 5, 6}}, Case{2, 3, {3, 2, 1, 6, 5, 4}}, Case{3, 3, {6, 5, 4, 3, 2, 1}},
                          Case{4, 3, {4, 5, 6, 1, 2, 3}}, Case{5, 2, {1, 4, 2, 5, 3, 6}}, Case{6, 2, {4, 1, 5, 2, 6, 3}},
                          Case{7, 2, {6, 3, 5, 2, 4, 1}}, Case{8, 2, {3, 6, 2, 5, 1, 4}}, Case{9, 3, {1, 2, 3, 4, 5, 6}}}) {
        SCOPED_TRACE(c.orientation);
        Bitmap shown = upright(numberedPicture(3, 2), c.orientation);
        EXPECT_EQ(shown.width, c.width);
        // Six pixels are kept in every case, so a width of 2 means a height of 3.
        EXPECT_EQ(shown.height, 6 / c.width);
        EXPECT_EQ(numbers(shown), c.shown);
    }
}

TEST(ImageThumbnail, APortraitPhotoStoredSidewaysComesOutUpright) {
    // Stored landscape, 40 by 20: red above, blue below. Orientation 6 turns it a quarter
    // clockwise, so it shows 20 by 40 with the red on the right.
    Bitmap stored{40, 20, {}};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            stored.rgba.insert(stored.rgba.end(), y < 10 ? std::initializer_list<std::uint8_t>{230, 20, 20, 255}
                                                          : std::initializer_list<std::uint8_t>{20, 20, 230, 255});
    const Bytes photo = withOrientation(*encodeJPEG(stored, 95), 6);
    // Checked first, so that a header that does not read is not mistaken for a wrong turn.
    ASSERT_EQ(readImageHeader(photo)->orientation, 6);
    // Both sides are below 216, so only the turn changes the size.
    std::optional<Bitmap> small = thumbnail(photo, 216);
    ASSERT_TRUE(small);
    ASSERT_EQ(small->width, 20);
    ASSERT_EQ(small->height, 40);
    auto red = [&](int x, int y) { return small->rgba[(static_cast<std::size_t>(y) * 20 + x) * 4]; };
    // Shown (17, 20) comes from stored (20, 2) in the red half, and (2, 20) from stored (20, 17)
    // in the blue half. The wide thresholds leave room for JPEG loss.
    EXPECT_GT(red(17, 20), 200) << "the top of the stored picture is on the right";
    EXPECT_LT(red(2, 20), 60);
}

TEST(ImageThumbnail, ScalesTheLongerSideDownAndNeverUp) {
    const Bytes wide = *encodePNG(numberedPicture(1000, 250));
    std::optional<Bitmap> small = thumbnail(wide, 216);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 216);
    // The scale is 216 / 1000, and 250 * 0.216 is 54.
    EXPECT_EQ(small->height, 54);
    EXPECT_EQ(small->rgba.size(), 216u * 54 * 4);

    std::optional<Bitmap> kept = thumbnail(*encodePNG(numberedPicture(30, 12)), 216);
    ASSERT_TRUE(kept);
    // PNG is lossless and a picture that fits is not resampled, so the numbers must match exactly.
    EXPECT_EQ(numbers(*kept), numbers(numberedPicture(30, 12)));

    std::optional<Bitmap> tall = thumbnail(*encodePNG(numberedPicture(3, 900)), 216);
    ASSERT_TRUE(tall);
    // 3 * 216 / 900 is 0.72, which rounds to 1.
    EXPECT_EQ(tall->width, 1) << "a side never shrinks to nothing";
    EXPECT_EQ(tall->height, 216);

    EXPECT_FALSE(thumbnail(Bytes{'n', 'o', 't'}, 216));
    // The same bytes gave a thumbnail above, so only the side of 0 can cause this refusal.
    EXPECT_FALSE(thumbnail(wide, 0));
}

TEST(ImageThumbnail, OpaquePicturesShowAsJPEGAndClearOnesAsPNG) {
    std::optional<EncodedImage> opaque = encodeForDisplay(numberedPicture(8, 8));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->type, "image/jpeg");
    // JPEG changes pixel values, so only the width is compared.
    EXPECT_EQ(decode(opaque->bytes)->width, 8);

    Bitmap clear = numberedPicture(8, 8);
    // Byte 7 is the alpha of the second pixel; one clear pixel must be enough to switch to PNG.
    clear.rgba[7] = 0;
    std::optional<EncodedImage> png = encodeForDisplay(clear);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->type, "image/png");
    EXPECT_EQ(decode(png->bytes)->rgba, clear.rgba);

    EXPECT_FALSE(encodeForDisplay(Bitmap{}));
}

}  // namespace
}  // namespace vexo::images
