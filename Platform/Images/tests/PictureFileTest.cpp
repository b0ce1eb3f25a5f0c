// Pictures read from named files: what is refused before a byte is decoded (FIFOs, folders, huge
// pictures), and scaling to the drawn size.

#include "Images/Bitmap.h"
#include "Images/PictureFile.h"
#include "Images/Thumbnail.h"

#include "TestSupport/LargePictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vexo::images {
namespace {

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pictures-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path / name;
    }
};

Bitmap filled(int width, int height) {
    Bitmap bitmap{width, height, {}};
    for (int i = 0; i < width * height; ++i) bitmap.rgba.insert(bitmap.rgba.end(), {std::uint8_t(i), 20, 30, 255});
    return bitmap;
}

TEST(PictureFile, ReadsAPictureScaledDownToTheDrawnSize) {
    TempFolder folder;
    auto path = folder.write("a.png", *encodePNG(filled(400, 200)));
    auto small = readPictureFile(path, 100, 100);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 100);
    EXPECT_EQ(small->height, 50);
    auto whole = readPictureFile(path, 1000, 1000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 400);
}

TEST(PictureFile, RefusesWhatIsNoRegularFileOrTooLarge) {
    TempFolder folder;
    const auto fifo = folder.path / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readPictureFile(fifo, 100, 100));  // returns at once instead of waiting for a writer
    EXPECT_FALSE(readPictureFile(folder.path, 100, 100));
    EXPECT_FALSE(readPictureFile(folder.path / "missing.png", 100, 100));
    EXPECT_FALSE(readPictureFile("/dev/zero", 100, 100));
    EXPECT_FALSE(readPictureFile(folder.write("text.png", {'h', 'i'}), 100, 100));
    // 20,000 by 1 pixels: over the side limit although its pixel count is small.
    EXPECT_FALSE(readPictureFile(folder.write("wide.png", *encodePNG(filled(20000, 1))), 100, 100));
}

// 8192 by 8192 pixels in an 8 MB file: measured from its header and refused by every way of
// decoding one, before a pixel is read, and told apart from what does not read.
TEST(PictureFile, APictureOfMorePixelsThanAViewShowsIsRefusedFromItsHeader) {
    TempFolder folder;
    const std::vector<std::uint8_t> large = vexo::testing::blackPNG(8192, 8192);
    const auto path = folder.write("large.png", large);
    EXPECT_EQ(measurePicture(large), (PixelSize{8192, 8192}));
    const PictureReading reading = readPictureFileTelling(path, 100, 100);
    EXPECT_FALSE(reading.bitmap);
    EXPECT_EQ(reading.refused, (PixelSize{8192, 8192}));
    EXPECT_FALSE(readPictureBytes(large, 100, 100));
    EXPECT_FALSE(decode(large));
    EXPECT_FALSE(decodeUpright(large));
    EXPECT_FALSE(thumbnail(large, 64));

    const PictureReading unreadable = readPictureFileTelling(folder.write("text.png", {'h', 'i'}), 100, 100);
    EXPECT_FALSE(unreadable.bitmap);
    EXPECT_FALSE(unreadable.refused);

    // The same kind of file within the limit decodes, so the refusal is the size's alone.
    std::optional<Bitmap> small = readPictureBytes(vexo::testing::blackPNG(300, 200), 100, 100);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 100);
    EXPECT_EQ(small->rgba[0], 0);
}

}  // namespace
}  // namespace vexo::images
