// Thumbnails in the details panel's picture grid: a sideways-stored photo drawn upright, the grey
// box for what is no picture, cells that open their picture, and the shared cache that keeps a
// picture from being decoded again.

#include "DetailsPanel.h"
#include "ModelFixture.h"
#include "Thumbnail.h"

#include "Kit/AppearanceCenter.h"

#include "Base/FileIO.h"
#include "Images/Bitmap.h"
#include "Runtime/Task.h"
#include "UI/Driver.h"
#include "UI/RenderedTree.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vexo::dossier {
namespace {

using namespace ui;
using testing::ModelFixture;

// A JPEG stored 40 by 20, red above and blue below, whose EXIF orientation (6) turns it a quarter
// clockwise: a portrait picture, 20 by 40, red on the right.
std::vector<std::uint8_t> sidewaysPhoto() {
    // Pixels are added row by row, four bytes each, so the first ten rows of 40 are red and the
    // last ten blue.
    images::Bitmap stored{40, 20, {}};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            stored.rgba.insert(stored.rgba.end(), y < 10 ? std::initializer_list<std::uint8_t>{230, 20, 20, 255}
                                                          : std::initializer_list<std::uint8_t>{20, 20, 230, 255});
    std::vector<std::uint8_t> jpeg = *images::encodeJPEG(stored, 95);
    const std::vector<std::uint8_t> exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                            0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    // A JPEG opens with a two-byte start marker, and the EXIF segment has to follow it, hence the
    // offset of 2.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// Adds real files and real decoding to the model fixture. Decoding runs on pool threads and its
// result comes back through the loop, so a test has to keep the loop turning while it waits.
struct ThumbnailFixture : ModelFixture {
    // Runs the loop, the pool's work posting back to it, until `done` holds.
    template <class P>
    bool until(P done) {
        // The steady clock does not jump when the system time is set, so the limit holds.
        const auto deadline = std::chrono::steady_clock::now() + vexo::testing::kGiveUp;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The pause gives the pool threads time to work; the loop then runs whatever they have
            // posted.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            loop.loop.runUntilIdle();
        }
        return true;
    }
    std::shared_ptr<const NativeImage> load(const std::string& path) {
        return rt::runToCompletionForTesting(loop.loop, Thumbnail::load(path), vexo::testing::kGiveUp);
    }
    std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = scratch.path() / name;
        base::writeFileAtomically(path, std::string(bytes.begin(), bytes.end()));
        return path.string();
    }
};

TEST_F(ThumbnailFixture, TheGridDrawsEachPictureUprightAndGreyWhenItIsNone) {
    const std::string photo = file("photo.jpg", sidewaysPhoto());
    // The name says PNG, but the three bytes do not decode, so the failure comes from the content
    // and not from the extension.
    const std::string broken = file("broken.png", {'n', 'o', 't'});
    model->focus(tab(DetailsModel::sessionType, R"({"thread":"t1","folder":"/p"})", "Fix the login"));
    DetailsModel::Snapshot snapshot;
    snapshot.detail = Transcript{};
    snapshot.images = {photo, broken};
    answer(reader->reads.size() - 1, snapshot);

    Rendered panel = render(withVEXOAppearance(View(DetailsPanel{model})));
    ASSERT_TRUE(panel.find(byText("IMAGES")).exists());
    // A cell's id is its picture's path, which tells the photo's cell from the broken one's.
    std::vector<Node> cells = panel.findAll(byRole(Role::button) && byID(photo));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].help(), photo + "\nClick to open, where \u2190 and \u2192 step through the images; Ctrl-click to "
                                       "open in a new pane; Alt-click to open in its app");
    EXPECT_EQ(cells[0].idealSize(), (Size{72, 54}));
    // The cells are there at once with their grey boxes; the picture appears only after the pool
    // has decoded it.
    ASSERT_TRUE(until([&] { return panel.find(byKind(NodeKind::image)).exists(); }));
    std::vector<Node> drawn = panel.findAll(byKind(NodeKind::image));
    ASSERT_EQ(drawn.size(), 1u) << "the file that is no picture stays a grey box";
    const ImageContent& image = drawn[0].image();
    EXPECT_EQ(image.mode, ContentMode::fill);
    ASSERT_TRUE(image.image);
    // Stored 40 by 20, the photo comes out 20 by 40, so the quarter turn is already in the pixels.
    EXPECT_EQ(image.image->width, 20) << "upright: taller than wide";
    EXPECT_EQ(image.image->height, 40);
    std::optional<images::Bitmap> pixels = images::decode(image.image->bytes);
    ASSERT_TRUE(pixels);
    // Row 20 at 20 pixels a row, column 17, four bytes a pixel: (20 * 20 + 17) * 4 = 1668 is the
    // red byte of a pixel in the right half. JPEG is lossy, so bounds are checked and not the
    // exact 230 and 20.
    EXPECT_GT(pixels->rgba[(20 * 20 + 17) * 4], 200) << "red on the right";
    EXPECT_LT(pixels->rgba[(20 * 20 + 2) * 4], 60);
    EXPECT_TRUE(cells[0].find(byKind(NodeKind::shape)).exists()) << "the grey box stays under the picture";

    // A click shows it in a preview pane; the menu offers the pane to the right.
    cells[0].tap();
    ASSERT_EQ(workspace().openTabCalls.size(), 1u);
    EXPECT_EQ(workspace().openTabCalls[0].type, "preview.preview");
    ASSERT_EQ(cells[0].contextMenus().size(), 1u);
    EXPECT_TRUE(cells[0].contextMenus()[0].find(byText("Open in New Pane")).exists());
}

TEST_F(ThumbnailFixture, APictureIsDecodedOnceWhileCachedAndWhatFailsIsTriedAgain) {
    const std::string photo = file("cached.jpg", sidewaysPhoto());
    std::shared_ptr<const NativeImage> first = load(photo);
    ASSERT_TRUE(first);
    // With the file gone, a second load can succeed only from the cache, and comparing the
    // pointers shows it is the very same image.
    std::filesystem::remove(photo);
    EXPECT_EQ(load(photo), first) << "from the cache, not the file";

    const std::string later = (scratch.path() / "later.jpg").string();
    // The cache is shared and may hold pictures from other tests, so the count is compared with
    // itself before and after, not with a fixed number.
    const std::size_t cached = Thumbnail::cache().cache.count();
    EXPECT_EQ(load(later), nullptr);
    EXPECT_EQ(Thumbnail::cache().cache.count(), cached) << "a failure is not cached";
    // The same path now holds a picture. Had the earlier failure been remembered, this load would
    // return null as well.
    file("later.jpg", sidewaysPhoto());
    EXPECT_TRUE(load(later)) << "and the next load tries again";
}

TEST(ThumbnailCache, KeepsTheSixtyFourUsedLast) {
    ThumbnailCache thumbnails;
    // One empty image serves for every entry, since only the keys matter here: a path together
    // with a size.
    auto image = std::make_shared<const NativeImage>();
    const images::PictureSize size = Thumbnail::rules.size;
    // Fills the cache to its limit with 0 to 63. Looking up 0 then makes 1 the entry unused for
    // longest, so adding 64 pushes out 1 and the count stays at 64.
    for (int i = 0; i < 64; ++i) thumbnails.cache.setObject(image, "/p/" + std::to_string(i), size);
    EXPECT_TRUE(thumbnails.cache.object("/p/0", size));  // used again: now the newest
    thumbnails.cache.setObject(image, "/p/64", size);
    EXPECT_EQ(thumbnails.cache.count(), 64u);
    EXPECT_TRUE(thumbnails.cache.object("/p/0", size));
    EXPECT_FALSE(thumbnails.cache.object("/p/1", size)) << "the one used longest ago went";
    EXPECT_TRUE(thumbnails.cache.object("/p/64", size));
}

}  // namespace
}  // namespace vexo::dossier
