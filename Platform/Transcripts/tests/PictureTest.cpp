// Tests of pictures: measuring kept bytes and reading base64 data URLs.

#include "Transcripts/Entry.h"

#include "Images/Bitmap.h"

#include "Base/Base64.h"

#include <gtest/gtest.h>

namespace vexo::transcripts {
namespace {

// Builds small PNGs and checks what Picture makes of them, both from raw bytes and from data URLs.
// The size is read from the bytes; bytes that are no image are kept with a size of 0 by 0. The
// cast to size_t comes first so that the product is not computed in int.
std::vector<std::uint8_t> picturePNG(int width, int height) {
    return *images::encodePNG(images::Bitmap{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0x80)});
}

TEST(Picture, MeasuresImageBytesAndKeepsOtherBytes) {
    Picture picture(picturePNG(5, 3));
    EXPECT_EQ(picture.width, 5);
    EXPECT_EQ(picture.height, 3);

    std::vector<std::uint8_t> junk{'n', 'o', 't'};
    Picture other(junk);
    EXPECT_EQ(other.width, 0);
    EXPECT_EQ(other.height, 0);
    ASSERT_TRUE(other.data);
    EXPECT_EQ(*other.data, junk);

    Picture none(std::nullopt);
    EXPECT_FALSE(none.data);
    // Built from no bytes, a picture equals a default one; junk bytes still make it different.
    EXPECT_EQ(none, Picture());
    EXPECT_NE(other, none);
}

TEST(Picture, ReadsOnlyBase64DataURLs) {
    std::string payload = base::base64Encode(picturePNG(4, 2));
    std::optional<Picture> picture = Picture::fromDataURL("data:image/png;base64," + payload);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 4);
    EXPECT_EQ(picture->height, 2);
    EXPECT_TRUE(Picture::fromDataURL("data:;base64,"));  // the media type is not checked
    // In turn: no base64 mark, no comma before the payload, characters outside the base64
    // alphabet, and no data URL at all.
    for (const std::string& bad : std::vector<std::string>{"data:image/png," + payload, "data:image/png;base64" + payload,
                                   "data:image/png;base64,@@@@", "http://x/a.png"}) {
        SCOPED_TRACE(bad.substr(0, 30));
        EXPECT_FALSE(Picture::fromDataURL(bad));
    }
}

}  // namespace
}  // namespace vexo::transcripts
