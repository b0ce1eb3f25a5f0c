// Pictures stored as files under names taken from their bytes: the names, one file per picture,
// a private folder, and nothing left under the final name by a writer killed midway.

#include "Pictures/PictureActions.h"

#include "Base/FileIO.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/Forked.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace vexo::parley {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Sets only the bytes and leaves the other fields at their defaults, so what these tests see of
// naming and storing follows from the data alone.
transcripts::Picture pictureOf(Bytes bytes) {
    transcripts::Picture picture;
    picture.data = std::make_shared<const Bytes>(std::move(bytes));
    return picture;
}

TEST(PictureActions, NamesComeFromTheDigestAndTheLeadingBytes) {
    // Twelve bytes: RIFF at 0 to 3, four bytes of length at 4 to 7, WEBP at 8 to 11. The table
    // expects these twelve alone to be named png and webp only once a thirteenth byte follows.
    const Bytes riff{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'};
    Bytes webp = riff;
    webp.push_back('V');
    Bytes jpegAndWebp = webp;
    // Only the first two bytes change, so WEBP still stands at offset 8 and the third byte is
    // still F. The expected jpg shows that FF D8 is enough to decide the type.
    jpegAndWebp[0] = 0xFF;
    jpegAndWebp[1] = 0xD8;
    struct Case {
        const char* name;
        Bytes bytes;
        std::string extension;
    };
    const Case cases[] = {
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0}, "jpg"},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}, "gif"},
        {"webp", webp, "webp"},
        {"webp cut to 12 bytes", riff, "png"},
        {"jpeg first", jpegAndWebp, "jpg"},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "png"},
        {"empty", {}, "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = PictureActions::fileName(c.bytes);
        EXPECT_EQ(name.substr(25), c.extension);
        // The first character outside lowercase hex stands at index 24, so the stem is exactly 24
        // digits, the first 12 bytes of the digest, and the extension starts at 25.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 24u);
        EXPECT_EQ(name[24], '.');
    }
    // The digest of nothing at all begins e3b0c442 98fc1c14 9afbf4c8.
    EXPECT_EQ(PictureActions::fileName(Bytes{}), "e3b0c44298fc1c149afbf4c8.png");
}

// The member order matters: the environment variable and the folder are both built from the
// scratch folder's path, so it must come first. With the cache variable pointing there, file()
// writes its pictures inside the scratch folder.
struct PictureFiles : ::testing::Test {
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment caches{"XDG_CACHE_HOME", (home.path() / "cache").string()};
    fs::path folder = home.path() / "cache" / "VEXO" / "chat" / "images";
};

TEST_F(PictureFiles, ThePictureIsStoredOnceInAPrivateFolder) {
    EXPECT_FALSE(PictureActions::file(transcripts::Picture()));
    EXPECT_FALSE(fs::exists(folder));  // no data, no folder

    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 2};
    const std::optional<fs::path> first = PictureActions::file(pictureOf(gif));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), folder);
    EXPECT_EQ(first->extension(), ".gif");
    EXPECT_EQ(base::readFile(*first), gif);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: everything for the owner and
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The same bytes again: the same file, not written again.
    fs::last_write_time(*first, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The time was set an hour back so that a second write would show; two writes in quick
    // succession could carry the same time. It is read back because a file system may round the
    // value it was given.
    const auto written = fs::last_write_time(*first);
    EXPECT_EQ(PictureActions::file(pictureOf(gif)), first);
    EXPECT_EQ(fs::last_write_time(*first), written);
    // One entry means that neither a second copy nor a temporary file stayed behind.
    EXPECT_EQ(vexo::testing::folderEntries(folder).size(), 1u);

    // Present but empty data is a picture too.
    EXPECT_EQ(PictureActions::file(pictureOf({}))->filename(), "e3b0c44298fc1c149afbf4c8.png");
}

TEST_F(PictureFiles, AWriterKilledMidwayLeavesNothingUnderTheName) {
    const Bytes jpeg(200'000, 0xD8);
    const int status = vexo::testing::inForkedChild([&] {
        // The hook is set inside the forked child, so the parent's own process never has it and
        // the later call to file() there runs to its end.
        base::setAtomicWriteHookForTesting([](base::AtomicWriteStep step, const fs::path&) {
            if (step == base::AtomicWriteStep::written) vexo::testing::killHere();
        });
        PictureActions::file(pictureOf(jpeg));
    });
    // Without this check a child that ended in some other way, before writing anything, would also
    // leave no file and the test would pass for the wrong reason.
    ASSERT_TRUE(vexo::testing::killedBySIGKILL(status)) << status;
    const fs::path final = folder / PictureActions::fileName(jpeg);
    EXPECT_FALSE(fs::exists(final));
    // The next call writes it whole.
    EXPECT_EQ(PictureActions::file(pictureOf(jpeg)), final);
    EXPECT_EQ(fs::file_size(final), jpeg.size());
}

}  // namespace
}  // namespace vexo::parley
