// Tests of the title record: its exact line, appended after everything else, never a new file.

#include "Transcripts/TitleRecord.h"

#include "Base/FileIO.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::transcripts {
namespace {

TEST(TitleRecord, AppendsOneCompactLineAtTheEnd) {
    vexo::testing::ScratchFolder folder;
    std::filesystem::path file = folder.file("t.jsonl", "{\"type\":\"user\"}\n{\"cut\":");
    appendTitleRecord(file, "Fix \"the\" a/b", "t-1");
    EXPECT_EQ(base::readTextFile(file),
              "{\"type\":\"user\"}\n{\"cut\":{\"type\":\"custom-title\",\"customTitle\":\"Fix \\\"the\\\" a/b\",\"sessionId\":\"t-1\"}\n");
    EXPECT_THROW(appendTitleRecord(folder.path() / "missing.jsonl", "x", "t"), base::FileError);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.jsonl"));
}

}  // namespace
}  // namespace vexo::transcripts
