// The transcript tail reader on fixture transcripts big enough to need each window: 256 KiB, then
// 1, 4 and 16 MiB; the first piece of a window dropped; long lines skipped; the record filters
// and the one-line summaries of tool calls. Large stretches are holes in sparse files, read as
// one undecodable piece.

#include "Recent.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::strands {
namespace {

using Recent::Message;
using Recent::Role;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

std::string user(const std::string& text) { return R"({"type":"user","message":{"content":")" + text + R"("}})"; }

// Writes a transcript line by line; `at` leaves a hole (ending in a line break) so that the next
// line starts exactly at the offset.
class Transcript {
public:
    explicit Transcript(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~Transcript() { ::close(fd_); }

    Transcript& line(const std::string& text) {
        std::string bytes = text + "\n";
        EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_)), static_cast<ssize_t>(bytes.size()));
        size_ += bytes.size();
        return *this;
    }
    Transcript& at(std::uint64_t offset) {
        EXPECT_GT(offset, size_);
        EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(offset - 1)), 0);
        size_ = offset - 1;
        return line("");
    }
    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

std::vector<std::string> texts(const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const Message& message : messages) out.push_back(message.text);
    return out;
}

class RecentTest : public ::testing::Test {
protected:
    testing::ScratchFolder folder;
    std::filesystem::path file(const std::string& name) { return folder.path() / name; }
};

TEST_F(RecentTest, ASmallFileIsReadWholeWithItsFirstLine) {
    Transcript small(file("small.jsonl"));
    small.line(user("first")).at(200 * KiB).line(user("last"));
    EXPECT_EQ(texts(Recent::messages(small.path(), 10, true)), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(texts(Recent::messages(small.path(), 1, true)), std::vector<std::string>{"last"});
    Transcript empty(file("empty.jsonl"));
    EXPECT_TRUE(Recent::messages(empty.path(), 10, true).empty());
    EXPECT_TRUE(Recent::messages(file("missing.jsonl"), 10, true).empty());
}

TEST_F(RecentTest, WindowsGrowUntilEnoughMessagesAreFound) {
    const std::uint64_t size = 14 * MiB;
    Transcript big(file("big.jsonl"));
    big.line(user("at the start"))
        .at(size - 12 * MiB)
        .line(user("12 MiB back"))
        .at(size - 3 * MiB)
        .line(user("3 MiB back"))
        .at(size - 600 * KiB)
        .line(user("600 KiB back"))
        .at(size - KiB)
        .line(user("at the end"));
    struct Case {
        std::size_t limit;
        std::vector<std::string> found;
    };
    for (const Case& c : {
             Case{1, {"at the end"}},                                            // 256 KiB
             Case{2, {"600 KiB back", "at the end"}},                            // 1 MiB
             Case{3, {"3 MiB back", "600 KiB back", "at the end"}},              // 4 MiB
             Case{9, {"at the start", "12 MiB back", "3 MiB back", "600 KiB back", "at the end"}},  // all of it
         }) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(texts(Recent::messages(big.path(), c.limit, true)), c.found);
    }
}

TEST_F(RecentTest, AHugeFileIsReadNoFurtherThanItsLast16MiB) {
    Transcript huge(file("huge.jsonl"));
    huge.line(user("100 MiB back")).at(100 * MiB - 17 * MiB).line(user("17 MiB back")).at(100 * MiB - 15 * MiB);
    huge.line(user("15 MiB back")).at(100 * MiB - KiB).line(user("at the end"));
    EXPECT_EQ(texts(Recent::messages(huge.path(), 10, true)), (std::vector<std::string>{"15 MiB back", "at the end"}));
}

// A window that starts inside a line drops that piece even when what is left of it decodes: here
// the line's tail is a record of its own, and the whole line is not JSON.
TEST_F(RecentTest, TheFirstPieceOfAWindowIsDropped) {
    const std::uint64_t size = 300 * KiB;
    const std::string tail = user("tail of a cut line");
    const std::string last = user("last");
    Transcript cut(file("cut.jsonl"));
    cut.line(user("start"));
    cut.at(size - 256 * KiB - 20);
    cut.line(std::string(20, 'x') + tail);
    cut.at(size - last.size() - 1);
    cut.line(last);
    ASSERT_EQ(cut.size(), size);
    // Had the 256 KiB window kept its first piece, it would have held two messages and stopped.
    EXPECT_EQ(texts(Recent::messages(cut.path(), 2, true)), (std::vector<std::string>{"start", "last"}));
}

// A line over 64 KiB is condensed as it streams past: its long base64-like text goes, so the
// message it held is empty and does not count.
TEST_F(RecentTest, LinesOverSixtyFourKiBLoseTheirBase64TextAndReadingGoesOn) {
    const std::string shell = user("");
    auto sized = [&](std::size_t bytes, char fill) { return user(std::string(bytes - shell.size(), fill)); };
    Transcript lines(file("long.jsonl"));
    lines.line(user("before")).line(sized(65536, 'a')).line(sized(65537, 'b')).line(user("after"));
    std::vector<Message> found = Recent::messages(lines.path(), 10, true);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].text, "before");
    EXPECT_EQ(found[1].text, std::string(65536 - shell.size(), 'a'));
    EXPECT_EQ(found[2].text, "after");
}

TEST_F(RecentTest, OnlyThePersonsOwnTextsAndTheAgentsAnswersCount) {
    Transcript records(file("records.jsonl"));
    records.line(R"({"type":"user","isSidechain":true,"message":{"content":"from a subagent"}})")
        .line(R"({"type":"user","isMeta":true,"message":{"content":"meta"}})")
        .line(R"({"type":"user","isCompactSummary":true,"message":{"content":"summary"}})")
        .line(R"({"type":"user","message":{"content":"  <command-name>/clear</command-name>"}})")
        .line(R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok"}]}})")
        .line(R"({"type":"user","message":{"content":[{"type":"image"},{"type":"text","text":"  asked \n"}]}})")
        .line(R"({"type":"assistant","isSidechain":true,"message":{"content":[{"type":"text","text":"hidden"}]}})")
        .line(R"({"type":"assistant","message":{"content":[{"type":"text","text":"one"},{"type":"tool_use","name":"Bash","input":{"path":"/x","command":"ls\nwc"}},{"type":"text","text":" \n "},{"type":"text","text":" two "}]}})")
        .line(R"({"type":"summary","summary":"not a message"})")
        .line("not json at all")
        .line(R"({"message":{"content":"no type"}})");
    std::vector<Message> withTools = Recent::messages(records.path(), 10, true);
    EXPECT_EQ(withTools, (std::vector<Message>{{Role::user, "[image] asked"},
                                               {Role::assistant, "one"},
                                               {Role::tool, "Bash: ls"},
                                               {Role::assistant, "two"}}));
    // Without tools, tool calls are not lines and do not count toward the limit.
    EXPECT_EQ(Recent::messages(records.path(), 2, false),
              (std::vector<Message>{{Role::assistant, "one"}, {Role::assistant, "two"}}));
}

TEST_F(RecentTest, AToolCallIsOneLineNamedByItsMostTellingInput) {
    const std::string long300(300, 'q');
    Transcript tools(file("tools.jsonl"));
    tools.line(R"({"type":"assistant","message":{"content":[)"
               R"({"type":"tool_use","name":"Read","input":{"query":"q1","file_path":"/a.txt"}},)"
               R"({"type":"tool_use","input":{"other":"x"}},)"
               R"({"type":"tool_use","name":"Grep","input":{"pattern":")" + long300 + R"("}},)"
               R"({"type":"tool_use","name":"Web","input":{"url":"\n\nhttps://example.org\nnext"}},)"
               R"({"type":"tool_use","name":"Task","input":{"description":7,"prompt":"do it"}})"
               R"(]}})");
    EXPECT_EQ(texts(Recent::messages(tools.path(), 10, true)),
              (std::vector<std::string>{"Read: /a.txt", "Tool", "Grep: " + std::string(160, 'q'),
                                        "Web: https://example.org", "Task: do it"}));
}

}  // namespace
}  // namespace vexo::strands
