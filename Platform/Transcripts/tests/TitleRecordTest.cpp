// Tests of the title record: its exact line, appended after everything else, never a new file.

#include "Transcripts/TitleRecord.h"

#include "Base/FileIO.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::transcripts {
namespace {

// A transcript whose last line was cut short (its writer killed mid-line) keeps that line as it is:
// the record goes on a line of its own, so the cut line and the record each read as what they are.
TEST(TitleRecord, AppendsOneCompactLineAtTheEnd) {
    vexo::testing::ScratchFolder folder;
    const std::string record = "{\"type\":\"custom-title\",\"customTitle\":\"Fix \\\"the\\\" a/b\",\"sessionId\":\"t-1\"}\n";
    std::filesystem::path whole = folder.file("whole.jsonl", "{\"type\":\"user\"}\n");
    appendTitleRecord(whole, "Fix \"the\" a/b", "t-1");
    EXPECT_EQ(base::readTextFile(whole), "{\"type\":\"user\"}\n" + record);
    std::filesystem::path file = folder.file("t.jsonl", "{\"type\":\"user\"}\n{\"cut\":");
    appendTitleRecord(file, "Fix \"the\" a/b", "t-1");
    EXPECT_EQ(base::readTextFile(file), "{\"type\":\"user\"}\n{\"cut\":\n" + record);
    std::filesystem::path empty = folder.file("empty.jsonl", "");
    appendTitleRecord(empty, "Fix \"the\" a/b", "t-1");
    EXPECT_EQ(base::readTextFile(empty), record);
    EXPECT_THROW(appendTitleRecord(folder.path() / "missing.jsonl", "x", "t"), base::FileError);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.jsonl"));
}

}  // namespace
}  // namespace vexo::transcripts
