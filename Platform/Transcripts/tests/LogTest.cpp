// Tests of the transcript log: joining results to calls, cutting kept texts, the change count, and
// entries shared between copies.

#include "Transcripts/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::transcripts {
namespace {

// Drives a Log by hand: tool and text entries are appended, results are joined to them by id, and
// the entries, the change count and the copies are then checked. The tests pin down what counts as
// a change, where a result lands when ids repeat, how long a kept text may be, and that a copy is
// unaffected by later calls on the log.
Entry toolEntry(const std::string& id, const std::string& name = "Bash") {
    return Entry{id, Tool{.name = name, .summary = "", .input = "{}"}, std::nullopt};
}
Entry textEntry(const std::string& id, const std::string& text) { return Entry{id, Entry::Assistant{text}, std::nullopt}; }

TEST(Log, ResultsJoinTheLatestToolEntryOfTheirCall) {
    Log log;
    // A result that comes before its call is dropped, not held back: the first t1 entry below
    // still ends without one.
    log.finish("t1", "early", false);  // no call yet
    EXPECT_TRUE(log.entries().empty());

    log.append(toolEntry("t1"));
    log.append(textEntry("x", "reply"));
    log.append(toolEntry("t1"));  // the same id again: results go to this one
    log.finish("t1", "first", false);
    log.finish("t1", "second", true);  // a later result replaces the earlier one
    log.finish("x", "not a tool", false);
    log.finish("unknown", "dropped", false);

    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_FALSE(log.entries()[0].tool()->result);
    // The id x exists but belongs to a reply, so the result offered to it changed nothing.
    EXPECT_EQ(log.entries()[1], textEntry("x", "reply"));
    EXPECT_EQ(log.entries()[2].tool()->result, "second");
    EXPECT_TRUE(log.entries()[2].tool()->failed);
}

TEST(Log, CutKeepsSixThousandCharactersAndMarksTheCut) {
    std::string exact(6000, 'a');
    EXPECT_EQ(Log::cut(exact), exact);
    EXPECT_EQ(Log::cut(exact + "b"), exact + "\n\xE2\x80\xA6");
    // Characters, not bytes: 6000 accented letters stay whole.
    std::string accented;
    // Each letter is an e plus a combining accent, three bytes and two code points. The text is
    // 18000 bytes long yet counts as 6000 characters.
    for (int i = 0; i < 6000; ++i) accented += "e\xCC\x81";
    EXPECT_EQ(Log::cut(accented), accented);
    EXPECT_EQ(Log::cut("abc", 2), "ab\n\xE2\x80\xA6");

    Log log;
    log.append(toolEntry("t"));
    // The cut is made by finish itself, so callers may pass a result of any length.
    log.finish("t", std::string(10000, 'r'), false);
    EXPECT_EQ(*log.entries()[0].tool()->result, std::string(6000, 'r') + "\n\xE2\x80\xA6");
}

TEST(Log, CountsOnlyRealChanges) {
    Log log;
    log.setModel("opus");
    log.setCwd("/w");
    log.append(toolEntry("t"));
    log.finish("t", "done", false);
    std::uint64_t changes = log.changes();
    // One each for the model, the folder, the append and the result. The same four values again,
    // or a result for an unknown id, add nothing.
    EXPECT_EQ(changes, 4u);
    log.setModel("opus");
    log.setCwd("/w");
    log.finish("t", "done", false);
    log.finish("none", "x", false);
    EXPECT_EQ(log.changes(), changes);
    log.setTitle("A");
    EXPECT_EQ(log.changes(), changes + 1);
}

TEST(Log, CopiesShareEntriesAndStayAsTheyWereWhenTheLogGoesOn) {
    Log log;
    for (int i = 0; i < 600; ++i) log.append(textEntry("e" + std::to_string(i), "text " + std::to_string(i)));
    log.append(toolEntry("t"));
    LogContent copy = log.content();
    // Equal addresses prove that both sides hold the very same entry object.
    EXPECT_EQ(&copy.entries[5], &log.entries()[5]);  // shared, not copied

    log.append(textEntry("late", "after the copy"));
    // This changes entry 600, which the copy also holds; the log must give itself a new version,
    // and the copy's entry stays without a result.
    log.finish("t", "result", false);
    log.setTitle("T");
    EXPECT_EQ(copy.entries.size(), 601u);
    EXPECT_FALSE(copy.entries[600].tool()->result);
    EXPECT_FALSE(copy.title);
    EXPECT_EQ(log.entries()[600].tool()->result, "result");
    EXPECT_EQ(&copy.entries[5], &log.entries()[5]);  // untouched chunks stay shared

    EXPECT_NE(copy, log.content());
    LogContent again = log.content();
    EXPECT_EQ(again, log.content());
    std::size_t seen = 0;
    for (const Entry& entry : again.entries) seen += entry.id.empty() ? 0 : 1;
    // 600 texts, the tool and the late entry; walking them all shows that iteration crosses the
    // chunks without loss or repeat.
    EXPECT_EQ(seen, 602u);
}

}  // namespace
}  // namespace vexo::transcripts
