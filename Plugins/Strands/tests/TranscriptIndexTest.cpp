// Tests of the transcript index over a Claude Code home: which transcripts become threads, in
// which order, with which titles, folders and live states, and when cached summaries are reused.

#include "TranscriptIndex.h"

#include "ClaudeHome.h"
#include "RecordIds.h"

#include "Base/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ClaudeHome;
namespace line = testing::line;

const Date now = Date(std::chrono::seconds(1767225600));

using testing::ids;

const ThreadRecord* find(const std::vector<ThreadRecord>& records, const std::string& id) {
    for (const auto& record : records)
        if (record.id == id) return &record;
    return nullptr;
}

std::string registration(std::int64_t pid, const std::string& session, const std::string& extra = "") {
    return R"({"pid":)" + std::to_string(pid) + R"(,"sessionId":")" + session + "\"" + extra + "}";
}

struct Sleeper {
    base::ChildProcess child = base::spawnProcess({"/bin/sleep", {"30"}});
};

TEST(TranscriptIndex, FixtureHomeGivesTheOrderedList) {
    ClaudeHome home;
    home.transcript("/w/app", "newest", {line::typedPrompt("make it fast"), line::aiTitle("Speed up")}, now - 10s);
    home.transcript("/w/app", "tied-b", {line::typedPrompt("b")}, now - 60s);
    home.transcript("/w/app", "tied-a", {line::typedPrompt("a")}, now - 60s);
    home.transcript("/w/lib", "future", {line::typedPrompt("from the future")}, now + 3600s);
    home.transcript("/w/lib", "edge", {line::typedPrompt("exactly 21 days")}, now - 1814400s);
    home.transcript("/w/lib", "inside", {line::typedPrompt("one second inside")}, now - 1814399s);
    home.transcript("/w/lib", "old-live", {line::typedPrompt("old but live")}, now - 40 * 86400s);
    home.transcript("/w/lib", "untitled", {line::assistant("no prompt, no title")}, now - 5s);
    home.transcript("/w/lib", "empty-title", {line::customTitle("")}, now - 5s);
    home.transcript("/w/lib", "same", {line::typedPrompt("same text")}, now - 7s);
    // Files that are never listed.
    ClaudeHome::write(home.projects() / "-w-app" / "zero.jsonl", "", now);
    ClaudeHome::write(home.projects() / "-w-app" / "upper.JSONL", line::typedPrompt("x") + "\n", now);
    ClaudeHome::write(home.projects() / "-w-app" / ".hidden.jsonl", line::typedPrompt("x") + "\n", now);
    ClaudeHome::write(home.projects() / "-w-app" / "sub" / "deep.jsonl", line::typedPrompt("x") + "\n", now);
    ClaudeHome::write(home.projects() / ".hiddenproject" / "h.jsonl", line::typedPrompt("x") + "\n", now);

    TranscriptIndex::LiveSessions live{{"old-live", {.pid = 42, .activity = Activity::waiting, .name = "scout"}}};
    TranscriptIndex index;
    auto records = index.scan(home.projects(), live, std::nullopt, now);

    EXPECT_EQ(ids(records),
              (std::vector<std::string>{"future", "same", "newest", "tied-a", "tied-b", "inside", "old-live"}));
    const ThreadRecord* newest = find(records, "newest");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->title, "Speed up");
    EXPECT_EQ(newest->preview, "make it fast");
    EXPECT_EQ(newest->folder, "/w/app");
    EXPECT_EQ(newest->agent, "claude");
    EXPECT_EQ(newest->transcript->path(), (home.projects() / "-w-app" / "newest.jsonl").string());
    EXPECT_EQ(newest->lastActivity, now - 10s);
    EXPECT_FALSE(newest->live);
    EXPECT_EQ(find(records, "future")->lastActivity, now);
    EXPECT_EQ(find(records, "same")->title, "same text");
    EXPECT_EQ(find(records, "same")->preview, "");  // equal to the title
    EXPECT_EQ(find(records, "old-live")->live, live.at("old-live"));
}

TEST(TranscriptIndex, AtMostThreeHundredThreadsWithoutALiveSession) {
    ClaudeHome home;
    for (int i = 0; i < 301; ++i)
        home.transcript("/w/many", "t" + std::to_string(1000 + i), {line::typedPrompt("p")}, now - std::chrono::seconds(1000 - i));
    home.transcript("/w/many", "oldest-live", {line::typedPrompt("p")}, now - 5000s);
    TranscriptIndex::LiveSessions live{{"oldest-live", {.pid = 7, .activity = Activity::working}}};
    TranscriptIndex index;
    auto records = index.scan(home.projects(), live, std::nullopt, now);
    ASSERT_EQ(records.size(), 301u);
    EXPECT_FALSE(find(records, "t1000"));  // the oldest without a live session
    EXPECT_TRUE(find(records, "t1001"));
    EXPECT_EQ(records.back().id, "oldest-live");
}

TEST(TranscriptIndex, LiveSessionsFromRegistrations) {
    ClaudeHome home;
    Sleeper running;
    base::ChildProcess finished = base::spawnProcess({"/bin/true", {}});
    pid_t deadPid = finished.pid();
    finished.wait();
    Date written = std::chrono::system_clock::now();

    home.registration("a.json", registration(running.child.pid(), "live", R"(,"status":"waiting","name":"scout")"), written);
    home.registration("b.json", registration(deadPid, "dead", R"(,"status":"busy")"), written);
    home.registration("c.json", registration(1, "foreign", R"(,"status":"shell")"), written);
    home.registration("d.json", registration(running.child.pid(), "sdk", R"(,"entrypoint":"sdk-cli")"), written);
    home.registration("e.json", registration(0, "group-zero"), written);
    home.registration("f.json", registration(-1, "everyone"), written);
    home.registration("g.json", registration(running.child.pid(), "reused"), written - 3600s);
    home.registration("h.json", R"({"pid":"12","sessionId":"wrong-type"})", written);
    home.registration("i.json", registration(running.child.pid(), "../escape"), written);
    home.registration("j.txt", registration(running.child.pid(), "not-json-name"), written);

    auto live = TranscriptIndex::live(home.sessions());
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live.at("live"), (ThreadRecord::Live{running.child.pid(), Activity::waiting, "scout"}));
    EXPECT_EQ(live.at("foreign"), (ThreadRecord::Live{1, Activity::working, std::nullopt}));

    EXPECT_TRUE(TranscriptIndex::live(home.path() / "missing").empty());
}

TEST(TranscriptIndex, RescansReuseCachedSummaries) {
    ClaudeHome home;
    auto grow = home.transcript("/w/app", "grow", {line::typedPrompt("one")}, now - 30s);
    auto shrink = home.transcript("/w/app", "shrink", {line::typedPrompt("two"), line::aiTitle("Long title")}, now - 40s);
    home.transcript("/w/lib", "still", {line::typedPrompt("three")}, now - 50s);

    TranscriptIndex index;
    auto first = index.scan(home.projects(), {}, std::nullopt, now);
    EXPECT_EQ(index.readsForTesting(), 3u);
    EXPECT_EQ(index.scan(home.projects(), {}, std::nullopt, now), first);
    EXPECT_EQ(index.readsForTesting(), 3u);

    ClaudeHome::append(grow, line::aiTitle("Grown") + "\n", now - 20s);
    auto second = index.scan(home.projects(), {}, std::set<std::string>{"-w-app"}, now);
    EXPECT_EQ(index.readsForTesting(), 4u);
    EXPECT_EQ(find(second, "grow")->title, "Grown");
    EXPECT_EQ(ids(second), (std::vector<std::string>{"grow", "shrink", "still"}));

    // A shrunk file with the same date is read again.
    ClaudeHome::write(shrink, line::typedPrompt("two") + "\n", now - 40s);
    auto third = index.scan(home.projects(), {}, std::set<std::string>{"-w-app"}, now);
    EXPECT_EQ(index.readsForTesting(), 5u);
    EXPECT_EQ(find(third, "shrink")->title, "two");

    // A restored cache reads nothing; entries of files that left the list leave the cache.
    TranscriptIndex restored(index.snapshot());
    std::filesystem::remove(grow);
    auto fourth = restored.scan(home.projects(), {}, std::nullopt, now);
    EXPECT_EQ(restored.readsForTesting(), 0u);
    EXPECT_EQ(ids(fourth), (std::vector<std::string>{"shrink", "still"}));
    EXPECT_EQ(restored.snapshot().size(), 2u);
}

TEST(TranscriptIndex, CacheEntriesSurviveTheirJSONForm) {
    TranscriptIndex::Cache cache{
        {"/h/projects/-w/a.jsonl",
         {.size = 12, .modified = indexDate(now + 123456789ns), .title = "T", .folder = std::nullopt, .preview = "p"}},
        {"/h/projects/-w/b.jsonl", {.size = 3, .modified = indexDate(now - 1s + 999ns)}},
    };
    Data bytes = encodeJSON(cache);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(R"("size":12)"), std::string::npos);
    EXPECT_EQ(text.find("folder"), std::string::npos);
    EXPECT_EQ(decodeJSON<TranscriptIndex::Cache>(bytes), cache);
}

}  // namespace
}  // namespace vexo::strands
