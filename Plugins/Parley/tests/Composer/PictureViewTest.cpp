// A message's pictures and the composer's attachment cards, rendered on the manual clock: grid
// sizes, tiles that decode in the background, the viewer and its Copy, and the cards' faces, tilts
// and removal.

#include "tests/ChatViewHost.h"
#include "Composer/AttachmentCards.h"
#include "Pictures/PictureActions.h"
#include "Pictures/PictureGrid.h"
#include "Pictures/PictureTile.h"

#include "Kit/Pasteboard.h"
#include "Kit/PictureCopy.h"

#include "Images/Bitmap.h"

#include "UI/Driver.h"
#include "UI/Image.h"

#include "TestSupport/LargePictures.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/SmallPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vexo::parley {
namespace {

using namespace ui;
namespace fs = std::filesystem;
using transcripts::Picture;

// Carries dimensions but no data, which is all that the layout functions need.
Picture sized(int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    return picture;
}

// The cast makes the product a size_t rather than an int. All four channels, alpha included, are
// 200, a value the copy test below expects back after decoding. The encoder's result is used
// unchecked, so the encoding has to succeed.
std::vector<std::uint8_t> pngOf(int width, int height) {
    images::Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 200)};
    return *images::encodePNG(bitmap);
}

// With 300 to fill, an unknown size counts as 4 to 3, giving 225. A picture too wide is scaled
// down: 2000 by 1000 becomes 300 by 150. 801 by 100 would be about 37 high and is raised to 40.
// 300 by 2000 is capped at 360 high, where its width of 54 is raised to 60. 50 by 20 is not
// enlarged to the full width, only raised to the least size of 60 by 40.
TEST(PictureGrid, OnePictureTakesItsOwnSize) {
    struct Case {
        Picture picture;
        Size tile;
    };
    const Case cases[] = {
        {sized(0, 0), {300, 225}},    {sized(2000, 1000), {300, 150}}, {sized(800, 800), {300, 300}},
        {sized(801, 100), {300, 40}}, {sized(300, 2000), {60, 360}},   {sized(50, 20), {60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
        EXPECT_EQ(PictureGrid::single(c.picture, 300), c.tile);
    }
}

// Two tiles of 148 leave 4 of the 300 between them. An unknown size gives 148 × 3 / 4 = 111. Ten
// times as wide as high would give about 15 and is raised to 70; ten times as high as wide would
// give 1480 and is cut to 220.
TEST(PictureGrid, SeveralPicturesShareOneRowHeight) {
    EXPECT_EQ(PictureGrid::tileWidth(300), 148);
    EXPECT_EQ(PictureGrid::rowHeight({sized(0, 0), sized(0, 0)}, 300), 111);
    EXPECT_EQ(PictureGrid::rowHeight({sized(1000, 100), sized(1000, 100)}, 300), 70);
    EXPECT_EQ(PictureGrid::rowHeight({sized(100, 1000), sized(100, 1000)}, 300), 220);
    // One tall picture among wide ones makes every row taller.
    EXPECT_GT(PictureGrid::rowHeight({sized(400, 100), sized(400, 100), sized(100, 400)}, 300),
              PictureGrid::rowHeight({sized(400, 100), sized(400, 100)}, 300));
}

// The base class supplies the scratch home and is built before this member, so the path is ready
// when the variable is set.
struct PictureViews : ChatViewHost {
    vexo::testing::ScopedEnvironment caches{"XDG_CACHE_HOME", (home.path() / "cache").string()};

    // Waits for the background work the tree started until `done`, bringing the tree up to date.
    bool settle(const Rendered& tree, const std::function<bool()>& done = [] { return true; }) {
        // The tree is brought up to date before each check, so a condition that looks nodes up
        // sees the latest state. The default condition holds as soon as it is checked. The result
        // says whether the condition came true, which is why callers that depend on it assert it.
        return fixture.loop.runUntil([&] {
            tree.tree();
            return done();
        });
    }
    // Counts only frames that fix both width and height and belong to a direct child of a stack; a
    // frame with one dimension alone is passed over.
    static std::vector<double> tileWidths(const Rendered& tree) {
        std::vector<double> widths;
        for (const Node& stack : tree.findAll(byKind(NodeKind::stack)))
            for (const Node& child : stack.children())
                for (const FrameOptions& frame : child.frames())
                    if (frame.width && frame.height) widths.push_back(*frame.width);
        return widths;
    }
};

TEST_F(PictureViews, RowsOfTwoWithTheThirdOfThreeAcross) {
    auto three = render(View(PictureGrid{{sized(0, 0), sized(0, 0), sized(0, 0)}}), lookOf(Appearance::system()));
    EXPECT_EQ(tileWidths(three), (std::vector<double>{148, 148, 300}));
    auto five = render(View(PictureGrid{std::vector<Picture>(5, sized(0, 0))}), lookOf(Appearance::system()));
    // Six widths for five pictures: the last row's empty half still takes a frame of 148, so the
    // fifth tile does not stretch. The symbol count below shows that only five of the six hold a
    // picture.
    EXPECT_EQ(tileWidths(five), (std::vector<double>{148, 148, 148, 148, 148, 148}));
    EXPECT_EQ(five.findAll(bySymbol("photo")).size(), 5u);
}

TEST_F(PictureViews, ATileDecodesInTheBackgroundAndOpensTheViewer) {
    // Three bytes that no decoder can read, against a real PNG of 40 by 30: the first tile must
    // keep its placeholder, the second must turn into a button.
    Picture broken(std::vector<std::uint8_t>{1, 2, 3});
    Picture good(pngOf(40, 30));
    std::vector<std::string> panes;
    // The callback records each path in the vector above by reference, so the vector has to
    // outlive both rendered trees.
    OpenPictureInPane pane{std::make_shared<const std::function<void(const std::string&)>>(
        [&](const std::string& path) { panes.push_back(path); })};
    EnvironmentValues values = lookOf(Appearance::system());
    values.set(openPictureInPane, pane);

    auto bad = render(View(PictureTile{.picture = broken}), values);
    // Stored as a file all the same, but never shown.
    const fs::path stored = home.path() / "cache" / "VEXO" / "chat" / "images" / PictureActions::fileName(*broken.data);
    // The stored file gives this wait something to look for, since the tile itself keeps its
    // placeholder and does not become a button.
    ASSERT_TRUE(settle(bad, [&] { return fs::exists(stored); }));
    EXPECT_TRUE(bad.find(bySymbol("photo")).exists());
    EXPECT_FALSE(bad.find(byRole(Role::button)).exists());

    auto tree = render(View(PictureTile{.picture = good}), values);
    // Checked before the loop runs again: the tile starts with the placeholder, whatever its bytes
    // turn out to be.
    EXPECT_TRUE(tree.find(bySymbol("photo")).exists());
    // Waits for the button and for its menu, as the two need not arrive on the same turn and the
    // menu is used below.
    ASSERT_TRUE(settle(tree, [&] {
        Node button = tree.find(byRole(Role::button));
        return button.exists() && !button.contextMenus().empty();
    }));
    Node tile = tree.find(byRole(Role::button));
    ASSERT_TRUE(tile.exists());
    EXPECT_EQ(tile.help(), "Open image");
    EXPECT_TRUE(fs::exists(home.path() / "cache" / "VEXO" / "chat" / "images"));

    std::vector<Node> menus = tile.contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_TRUE(menus[0].find(byLabel("Open in New Pane")).tap());
    ASSERT_EQ(panes.size(), 1u);
    // The pane receives the path of a stored file, whose extension was taken from the picture's
    // bytes.
    EXPECT_EQ(fs::path(panes[0]).extension(), ".png");

    ASSERT_TRUE(tile.tap());
    settle(tree);
    ASSERT_TRUE(tree.find(byText("Done")).exists());
    EXPECT_TRUE(tree.find(byText("40 \u00d7 30")).exists());
    ASSERT_TRUE(tree.find(byLabel("Done")).tap());
    settle(tree);
    EXPECT_FALSE(tree.find(byText("Done")).exists());
}

// The viewer's Copy decodes on the pool and writes the pasteboard on a later turn: PNG bytes as
// they came, other pictures encoded, and nothing for bytes that are no picture or a header past
// the pixel limit; text copied while a picture is read stays.
TEST_F(PictureViews, TheViewersCopyDecodesOnThePoolAndALaterCopyWins) {
    // This pasteboard is one object shared by all the cases, so each case starts by writing a
    // known text to it.
    Pasteboard& pasteboard = Pasteboard::general();
    const std::vector<std::uint8_t> png = pngOf(40, 30);
    // The viewer is always given the same good image to show, while the picture it copies varies.
    // That way even bytes that cannot be decoded get a viewer with a working Copy button.
    auto copy = [&](const Picture& picture) {
        auto shown = std::make_shared<const NativeImage>(NativeImage{"image/png", png, 40, 30});
        auto viewer = render(View(PictureViewer{shown, picture, [] {}}), lookOf(Appearance::system()));
        // Taken just before the tap, so an equal count right after it proves that nothing was
        // written within the tap itself.
        const std::int64_t before = pasteboard.changeCount();
        EXPECT_TRUE(viewer.find(byLabel("Copy")).tap());
        EXPECT_EQ(pasteboard.changeCount(), before) << "written once the picture is decoded";
        // Waits for the copies under way to reach zero instead of for a change of the pasteboard,
        // because two of the cases end without any change.
        return settle(viewer, [] { return PictureCopy::underWayForTesting() == 0; });
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::vector<std::uint8_t>> rgba;  // what the pasteboard's PNG shows; none: left as it was
    };
    // A case without pixels expects a refusal. The last one is a readable PNG, but 8192 × 8192 is
    // 67,108,864 pixels, so its size alone rules it out.
    const Case cases[] = {
        {"png", png, std::vector<std::uint8_t>(40 * 30 * 4, 200)},
        {"bmp", vexo::testing::bmpOfTwoPixels(), vexo::testing::rgbaOfTwoPixels()},
        {"no picture", {1, 2, 3}, std::nullopt},
        {"8192 by 8192", vexo::testing::blackPNG(8192, 8192), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyText("kept");
        ASSERT_TRUE(copy(Picture(c.bytes)));
        if (!c.rgba) {
            EXPECT_EQ(pasteboard.string(), "kept");
            continue;
        }
        // One type and no more: the picture replaced the text instead of joining it.
        EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"public.png"});
        const std::optional<Data> copied = pasteboard.data(Pasteboard::png);
        ASSERT_TRUE(copied);
        // Only a source that was PNG already can be compared byte for byte. The bitmap goes
        // through the encoder, so it is judged by its pixels below.
        if (c.bytes == png) {
            EXPECT_EQ(*copied, png);  // byte for byte
        }
        std::optional<images::Bitmap> pixels = images::decode(*copied);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->rgba, *c.rgba);
    }

    // Typed while the picture was read: the text stays.
    PictureActions::copy(Picture(png));
    copyText("typed");
    // The text must still be there after the decoding has finished; a check made earlier would say
    // nothing about a late write.
    ASSERT_TRUE(fixture.loop.runUntil([] { return PictureCopy::underWayForTesting() == 0; }));
    EXPECT_EQ(pasteboard.string(), "typed");
    // Two pictures: the later one, whichever is decoded first.
    PictureActions::copy(Picture(vexo::testing::blackPNG(2048, 2048)));
    // The first picture has 2048 × 2048 = 4,194,304 pixels and this one has two, so the later copy
    // is likely to be decoded first. The result must be the same in either order.
    PictureActions::copy(Picture(vexo::testing::bmpOfTwoPixels()));
    ASSERT_TRUE(fixture.loop.runUntil([] { return PictureCopy::underWayForTesting() == 0; }));
    ASSERT_TRUE(pasteboard.data(Pasteboard::png));
    // The widths tell the two apart: 2 for the later picture, 2048 for the earlier one.
    EXPECT_EQ(images::decode(*pasteboard.data(Pasteboard::png))->width, 2);
}

// Width is held between 240 and 1100 and height between 160 and 760, each on its own. 4000 by 3000
// therefore asks for 1100 by 760, which is not 4 to 3. A picture with an unknown side has no size
// text.
TEST(PictureViewer, AsksForASizeBetweenItsBounds) {
    EXPECT_EQ(PictureViewer::idealSize({100, 80}), (Size{240, 160}));
    EXPECT_EQ(PictureViewer::idealSize({4000, 3000}), (Size{1100, 760}));
    EXPECT_EQ(PictureViewer::idealSize({500, 400}), (Size{500, 400}));
    EXPECT_EQ(PictureViewer::sizeText(sized(1024, 768)), "1024 \u00d7 768");
    EXPECT_FALSE(PictureViewer::sizeText(sized(0, 768)));
}

TEST_F(PictureViews, CardsTiltShowTheirFileAndAskForRemoval) {
    // The capital extension sets this card's text apart from the lowercase .png of the missing
    // pictures, so the test can see when this one card gets its thumbnail.
    const fs::path shot = home.path() / "shot.PNG";
    {
        const std::vector<std::uint8_t> png = pngOf(400, 200);
        // The stream is a temporary that closes at the end of the statement, so the whole picture
        // is on disk before the cards are rendered.
        std::ofstream(shot, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    const fs::path folder = home.path() / "project";
    fs::create_directories(folder);
    std::ofstream(home.path() / "Makefile") << "all:";
    // A real picture, a folder, a file without an extension and three paths this test does not
    // create. A folder reads as "folder", a name without an extension is shown whole, and other
    // files show their extension.
    const std::vector<std::string> paths{shot.string(),          folder.string(),       (home.path() / "Makefile").string(),
                                         "/tmp/a/notes.txt",     "/tmp/a/gone.png",     "/tmp/a/b.png"};
    std::vector<std::string> removed;
    auto tree = render(View(AttachmentCards{paths, [&](const std::string& path) { removed.push_back(path); }}),
                       lookOf(Appearance::system()));
    // Until its thumbnail is made a picture reads as its extension, as written.
    EXPECT_TRUE(tree.find(byText(".PNG")).exists());
    for (const char* label : {"folder", "Makefile", ".txt"}) EXPECT_TRUE(tree.find(byText(label)).exists()) << label;

    std::vector<double> tilts;
    for (const std::string& path : paths) tilts.push_back(tree.find(byID(path)).rotation());
    // The tilt follows from the card's place in the list. There are five values, so the sixth card
    // starts again at -2.
    EXPECT_EQ(tilts, (std::vector<double>{-2, 1.5, -1, 2, -1.5, -2}));

    Node last = tree.find(byID("/tmp/a/b.png"));
    EXPECT_EQ(last.help(), "/tmp/a/b.png");
    EXPECT_EQ(last.accessibilityLabel(), "b.png");
    last.hover();
    // Hovering straightens the card. It is looked up again so that the rotation comes from the
    // tree as it is after the hover.
    EXPECT_EQ(tree.find(byID("/tmp/a/b.png")).rotation(), 0);
    ASSERT_TRUE(tree.find(byLabel("Remove b.png")).tap());
    // The callback gets the full path, although the button's label names only the file. The card
    // asks for the removal and leaves the list to its owner.
    EXPECT_EQ(removed, std::vector<std::string>{"/tmp/a/b.png"});

    ASSERT_TRUE(settle(tree, [&] { return !tree.find(byText(".PNG")).exists(); }));
    EXPECT_TRUE(tree.find(byText(".png")).exists());  // the missing picture keeps its text
    const auto card = AttachmentCard::loadThumbnail(shot.string());
    ASSERT_TRUE(card);
    // 400 by 200 is scaled by 0.48 to 192 by 96, keeping its proportions.
    EXPECT_EQ(card->width, 192);
    EXPECT_EQ(card->height, 96);
}

}  // namespace
}  // namespace vexo::parley
