// Tests of incremental transcript folding on real files: a cut last line, a shrunk or replaced
// file, a line longer than the chunk, and the six kept fold states.

#include "TranscriptFolds.h"

#include "UsageFixture.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::dossier {
namespace {

namespace fs = std::filesystem;

// Drives one TranscriptFolds over real files in a scratch folder, so every fold in a test starts
// from the state that earlier folds left behind. The tests change the file between folds by
// appending, replacing, shrinking or removing it, then check the totals together with the byte
// offset reached. An offset equal to the file size means that no unfinished line is left waiting.
std::string promptLine(std::string_view text) {
    return R"({"type":"user","message":{"content":")" + std::string(text) + "\"}}\n";
}

struct FoldsFile : ::testing::Test {
    vexo::testing::ScratchFolder folder;
    fs::path file = folder / "t.jsonl";
    TranscriptFolds folds{folder / "pasted"};

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next fold. Binary mode keeps byte counts equal to the offsets checked.
    static void append(const fs::path& to, std::string_view text) {
        std::ofstream(to, std::ios::app | std::ios::binary) << text;
    }
    std::int64_t prompts(const fs::path& of) { return folds.fold(of).value().prompts; }
};

TEST_F(FoldsFile, UsageFixtureWaitsForTheCutLastLine) {
    append(file, usageFixture);
    EXPECT_EQ(tokensOf(*folds.fold(file)), beforeE);
    // A second fold with no new bytes must not add the same lines again.
    EXPECT_EQ(tokensOf(*folds.fold(file)), beforeE);
    EXPECT_LT(*folds.offset(file), fs::file_size(file));
    append(file, "\n");
    EXPECT_EQ(tokensOf(*folds.fold(file)), afterE);
    EXPECT_EQ(*folds.offset(file), fs::file_size(file));

    // Folded anew (another file at the path, or one that shrank), nothing counts as seen before.
    const fs::path copy = folder / "copy.jsonl";
    // The copy has the same bytes and size, so only the file behind the path changes. Adding to
    // the old totals would give 2058 input tokens instead of 1029.
    fs::copy_file(file, copy);
    fs::rename(copy, file);
    EXPECT_EQ(tokensOf(*folds.fold(file)), afterE);
    // Cuts the file right after the last complete line, which removes message E.
    fs::resize_file(file, usageFixture.rfind('\n') + 1);
    EXPECT_EQ(tokensOf(*folds.fold(file)), beforeE);
}

TEST_F(FoldsFile, ShrunkOrReplacedFilesAreFoldedFromTheStart) {
    append(file, promptLine("one") + promptLine("two") + promptLine("three"));
    EXPECT_EQ(prompts(file), 3);
    fs::remove(file);
    append(file, promptLine("one"));
    EXPECT_EQ(prompts(file), 1);

    // The four lines take 168 bytes, more than the 44 already folded, so size alone cannot reveal
    // the replacement.
    const fs::path longer = folder / "longer.jsonl";
    append(longer, promptLine("a") + promptLine("b") + promptLine("c") + promptLine("d"));
    fs::rename(longer, file);
    EXPECT_EQ(prompts(file), 4);

    fs::remove(file);
    EXPECT_FALSE(folds.fold(file));
    EXPECT_FALSE(folds.offset(file));
}

TEST_F(FoldsFile, BlankLinesAreSkippedAndALongLineIsFedOnce) {
    append(file, "\n\n\n");
    EXPECT_EQ(*folds.fold(file), Transcript());
    // Blank lines feed nothing, yet their three newline bytes count as read.
    EXPECT_EQ(*folds.offset(file), 3u);

    append(file, promptLine(std::string(20 << 20, 'x')));
    EXPECT_EQ(prompts(file), 1);
    append(file, promptLine("after"));
    EXPECT_EQ(prompts(file), 2);
    EXPECT_EQ(*folds.offset(file), fs::file_size(file));
}

TEST_F(FoldsFile, TheSeventhTranscriptEvictsTheLeastRecentlyRead) {
    std::vector<fs::path> files;
    for (int i = 0; i < 7; ++i) {
        files.push_back(folder / ("t" + std::to_string(i) + ".jsonl"));
        append(files.back(), promptLine("hello"));
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(prompts(files[i]), 1);
    // Reading file 0 again leaves file 1 as the oldest, so file 6 pushes out file 1.
    EXPECT_EQ(prompts(files[0]), 1);  // now the most recent
    EXPECT_EQ(prompts(files[6]), 1);
    EXPECT_FALSE(folds.offset(files[1]));
    for (int i : {0, 2, 3, 4, 5, 6}) EXPECT_TRUE(folds.offset(files[i])) << i;
    EXPECT_EQ(prompts(files[1]), 1);  // folded from byte 0, not twice
}

}  // namespace
}  // namespace vexo::dossier
