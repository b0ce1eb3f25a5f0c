// What the reaper reads of a transcript: its path, its last write and its scheduled wake-ups.

#include "TestSupport/FileTimes.h"
#include "Terminals/ReaperTranscript.h"

#include "Base/FileIO.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using vexo::testing::setModified;
using vexo::testing::ScratchFolder;

// Checks lastWrite() and loops() directly on files in a scratch folder, without a reaper or a
// clock. The first test builds up a transcript and its companion folder step by step and sets the
// file times by hand, counted from this fixed moment. The second rewrites one transcript for each
// case and asks whether a wake-up or cron rule still stands.
const base::Date t0{std::chrono::seconds(1797163200)};

TEST(ReaperTranscript, TakesTheLatestWriteOfTheFileAndItsCompanionFolder) {
    ScratchFolder folder;
    const auto transcript = folder / "s1.jsonl";
    // A missing transcript has no last write, which differs from a very old one.
    EXPECT_EQ(lastWrite(transcript), std::nullopt);

    base::writeFileAtomically(transcript, "{}\n");
    ASSERT_TRUE(setModified(transcript, t0));
    EXPECT_EQ(lastWrite(transcript), t0) << "no companion folder";

    std::filesystem::create_directories(folder / "s1" / "subagents");
    base::writeFileAtomically(folder / "s1" / "subagents" / "a.jsonl", "{}\n");
    // Times are set from the inside out, after everything is created, because adding an entry
    // changes its folder's own time. The file two levels down gives the answer, t0 + 10min, so the
    // search goes into subfolders.
    ASSERT_TRUE(setModified(folder / "s1" / "subagents" / "a.jsonl", t0 + 10min));
    ASSERT_TRUE(setModified(folder / "s1" / "subagents", t0 + 5min));
    ASSERT_TRUE(setModified(folder / "s1", t0 + 20min));  // the folder itself does not count
    EXPECT_EQ(lastWrite(transcript), t0 + 10min);
}

TEST(ReaperTranscript, SeesWakeUpsTheSessionScheduled) {
    ScratchFolder folder;
    const auto transcript = folder / "s.jsonl";
    // The calls are found by their exact text: the last case differs from this only by blanks
    // after the colons and commas, and does not count.
    const std::string wake = R"({"type":"tool_use","name":"ScheduleWakeup","input":{"delaySeconds":600}})";
    const std::string stopped = R"({"type":"tool_use","name":"ScheduleWakeup","input":{"stop":true}})";
    const std::string create = R"({"name":"CronCreate","input":{}})";
    const std::string remove = R"({"name":"CronDelete","input":{}})";
    struct Case {
        std::string what;
        std::string text;
        bool loops;
    };
    // Order decides within a kind: the last wake-up call or the last cron call counts. The kinds
    // are independent, so a stopped wake-up does not cancel a cron rule. A call cut off in the
    // middle of its input counts as scheduled. The 600000 filler bytes push a wake-up out of the
    // part at the end of the file that is searched.
    for (const Case& c : {
             Case{"nothing scheduled", "{\"type\":\"user\"}\n", false},
             Case{"a wake-up", wake + "\n", true},
             Case{"a wake-up stopped last", wake + "\n" + stopped + "\n", false},
             Case{"a stopped wake-up, then another", stopped + "\n" + wake + "\n", true},
             Case{"a wake-up without its end", R"({"name":"ScheduleWakeup","input":{"delay":)", true},
             Case{"a cron rule", create + "\n", true},
             Case{"a cron rule deleted", create + "\n" + remove + "\n", false},
             Case{"a cron rule after a deletion", remove + "\n" + create + "\n", true},
             Case{"a stopped wake-up and a cron rule", stopped + "\n" + create + "\n", true},
             Case{"a wake-up far back", wake + "\n" + std::string(600000, 'x') + "\n", false},
             Case{"other spelling", R"({"name": "ScheduleWakeup", "input": {}})", false},
         }) {
        SCOPED_TRACE(c.what);
        base::writeFileAtomically(transcript, c.text);
        EXPECT_EQ(loops(transcript), c.loops);
    }
    // A transcript that does not exist schedules nothing, and asking about it does not throw.
    EXPECT_FALSE(loops(folder / "missing.jsonl"));
}

}  // namespace
}  // namespace vexo::engine
