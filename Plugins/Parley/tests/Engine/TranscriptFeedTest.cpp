// Tests of the transcript feed on real files in a temporary home, on the manual clock: growth line
// by line, rewrites and atomic replacements, a 20 MiB line, the search's rhythm and Codex links,
// model-only changes, and a stopped feed that reads nothing and holds no descriptor.

#include "Feed/TranscriptFeed.h"

#include "Transcripts/Locate.h"

#include "Runtime/FileWatch.h"
#include "Runtime/MainLoop.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vexo::testing::ScopedEnvironment;

// One transcript line with its closing newline. The text is put in unescaped, so it must not
// contain quotes, backslashes or line breaks.
std::string feedPrompt(std::string_view uuid, std::string_view text) {
    return R"({"type":"user","uuid":")" + std::string(uuid) + R"(","message":{"content":")" + std::string(text) + "\"}}\n";
}

// The order of the members matters: the folder comes first because the variables and paths are
// built from it, and the clock comes before the loop that takes it. They are destroyed in reverse,
// so the folder goes last.
struct FeedHome : ::testing::Test {
    vexo::testing::ScratchFolder home;
    ScopedEnvironment homeVariable{"HOME", home.path().string()};
    ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (home.path() / "claude").string()};
    ScopedEnvironment codex{"CODEX_HOME", (home.path() / "codex").string()};
    ScopedEnvironment data{"XDG_DATA_HOME", (home.path() / "data").string()};
    // Time on this clock moves when a test calls advance(), which lets the tests count searches
    // exactly.
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};
    const std::string folder = "/work/app";
    fs::path transcript = home.path() / "claude" / "projects" / transcripts::Locate::dir(folder) / "t1.jsonl";

    // The stream is a temporary that closes at the end of the statement, so the text has reached
    // the file before the next step of the test. Missing parent folders are made first.
    void append(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::app | std::ios::binary) << text;
    }
    // Searches and reads finish on other threads: wait with a bound, never a fixed sleep.
    bool settle(const std::function<bool()>& done) { return loop.runUntil(done, vexo::testing::kGiveUp); }
    // Lets whatever reads are under way come through.
    void drain() { loop.runUntil([] { return false; }, 300ms); }
    // Moves the clock by one second, which starts the next search, then waits until that search
    // has ended as well. Otherwise a test could advance again while an answer is still on its way.
    bool tickUntil(TranscriptFeed& feed, const std::function<bool()>& done) {
        loop.advance(1s);
        return settle([&] { return !feed.looking() && done(); });
    }
    static std::vector<std::string> texts(const TranscriptFeed& feed) {
        std::vector<std::string> out;
        // An entry that is not the user's shows up as "?", so an unexpected one makes the
        // comparison fail instead of going unnoticed.
        for (const transcripts::Entry& entry : feed.entries.peek()) out.push_back(entry.user() ? entry.user()->text : "?");
        return out;
    }
    static bool shows(const TranscriptFeed& feed, const std::vector<std::string>& expected) {
        return texts(feed) == expected;
    }
};

TEST_F(FeedHome, FollowsTheTranscriptLineByLine) {
    append(transcript, feedPrompt("a", "one"));
    TranscriptFeed feed(loop, "t1", folder, std::nullopt);
    ASSERT_TRUE(settle([&] { return shows(feed, {"one"}); }));
    EXPECT_EQ(feed.url.peek(), transcript);
    EXPECT_EQ(feed.agent.peek(), "claude");
    EXPECT_EQ(feed.version.peek(), 1u);

    std::string second = feedPrompt("b", "two");
    // The first 25 bytes hold no newline, so the line is incomplete and must be kept back, even
    // across a tick. The rest, appended below, completes it and yields one entry, not two.
    append(transcript, second.substr(0, 25));
    loop.advance(1s);
    drain();
    EXPECT_TRUE(shows(feed, {"one"}));
    append(transcript, second.substr(25));
    ASSERT_TRUE(settle([&] { return shows(feed, {"one", "two"}); }));
    EXPECT_EQ(feed.version.peek(), 2u);

    // The content is empty, so the model changes but no entry is added. The version counts changes
    // of the entries and therefore stays at 2.
    append(transcript, R"({"type":"assistant","message":{"model":"claude-opus","content":[]}})" "\n");
    ASSERT_TRUE(settle([&] { return feed.model.peek() == "claude-opus"; }));
    EXPECT_EQ(feed.version.peek(), 2u);
    // Although the clock has moved on by a second, there was no second search: a found file is
    // followed, not looked for again.
    EXPECT_EQ(feed.looks(), 1);
}

TEST_F(FeedHome, ShorterRewritesAndAtomicReplacementsStartOver) {
    append(transcript, feedPrompt("a", "one") + feedPrompt("b", "two"));
    TranscriptFeed feed(loop, "t1", folder, std::nullopt);
    ASSERT_TRUE(settle([&] { return shows(feed, {"one", "two"}); }));

    // The new content is shorter than what was already read, so the feed has to drop its entries
    // and begin at the start of the file.
    std::ofstream(transcript, std::ios::trunc | std::ios::binary) << feedPrompt("c", "3");
    ASSERT_TRUE(settle([&] { return shows(feed, {"3"}); }));

    // The replacement is longer than the current file, so its size looks like ordinary growth.
    // What gives it away is that the path now names another file.
    fs::path next = transcript.parent_path() / "next.tmp";
    append(next, feedPrompt("d", "four") + feedPrompt("e", "five") + feedPrompt("f", "six"));
    fs::rename(next, transcript);
    ASSERT_TRUE(settle([&] { return shows(feed, {"four", "five", "six"}); }));
    // Shows that the feed now follows the new file; one still watching the replaced file would
    // never see this line.
    append(transcript, feedPrompt("g", "seven"));
    ASSERT_TRUE(settle([&] { return shows(feed, {"four", "five", "six", "seven"}); }));
    EXPECT_EQ(feed.looks(), 1);
}

TEST_F(FeedHome, ALineOf20MiBIsRead) {
    // 20 << 20 is 20,971,520 characters in a single line, far more than one ordinary read returns.
    std::string text(20 << 20, 'x');
    append(transcript, feedPrompt("a", "one") + feedPrompt("big", text));
    TranscriptFeed feed(loop, "t1", folder, std::nullopt);
    ASSERT_TRUE(settle([&] { return feed.entries.peek().size() == 2; }));
    // Compares lengths and not the texts, so a failure does not print 20 MiB.
    EXPECT_EQ(feed.entries.peek()[1].user()->text.size(), text.size());
}

TEST_F(FeedHome, CodexRolloutsAreFoundOnlyBySearchesEverywhere) {
    TranscriptFeed feed(loop, "c1", folder, std::nullopt);
    // Lets the first search come back empty before the rollout exists, so that the later searches
    // are the ones being tested.
    ASSERT_TRUE(settle([&] { return feed.looks() == 1 && !feed.looking(); }));
    fs::path rollout = home.path() / "codex" / "sessions" / "2026" / "01" / "rollout-2026-01-01-c1.jsonl";
    append(rollout, R"({"type":"turn_context","payload":{"model":"gpt-5"}})" "\n");
    // The rollout is there from the second search on, yet searches 2 to 6 do not find it and the
    // 7th does. With the 13th below, the wide searches are six apart.
    for (int search = 2; search <= 6; ++search) {
        ASSERT_TRUE(tickUntil(feed, [&] { return feed.looks() == search; }));
        EXPECT_FALSE(feed.url.peek()) << search;
    }
    ASSERT_TRUE(tickUntil(feed, [&] { return feed.looks() == 7; }));
    ASSERT_TRUE(settle([&] { return feed.url.peek() == rollout; }));
    EXPECT_EQ(feed.agent.peek(), "codex");

    // Gone: searching again, widely on the 13th search.
    fs::remove(rollout);
    for (int search = 8; search <= 12; ++search) {
        ASSERT_TRUE(tickUntil(feed, [&] { return feed.looks() == search; }));
        // Put back once the 8th search is over, so searches 9 to 12 run with the file in place and
        // must still miss it.
        if (search == 8) append(rollout, "{}\n");
        EXPECT_FALSE(feed.url.peek()) << search;
    }
    ASSERT_TRUE(tickUntil(feed, [&] { return feed.looks() == 13; }));
    EXPECT_TRUE(settle([&] { return feed.url.peek() == rollout; }));
}

TEST_F(FeedHome, ACodexLinkWithAnEmptyFirstLineFindsNothing) {
    append(home.path() / "codex" / "sessions" / "rollout-x-c2.jsonl", "{}\n");
    // The first line of the link is empty and the folder stands on the second. A rollout for the
    // same id exists, so the missing result comes from the link and not from a missing file.
    append(home.path() / "data" / "VEXO" / "Codex" / "c2", "\n/work/app\n");
    TranscriptFeed feed(loop, "c2", folder, "codex");
    ASSERT_TRUE(settle([&] { return feed.looks() == 1 && !feed.looking(); }));
    EXPECT_FALSE(feed.url.peek());
}

TEST_F(FeedHome, AStoppedFeedReadsNothingAndHoldsNoDescriptor) {
    append(transcript, feedPrompt("a", "one"));
    rt::FileWatch(loop, transcript.string(), [](const rt::FileWatch::Events&) {}).stop();  // the shared inotify instance stays once made
    // Counted after the throwaway watch above, so that the descriptor it leaves open is part of
    // the baseline.
    std::size_t before = vexo::testing::openDescriptors();
    {
        TranscriptFeed feed(loop, "t1", folder, std::nullopt);
        ASSERT_TRUE(settle([&] { return shows(feed, {"one"}); }));
        feed.stop();
        // The feed object still exists here, so it is stop() that must give up the descriptors,
        // not the destructor.
        EXPECT_EQ(vexo::testing::openDescriptors(), before);
        append(transcript, feedPrompt("b", "two"));
        loop.advance(3s);
        drain();
        // Even a direct call must do nothing after stop(), like the three seconds of ticks before
        // it.
        feed.read();
        loop.runUntilIdle();
        EXPECT_TRUE(shows(feed, {"one"}));
    }

    // A search under way when the feed stops is dropped.
    TranscriptFeed searching(loop, "t1", folder, std::nullopt);
    // The first tick, in the constructor, started it; running the loop here could let it answer.
    ASSERT_TRUE(searching.looking());
    searching.stop();
    // Gives the abandoned search time to answer. The transcript does exist, so an answer that was
    // still accepted would set the url and fail the next check.
    drain();
    EXPECT_FALSE(searching.url.peek());
    EXPECT_TRUE(searching.entries.peek().empty());
}

}  // namespace
}  // namespace vexo::parley
