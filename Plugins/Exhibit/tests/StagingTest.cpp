// Staging a file or folder for upload: names, exclusions, links, limits checked as the copy is made,
// the packed archive, and the work folders a killed run leaves.

#include "Publisher/Publisher.h"
#include "Publisher/WorkFolders.h"

#include "Base/FileIO.h"
#include "Base/Process.h"
#include "Base/UserFolders.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/Forked.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace vexo::exhibit {
namespace {

namespace fs = std::filesystem;
using vexo::testing::ScratchFolder;

// Gives each staging test a scratch folder in which it writes a small source tree, stages it into
// a work folder and inspects the copy. Sources and work folders lie side by side, so a test can
// also check that the source was left as it was. Refusals are compared by their full message
// through `failure`, and the amount copied through `stagedBytes`. The last test leaves staging
// aside and follows the life of work folders across processes.
struct Staging : ::testing::Test {
    ScratchFolder scratch;
    // Has to be declared after `scratch`, whose path its initializer reads.
    fs::path work = scratch.path() / "work";

    Staging() { fs::create_directories(work); }

    // Takes a size instead of text because the limit tests count bytes; 0 makes an empty file.
    fs::path write(const fs::path& relative, std::size_t size, char fill = 'x') {
        fs::path path = scratch.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, fill);
        return path;
    }
    // Bytes of regular files below the folder.
    static std::uintmax_t stagedBytes(const fs::path& folder) {
        std::uintmax_t total = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) total += entry.file_size();
        return total;
    }
    // Catches only `PublishError`, so an exception of another type escapes and fails the test
    // instead of passing for a refusal.
    static std::string failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const PublishError& error) {
            return error.description();
        }
        return "no failure";
    }
};

TEST_F(Staging, ALoneFileIsTheIndexPageWhenItIsHTMLAndKeepsItsNameOtherwise) {
    // The upper-case, three-letter extension shows that HTML is recognized in either case and as
    // ".htm" too.
    fs::path page = write("Report.HTM", 10);
    fs::path site = Publisher::stage(page, work, {});
    EXPECT_TRUE(fs::is_regular_file(site / "index.html"));

    fs::path otherWork = scratch.path() / "work2";
    fs::create_directories(otherWork);
    fs::path notes = write(".env", 10);
    EXPECT_TRUE(fs::is_regular_file(Publisher::stage(notes, otherWork, {}) / ".env")) << "a lone file is never excluded";
}

TEST(PageAddresses, NameTheStagedFileBelowTheSiteAndKeepItsQuery) {
    struct Case {
        const char* site;
        const char* page;
        const char* address;
    };
    // Index pages are served at the site's own address, so no name is added. For other files a
    // missing slash is put in, and the name is escaped: a bare "#" in "My plot #1.png" would start
    // a fragment. The site's query and fragment move behind the file name.
    for (const Case& c : {Case{"https://pages.test/p/a/", "index.html", "https://pages.test/p/a/"},
                          Case{"https://pages.test/p/a/", "notes.md", "https://pages.test/p/a/notes.md"},
                          Case{"https://pages.test/p/a", "My plot #1.png", "https://pages.test/p/a/My%20plot%20%231.png"},
                          Case{"https://pages.test/p/a?key=1#top", "paper.pdf", "https://pages.test/p/a/paper.pdf?key=1#top"},
                          Case{"https://pages.test", "paper.pdf", "https://pages.test/paper.pdf"}})
        EXPECT_EQ(Publisher::pageAddress(URL(c.site), c.page).string(), c.address) << c.site << " " << c.page;
}

TEST_F(Staging, AFolderLeavesOutExcludedEntriesAndLinksThatLeaveItAndNeverTouchesTheSource) {
    write("site/index.html", 5);
    write("site/.env.local", 5);
    write("site/.envrc", 5);
    write("site/web/node_modules/lib/a.js", 5);
    write("site/web/app.js", 5);
    write("site/.git/HEAD", 5);
    // An absolute link to a file outside the folder.
    fs::create_symlink("/etc/passwd", scratch.path() / "site" / "passwd");
    write("outside.html", 7);
    // Relative to "site/web" this resolves to the "outside.html" written above, which exists; the
    // link is therefore left out for where it leads, not for being broken.
    fs::create_symlink("../../outside.html", scratch.path() / "site" / "web" / "escape.html");
    // Absolute, yet its target lies inside the folder, so what counts is where a link ends and not
    // how it is written.
    fs::create_symlink(scratch.path() / "site" / "web" / "app.js", scratch.path() / "site" / "alias.js");
    fs::path site = Publisher::stage(scratch.path() / "site", work, {});
    EXPECT_TRUE(fs::exists(site / "index.html"));
    EXPECT_TRUE(fs::exists(site / ".envrc"));
    EXPECT_TRUE(fs::exists(site / "web" / "app.js"));
    EXPECT_FALSE(fs::exists(site / ".env.local"));
    EXPECT_FALSE(fs::exists(site / "web" / "node_modules"));
    EXPECT_FALSE(fs::exists(site / ".git"));
    // `symlink_status` looks at the link itself; a plain `exists` would follow it and miss a link
    // that was copied but leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(site / "passwd")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(site / "web" / "escape.html")));
    // A link that stays in the folder goes up as the file it names, not as a local path.
    EXPECT_FALSE(fs::is_symlink(site / "alias.js"));
    EXPECT_EQ(fs::file_size(site / "alias.js"), 5u);
    EXPECT_TRUE(fs::exists(scratch.path() / "site" / ".env.local")) << "the source is only read";

    fs::path archive = work / "site.tar.gz";
    Publisher::tar(site, archive);
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    // Only the owner may read or write the archive.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    base::RunRequest list;
    list.command = base::ProcessCommand{"/usr/bin/tar", {"-tzf", archive.string()}, std::nullopt, std::nullopt};
    std::string listing = base::runProcess(list).outputText();
    // Entries are relative to the site ("./"), and the newline in the pattern makes the match run
    // to the end of the entry's name.
    EXPECT_NE(listing.find("./index.html\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("./web/app.js\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("node_modules"), std::string::npos) << listing;
    EXPECT_THROW(Publisher::tar(site, archive), base::FileError) << "an archive is always a new file";
}

TEST_F(Staging, NothingToPublishAndNothingThereAreNoFile) {
    // Both entries are excluded ones, so the folder has content but nothing remains to stage.
    write("only/.git/HEAD", 5);
    write("only/.DS_Store", 5);
    fs::path only = scratch.path() / "only";
    EXPECT_EQ(failure([&] { Publisher::stage(only, work, {}); }),
              "No file or folder at " + only.string() + " (nothing to publish in it).");
    // A file of zero bytes gets the same answer as a folder with nothing left in it; a path that
    // does not exist, below, gets the message without the bracketed reason.
    fs::path empty = write("empty.html", 0);
    fs::path work2 = scratch.path() / "w2";
    fs::create_directories(work2);
    EXPECT_EQ(failure([&] { Publisher::stage(empty, work2, {}); }),
              "No file or folder at " + empty.string() + " (nothing to publish in it).");
    fs::path work3 = scratch.path() / "w3";
    fs::create_directories(work3);
    EXPECT_EQ(failure([&] { Publisher::stage(scratch.path() / "gone", work3, {}); }),
              "No file or folder at " + (scratch.path() / "gone").string() + ".");
}

TEST_F(Staging, LimitsHoldFileByFileAndStopTheCopyAtTheFirstBreach) {
    // The first value is the limit for one file, the second for the whole artifact, both in bytes.
    // The messages below speak of 25 MiB and 1 GiB even with these small limits.
    Publisher::Limits limits{1000, 4000};
    write("fits/a.bin", 1000);
    fs::path w1 = scratch.path() / "w1";
    fs::create_directories(w1);
    EXPECT_EQ(stagedBytes(Publisher::stage(scratch.path() / "fits", w1, limits)), 1000u) << "a file at the limit passes";

    write("over/big.bin", 1001);
    fs::path w2 = scratch.path() / "w2";
    fs::create_directories(w2);
    EXPECT_EQ(failure([&] { Publisher::stage(scratch.path() / "over", w2, limits); }),
              "big.bin is over the 25 MiB limit for one file.");
    EXPECT_EQ(stagedBytes(w2), 0u) << "the file was refused before it was copied";

    // 64 files of 1000 bytes make 64,000 against a total of 4000, so the fifth file copied already
    // breaks the limit, whichever folder it comes from.
    for (int i = 0; i < 64; ++i) write("tree/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin", 1000);
    fs::path w3 = scratch.path() / "w3";
    fs::create_directories(w3);
    EXPECT_EQ(failure([&] { Publisher::stage(scratch.path() / "tree", w3, limits); }),
              "The artifact is over the 1 GiB limit for one publish.");
    // A check made only after copying would leave all 64,000 bytes here.
    EXPECT_LE(stagedBytes(w3), 4000u + 1000u) << "at most the limit and one file were staged";

    write("exact/a.bin", 1000);
    write("exact/b.bin", 1000);
    write("exact/c.bin", 1000);
    write("exact/d.bin", 1000);
    fs::path w4 = scratch.path() / "w4";
    fs::create_directories(w4);
    EXPECT_EQ(stagedBytes(Publisher::stage(scratch.path() / "exact", w4, limits)), 4000u) << "a total at the limit passes";
}

TEST_F(Staging, WorkFoldersLeftByAKilledRunGoAtTheNextStartAndThoseInUseStay) {
    // An explicit root keeps the sweep below away from the user's real cache folder; the default
    // root is only compared at the end.
    const fs::path root = scratch.path() / "cache" / "VEXO" / "Publishing";
    // A killed run: its folder is made and locked in a forked copy that dies holding it.
    int status = vexo::testing::inForkedChild([&] {
        // Dying by SIGKILL runs no destructors, so the folder stays on disk while the system drops
        // its lock. A normal return would let `WorkFolder` delete it.
        std::unique_ptr<WorkFolder> left = WorkFolders::make(Publisher::workFolderPrefix, root);
        // Exiting with a code is not death by SIGKILL, so a failed `make` shows up in the parent's
        // assertion.
        if (!left) ::_exit(3);
        std::ofstream(left->path / "site.tar.gz") << "half an archive";
        vexo::testing::killHere();
    });
    ASSERT_TRUE(vexo::testing::killedBySIGKILL(status));
    std::unique_ptr<WorkFolder> running = WorkFolders::make(Publisher::workFolderPrefix, root);
    ASSERT_TRUE(running);
    // Two entries: making a new work folder does not itself sweep away the old one.
    EXPECT_EQ(vexo::testing::folderEntries(root).size(), 2u);
    struct stat info {};
    ASSERT_EQ(::stat(running->path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The result is the number of folders removed. The one held by `running` is still locked,
    // which is how it is told from the abandoned one.
    EXPECT_EQ(WorkFolders::removeLeft(root), 1u);
    EXPECT_EQ(vexo::testing::folderEntries(root), std::vector<std::string>{running->path.filename().string()});
    // Copied first, because the path goes away with `running`, whose release deletes the folder.
    const fs::path path = running->path;
    running.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(WorkFolders::root(), vexo::base::cacheHome() / "VEXO" / "Publishing");
}

}  // namespace
}  // namespace vexo::exhibit
