// Tests of reading JSON lines from the end in growing windows, and from the head.

#include "Transcripts/JSONLTail.h"

#include "Base/Json.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::transcripts {
namespace {

// The "n" member of each visited record, in visiting order; stops at `stopAt`.
struct SeenNumbers {
    std::vector<std::int64_t> numbers;
    std::int64_t stopAt = -1;

    JSONLTail::Visitor visitor() {
        return [this](const base::Json& record) {
            const base::Json* n = record.find("n");
            numbers.push_back(n && n->asInt64() ? *n->asInt64() : -1);
            return numbers.back() == stopAt;
        };
    }
};

TEST(JSONLTail, EmptyOrMissingFileVisitsNothing) {
    testing::ScratchFolder folder;
    for (const std::filesystem::path& path : {folder.file("empty.jsonl"), folder / "missing.jsonl"}) {
        SeenNumbers seen;
        EXPECT_FALSE(JSONLTail::scan(path, seen.visitor()));
        JSONLTail::head(path, seen.visitor());
        EXPECT_TRUE(seen.numbers.empty());
    }
}

TEST(JSONLTail, VisitsRecordsNewestFirstSkippingNonObjects) {
    testing::ScratchFolder folder;
    auto path = folder.file("t.jsonl", "{\"n\":1}\n[1,2]\n\n{\"n\":2}\n42\nnot json\n{\"n\":3}\n{\"n\":4, \"half");
    SeenNumbers seen;
    EXPECT_FALSE(JSONLTail::scan(path, seen.visitor()));
    EXPECT_EQ(seen.numbers, (std::vector<std::int64_t>{3, 2, 1}));
}

TEST(JSONLTail, VisitorStopsTheScan) {
    testing::ScratchFolder folder;
    std::string content;
    for (int n = 0; n < 20; ++n) content += "{\"n\":" + std::to_string(n) + "}\n";
    auto path = folder.file("t.jsonl", content);
    SeenNumbers seen{.stopAt = 19};
    EXPECT_TRUE(JSONLTail::scan(path, seen.visitor(), {.start = 16}));
    EXPECT_EQ(seen.numbers, (std::vector<std::int64_t>{19}));
}

TEST(JSONLTail, RecordStraddlingAWindowBoundaryComesWholeOnce) {
    testing::ScratchFolder folder;
    std::string big = "{\"n\":1,\"text\":\"" + std::string(300 * 1024, '.') + "\"}";
    auto path = folder.file("t.jsonl", "{\"n\":0}\n" + big + "\n{\"n\":2}\n");
    std::vector<std::size_t> textSizes;
    SeenNumbers seen;
    auto count = seen.visitor();
    EXPECT_FALSE(JSONLTail::scan(path, [&](const base::Json& record) {
        const base::Json* text = record.find("text");
        textSizes.push_back(text && text->asString() ? text->asString()->size() : 0);
        return count(record);
    }));
    EXPECT_EQ(seen.numbers, (std::vector<std::int64_t>{2, 1, 0}));
    // A line past the line reader's whole line comes condensed: its long text cut to 32 KiB, with
    // an escaped line feed and an ellipsis after it.
    EXPECT_EQ(textSizes, (std::vector<std::size_t>{0, 32 * 1024 + std::string("\n\u2026").size(), 0}));
}

// Lines of 20 MB: one of text comes condensed with its other members; one that is mostly
// structure (an array of numbers) is skipped rather than made into a value tree of its size. The
// same holds from the head.
TEST(JSONLTail, HugeLinesComeCondensedOrNotAtAll) {
    testing::ScratchFolder folder;
    std::string numbers = "{\"n\":1,\"data\":[";
    while (numbers.size() < 20 * 1024 * 1024) numbers += "12345,67890,";
    numbers += "0]}";
    std::string text = "{\"n\":2,\"text\":\"" + std::string(20 * 1024 * 1024, 'x') + "\",\"after\":\"kept\"}";
    auto path = folder.file("t.jsonl", "{\"n\":0}\n" + numbers + "\n" + text + "\n{\"n\":3}\n");
    std::vector<std::string> after;
    SeenNumbers seen;
    auto count = seen.visitor();
    auto visit = [&](const base::Json& record) {
        const base::Json* member = record.find("after");
        after.push_back(member && member->asString() ? *member->asString() : "");
        return count(record);
    };
    EXPECT_FALSE(JSONLTail::scan(path, visit, {.start = 262144, .limit = 64 * 1024 * 1024}));
    EXPECT_EQ(seen.numbers, (std::vector<std::int64_t>{3, 2, 0}));
    EXPECT_EQ(after, (std::vector<std::string>{"", "kept", ""}));

    seen.numbers.clear();
    auto head = folder.file("head.jsonl", "{\"n\":0}\n" + numbers + "\n{\"n\":3}\n");
    JSONLTail::head(head, seen.visitor(), 32 * 1024 * 1024);
    EXPECT_EQ(seen.numbers, (std::vector<std::int64_t>{0, 3}));
}

TEST(JSONLTail, StopsOnceTheLimitIsRead) {
    // 90 lines of 9 bytes; windows of 18, 36 and 72 bytes reach 126 bytes from the end, past the
    // limit of 100. The last window's first line waits for a window that never comes.
    testing::ScratchFolder folder;
    std::string content;
    for (int n = 10; n < 100; ++n) content += "{\"n\":" + std::to_string(n) + "}\n";
    auto path = folder.file("t.jsonl", content);
    SeenNumbers seen;
    EXPECT_FALSE(JSONLTail::scan(path, seen.visitor(), {.start = 18, .limit = 100}));
    std::vector<std::int64_t> expected;
    for (int n = 99; n >= 87; --n) expected.push_back(n);
    EXPECT_EQ(seen.numbers, expected);
}

TEST(JSONLTail, HeadDropsALineTheByteCountMayHaveCut) {
    testing::ScratchFolder folder;
    auto path = folder.file("t.jsonl", "{\"n\":1}\nnull\n{\"n\":2}");  // 20 bytes
    struct Case {
        std::size_t bytes;
        std::vector<std::int64_t> numbers;
    };
    for (const Case& c : {Case{20, {1}}, Case{21, {1, 2}}, Case{5, {}}, Case{7, {}}, Case{8, {1}}}) {
        SCOPED_TRACE(c.bytes);
        SeenNumbers seen;
        JSONLTail::head(path, seen.visitor(), c.bytes);
        EXPECT_EQ(seen.numbers, c.numbers);
    }
}

TEST(JSONLTail, HeadStopsWhenTheVisitorAsks) {
    testing::ScratchFolder folder;
    auto path = folder.file("t.jsonl", "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
    SeenNumbers seen{.stopAt = 2};
    JSONLTail::head(path, seen.visitor());
    EXPECT_EQ(seen.numbers, (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace vexo::transcripts
