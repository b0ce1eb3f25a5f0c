// Pictures kept by path and drawn size: read once while their files stay the same, read again
// when a file changes, failures remembered or not as the owner says, and the count limit.

#include "Images/Bitmap.h"
#include "Images/PictureCache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vexo::images {
namespace {

// Checks which loads of a PictureCache go back to the disk and which are answered from memory.
// CacheFolder gives a test its own temporary directory, filled with real PNGs and removed with
// everything in it at the end. Two tests load files under opposite options: one cache follows its
// files and remembers failures, the other goes on using what it has read and tries failed paths
// again. The last test puts images in directly and needs no files. The totals from reads and
// count, and comparing the shared pointers, tell a kept picture from a new one.
struct CacheFolder {
    std::filesystem::path path;
    CacheFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "picture-cache-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable string that ends in
        // them.
        path = ::mkdtemp(pattern.data());
    }
    ~CacheFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, int width, int height, std::uint8_t alpha = 255) const {
        Bitmap bitmap{width, height, {}};
        for (int i = 0; i < width * height; ++i) bitmap.rgba.insert(bitmap.rgba.end(), {200, 40, 40, alpha});
        const std::vector<std::uint8_t> bytes = *encodePNG(bitmap);
        const std::filesystem::path file = path / name;
        // The stream is a temporary, so the file is complete and closed before the path is
        // returned. An existing file of that name is replaced, which is how a test changes a
        // picture.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
};

TEST(PictureCache, AFollowingCacheReadsOnceAndAgainWhenTheFileChanges) {
    CacheFolder folder;
    PictureCache cache({.countLimit = 8, .keepsFailures = true, .followsFiles = true});
    const PictureRules small{.size = {50, 50}};
    const std::string path = folder.write("shot.png", 200, 100);
    std::shared_ptr<const EncodedImage> first = cache.load(path, small);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, "image/png");
    EXPECT_EQ(first->width, 50);
    // 200 by 100 fitted into 50 by 50 is scaled by a quarter, to 50 by 25.
    EXPECT_EQ(first->height, 25);
    // The same pointer, not just an equal picture, shows that nothing was encoded again.
    EXPECT_EQ(cache.load(path, small), first);
    EXPECT_EQ(cache.reads(), 1u);

    std::shared_ptr<const EncodedImage> large = cache.load(path, {.size = {400, 400}});
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 200) << "each drawn size is its own entry, never enlarged";
    EXPECT_EQ(cache.reads(), 2u);

    folder.write("shot.png", 60, 60);
    std::shared_ptr<const EncodedImage> changed = cache.load(path, small);
    ASSERT_TRUE(changed);
    // The new 60 by 60 file fits as 50 by 50; the old picture would still be 25 high.
    EXPECT_EQ(changed->height, 50);
    EXPECT_EQ(cache.reads(), 3u);

    // Remembered failures: a FIFO, a folder and a picture over the side limit are read once each
    // (the FIFO never opened), and a path that appears later is read then.
    const auto fifo = folder.path / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string wide = folder.write("wide.png", 20000, 1);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(cache.load(fifo.string(), small));
        EXPECT_FALSE(cache.load(folder.path.string(), small));
        EXPECT_FALSE(cache.load(wide, small));
    }
    // Three reads came before the loop and its first round adds one for each path; the second
    // round adds none.
    EXPECT_EQ(cache.reads(), 6u);
    const std::string later = (folder.path / "later.png").string();
    EXPECT_FALSE(cache.load(later, small));
    folder.write("later.png", 10, 10);
    EXPECT_TRUE(cache.load(later, small));
}

TEST(PictureCache, AKeepingCacheUsesWhatItHoldsAndForgetsFailures) {
    CacheFolder folder;
    // The options left out here are the two the test above turns on; this one relies on their
    // being off by default.
    PictureCache cache({.countLimit = 64});
    const PictureRules thumbnail{.size = {216, 216}, .limits = {.pixels = 50'000'000}, .encoding = PictureEncoding::display};
    const std::string path = folder.write("photo.png", 300, 150);
    std::shared_ptr<const EncodedImage> first = cache.load(path, thumbnail);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, "image/jpeg") << "opaque pictures are shown as JPEG";
    // 300 by 150 fits into 216 by 216 by its width, the longer side.
    EXPECT_EQ(first->width, 216);
    std::filesystem::remove(path);
    EXPECT_EQ(cache.load(path, thumbnail), first) << "from the cache, not the file";

    const std::string clear = folder.write("clear.png", 4, 4, 100);
    // Read without the cache, so this picture adds no entry to the count taken below.
    std::shared_ptr<const EncodedImage> png = readPicture(clear, thumbnail);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->type, "image/png") << "transparency is kept";

    const std::string later = (folder.path / "later.png").string();
    const std::size_t kept = cache.count();
    EXPECT_FALSE(cache.load(later, thumbnail));
    EXPECT_EQ(cache.count(), kept) << "a failure is not kept";
    folder.write("later.png", 10, 10);
    EXPECT_TRUE(cache.load(later, thumbnail)) << "and the next load tries again";
}

TEST(PictureCache, KeepsTheOnesUsedLastUpToItsLimit) {
    PictureCache cache({.countLimit = 64});
    // One empty image serves under every key, since the limit counts entries and not distinct
    // pictures. The paths need not exist.
    auto image = std::make_shared<const EncodedImage>();
    const PictureSize size{216, 216};
    for (int i = 0; i < 64; ++i) cache.setObject(image, "/p/" + std::to_string(i), size);
    // Looking an entry up counts as using it. Without this line /p/0 would be the oldest, and the
    // next insertion would drop it instead of /p/1.
    EXPECT_TRUE(cache.object("/p/0", size));  // used again: now the newest
    // The 65th entry, one over the limit, so one has to go.
    cache.setObject(image, "/p/64", size);
    EXPECT_EQ(cache.count(), 64u);
    EXPECT_TRUE(cache.object("/p/0", size));
    EXPECT_FALSE(cache.object("/p/1", size)) << "the one used longest ago went";
    EXPECT_TRUE(cache.object("/p/64", size));
    EXPECT_FALSE(cache.object("/p/64", {72, 54})) << "another size is another entry";
}

}  // namespace
}  // namespace vexo::images
