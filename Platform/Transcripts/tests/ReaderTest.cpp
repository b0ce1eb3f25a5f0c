// Tests of the incremental transcript reader on real files: lines as they are completed, bad lines,
// files that shrink, are replaced or move, lines longer than the chunk and longer than allowed.

#include "Transcripts/Reader.h"

#include "Base/FileIO.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vexo::transcripts {
namespace {

namespace fs = std::filesystem;

std::string readerPrompt(std::string_view uuid, std::string_view text) {
    return R"({"type":"user","uuid":")" + std::string(uuid) + R"(","message":{"content":")" + std::string(text) + "\"}}\n";
}

struct ReaderFile : ::testing::Test {
    vexo::testing::ScratchFolder folder;
    fs::path file = folder.path() / "t.jsonl";
    Reader reader{"claude"};

    void append(const std::string& text) { std::ofstream(file, std::ios::app | std::ios::binary) << text; }
    std::vector<std::string> texts(const LogContent& content) {
        std::vector<std::string> out;
        for (const Entry& entry : content.entries) out.push_back(entry.user() ? entry.user()->text : "?");
        return out;
    }
};

TEST_F(ReaderFile, ACutLastLineWaitsForItsLineFeed) {
    append(readerPrompt("a", "one"));
    std::string second = readerPrompt("b", "two");
    append(second.substr(0, 20));
    std::optional<LogContent> first = reader.fold(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(texts(*first), std::vector<std::string>{"one"});
    EXPECT_FALSE(reader.fold(file));  // nothing new: nothing given
    append(second.substr(20));
    std::optional<LogContent> both = reader.fold(file);
    ASSERT_TRUE(both);
    EXPECT_EQ(texts(*both), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(reader.offset(), fs::file_size(file));
}

TEST_F(ReaderFile, BadLinesAreSkippedForGood) {
    append("\n\nnot json\n[1,2]\n\"text\"\n" + readerPrompt("a", "one"));
    std::optional<LogContent> content = reader.fold(file);
    ASSERT_TRUE(content);
    EXPECT_EQ(texts(*content), std::vector<std::string>{"one"});
    EXPECT_EQ(reader.offset(), fs::file_size(file));
}

TEST_F(ReaderFile, AShorterRewriteStartsOverWithAFreshParser) {
    append(R"({"type":"custom-title","customTitle":"Mine"})" "\n" + readerPrompt("a", "one") + readerPrompt("b", "two"));
    ASSERT_TRUE(reader.fold(file));
    base::writeFileAtomically(file, std::string(R"({"type":"ai-title","aiTitle":"Agent's"})" "\n"));
    std::optional<LogContent> again = reader.fold(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->entries.empty());
    EXPECT_EQ(again->title, "Agent's");  // the person's title was forgotten with the old parser
}

TEST_F(ReaderFile, AReplacementByALongerFileStartsOverAndAMovedFileGoesOn) {
    append(readerPrompt("a", "one"));
    ASSERT_TRUE(reader.fold(file));
    // Another file, longer than the offset, takes the path: read from its start.
    fs::path other = folder.path() / "other.jsonl";
    std::ofstream(other) << readerPrompt("x", "new one") << readerPrompt("y", "new two");
    fs::rename(other, file);
    std::optional<LogContent> replaced = reader.fold(file);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(texts(*replaced), (std::vector<std::string>{"new one", "new two"}));

    // The same file under another name is read on from its offset.
    fs::path moved = folder.path() / "moved.jsonl";
    fs::rename(file, moved);
    std::ofstream(moved, std::ios::app) << readerPrompt("z", "three");
    std::optional<LogContent> moving = reader.fold(moved);
    ASSERT_TRUE(moving);
    EXPECT_EQ(texts(*moving), (std::vector<std::string>{"new one", "new two", "three"}));
}

TEST_F(ReaderFile, ALineLongerThanTheChunkIsReadWhole) {
    std::string big(20 << 20, 'x');
    append(readerPrompt("a", "one") + readerPrompt("b", big) + readerPrompt("c", "three"));
    std::optional<LogContent> content = reader.fold(file);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->entries.size(), 3u);
    EXPECT_EQ(content->entries[1].user()->text.size(), big.size());
    EXPECT_EQ(reader.offset(), fs::file_size(file));
}

TEST_F(ReaderFile, ALineLongerThanAllowedIsSkippedAndItsBytesConsumed) {
    // Small limits stand for 8 and 64 MiB: a 3 KiB line grows the chunk to 4 KiB, a 10 KiB line is
    // given up at 4 KiB.
    Reader small("claude", {.chunk = 1024, .longestLine = 4096});
    std::string huge = readerPrompt("b", std::string(10 << 10, 'x'));
    append(readerPrompt("a", std::string(3 << 10, 'y')) + huge.substr(0, huge.size() - 10));
    // Written in two goes: the first pass consumes what there is, the next finds the line's end.
    std::optional<LogContent> first = small.fold(file);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->entries.size(), 1u);
    EXPECT_EQ(small.offset(), fs::file_size(file));
    append(huge.substr(huge.size() - 10) + readerPrompt("c", "three"));
    std::optional<LogContent> after = small.fold(file);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->entries.size(), 2u);
    EXPECT_EQ(after->entries[1].user()->text, "three");
    EXPECT_EQ(small.offset(), fs::file_size(file));
}

TEST_F(ReaderFile, AMissingFileGivesNothingAndAStopEndsThePass) {
    EXPECT_FALSE(reader.fold(folder.path() / "none.jsonl"));
    append(readerPrompt("a", "one") + readerPrompt("b", "two"));
    std::atomic<bool> stop = true;
    EXPECT_FALSE(reader.fold(file, &stop));
    EXPECT_EQ(reader.offset(), 0u);
}

TEST_F(ReaderFile, CodexReaderParsesRollouts) {
    Reader codex("codex");
    append(R"({"type":"turn_context","payload":{"model":"gpt-5"}})" "\n");
    std::optional<LogContent> content = codex.fold(file);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->model, "gpt-5");
    EXPECT_EQ(codex.agent(), "codex");
}

}  // namespace
}  // namespace vexo::transcripts
