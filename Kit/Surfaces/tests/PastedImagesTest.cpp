// Pasted and dropped pictures: picture files, pasted paths in their many written forms, raw data
// saved as new PNG files in the private folder, and pastes that come at once.

#include "Kit/PastedImages.h"

#include "Kit/URL.h"

#include "Images/Bitmap.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace vexo {
namespace {

// Checks how pasted contents turn into either a list of picture files or raw data to save, and how
// saving writes that data to a folder. Deciding and saving are separate steps: a test asks for the
// pictures first and passes any data on to save itself. The destination folder is state shared by
// the whole process, so each test points it into its own scratch folder before doing anything
// else. Counting the files there shows both what was saved and that deciding alone saves nothing.
class PastedImagesTest : public ::testing::Test {
protected:
    // Neither "data" nor "Pasted" exists yet, so the first save has to create both.
    void SetUp() override { PastedImages::setFolder(scratch.path() / "data" / "Pasted"); }

    // The content is a single "x", no real picture, so a file accepted under a picture's name was
    // judged by that name alone.
    std::string touch(const std::string& name) {
        std::filesystem::path path = scratch.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    // A folder that does not exist counts as empty: iterating over it would throw, and it is
    // missing until something is saved.
    std::vector<std::filesystem::path> saved() const {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(PastedImages::folder()))
            for (const auto& entry : std::filesystem::directory_iterator(PastedImages::folder())) files.push_back(entry.path());
        return files;
    }

    testing::ScratchFolder scratch;
};

Data bytesOf(const std::string& path) {
    std::string text = testing::fileContents(path);
    return Data(text.begin(), text.end());
}

TEST_F(PastedImagesTest, PictureFilesAreKeptAllOrNone) {
    // The extension in capitals has to count as well, and the result must keep the order of the
    // paste.
    std::string a = touch("a.png"), b = touch("b.JPG"), c = touch("c.webp"), text = touch("notes.txt");
    PasteboardContents three{{URL::fileURL(a), URL::fileURL(b), URL::fileURL(c)}};
    EXPECT_EQ(PastedImages::pictures(three).files, (std::vector<std::string>{a, b, c}));
    // One file that is no picture spoils the whole paste. The text naming a.png and the bitmap
    // data are there to show that neither is used as a fallback.
    PasteboardContents mixed{{URL::fileURL(a), URL::fileURL(text)}, a, testing::bmpOfTwoPixels()};
    const PastedPictures none = PastedImages::pictures(mixed);
    EXPECT_TRUE(none.files.empty());
    EXPECT_FALSE(none.data) << "files other than pictures: no data either";
    EXPECT_TRUE(saved().empty());
    EXPECT_FALSE(PastedImages::isImage("drawing.svg"));
    EXPECT_TRUE(PastedImages::isImage("photo.HEIC"));
}

TEST_F(PastedImagesTest, APastedPathNamesOneExistingPicture) {
    std::string spaced = touch("My Picture.png");
    std::string encoded = touch("a b.png");
    // A folder named like a picture, so that the name and mere existence are not enough.
    std::filesystem::create_directories(scratch.path() / "pics.png");
    const std::string root = scratch.path().string();
    struct Case {
        std::string text;
        std::optional<std::string> path;
    };
    // The first three forms must be undone to reach the file: quotes with a backslash before the
    // space, outer blanks with double quotes, and a file URL where %20 is a space. The others give
    // nothing: a folder, a missing file, a relative path, two paths in one text, and blanks alone.
    for (const Case& c : {
             Case{"'" + root + "/My\\ Picture.png'", spaced},
             Case{"  \"" + spaced + "\"\n", spaced},
             Case{"file://" + root + "/a%20b.png", encoded},
             Case{root + "/pics.png", std::nullopt},
             Case{root + "/missing.png", std::nullopt},
             Case{"My Picture.png", std::nullopt},
             Case{spaced + "\n" + encoded, std::nullopt},
             Case{"   ", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PastedImages::path(c.text), c.path);
    }
    // Text on the pasteboard takes the same route as a path read directly, quotes included.
    PasteboardContents typed{{}, "'" + spaced + "'"};
    EXPECT_EQ(PastedImages::pictures(typed).files, std::vector<std::string>{spaced});
}

TEST_F(PastedImagesTest, RawDataBecomesANewPNGInThePrivateFolder) {
    // Made by the encoder, so the bytes are a valid PNG that saving can keep unchanged.
    Data png = *images::encodePNG(images::Bitmap{1, 1, {1, 2, 3, 255}});
    const PastedPictures raw = PastedImages::pictures(PasteboardContents{{}, std::nullopt, png});
    ASSERT_TRUE(raw.data);
    const std::optional<std::string> made = PastedImages::save(*raw.data);
    ASSERT_TRUE(made);
    const std::vector<std::string> pasted{*made};
    EXPECT_EQ(std::filesystem::path(pasted[0]).parent_path(), PastedImages::folder());
    EXPECT_TRUE(std::filesystem::path(pasted[0]).filename().string().starts_with("Pasted-"));
    EXPECT_EQ(bytesOf(pasted[0]), png);  // byte for byte
    struct stat info {};
    ASSERT_EQ(::stat(PastedImages::folder().c_str(), &info), 0);
    // The mask drops the file type bits. What is left must be 0700: access for the owner and
    // nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Other picture data is converted; what is no picture saves nothing.
    std::optional<std::string> converted = PastedImages::save(testing::bmpOfTwoPixels());
    ASSERT_TRUE(converted);
    std::optional<images::Bitmap> back = images::decode(bytesOf(*converted));
    ASSERT_TRUE(back);
    EXPECT_TRUE(images::startsLikePNG(bytesOf(*converted)));
    EXPECT_EQ(back->width, 2);
    // Two bytes that form no picture. The count below stays at two, the kept PNG and the converted
    // bitmap, so the refused data left no file behind.
    EXPECT_FALSE(PastedImages::save(Data{'n', 'o'}));
    EXPECT_EQ(saved().size(), 2u);
}

// What the main thread learns of a paste without decoding: the files it names, else the data to
// save when its header tells a picture within the pixel limit; nothing is saved meanwhile.
TEST_F(PastedImagesTest, APasteIsToldFromNamesAndHeadersAlone) {
    struct Case {
        std::string name;
        Data data;
        bool holds;
    };
    // The limit is on the pixel count: 4096 * 4096 = 16777216 still passes, and one more row,
    // 16781312, does not.
    for (const Case& c : {Case{"png", *images::encodePNG(images::Bitmap{1, 1, {1, 2, 3, 255}}), true},
                          Case{"bmp", testing::bmpOfTwoPixels(), true},
                          Case{"at the limit", testing::bmpHeader(4096, 4096), true},
                          Case{"past the limit", testing::bmpHeader(4096, 4097), false},
                          Case{"8192 square", testing::bmpHeader(8192, 8192), false},
                          Case{"no picture", Data{'n', 'o'}, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PastedImages::holdsPicture(c.data), c.holds);
        // The data sits in the fourth field here, where the PNG above used the third; both have to
        // come back as data to save.
        const PastedPictures pasted = PastedImages::pictures(PasteboardContents{{}, std::nullopt, std::nullopt, c.data});
        EXPECT_TRUE(pasted.files.empty());
        EXPECT_EQ(pasted.data, c.holds ? std::optional<Data>(c.data) : std::nullopt);
    }
    const std::string named = touch("named.png");
    // Text that names an existing picture wins over the bitmap beside it, so the same picture is
    // not also saved as a copy.
    const PastedPictures path = PastedImages::pictures(PasteboardContents{{}, named, testing::bmpOfTwoPixels()});
    EXPECT_EQ(path.files, std::vector<std::string>{named});
    EXPECT_FALSE(path.data);
    EXPECT_TRUE(saved().empty());
}

TEST_F(PastedImagesTest, PastesAtTheSameTimeNeverCollide) {
    Data png = *images::encodePNG(images::Bitmap{1, 1, {9, 9, 9, 255}});
    constexpr int count = 40;
    // Sized before the threads start, so each writes its own element: no lock is needed and
    // nothing is reallocated meanwhile.
    std::vector<std::optional<std::string>> paths(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back([&, i] { paths[i] = PastedImages::save(png); });
    // All threads are joined before the paths are read, which makes their writes visible here.
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& path : paths) {
        ASSERT_TRUE(path);
        distinct.insert(*path);
    }
    // Distinct names alone would not show that each file was written, so the files in the folder
    // are counted as well.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(saved().size(), static_cast<std::size_t>(count));
}

}  // namespace
}  // namespace vexo
