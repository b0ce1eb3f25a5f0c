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

// `scan` takes the current time as an argument, so a fixed value makes the age limits exact to the
// second. `live` takes none and is tested against the system clock instead.
const Date now = Date(std::chrono::seconds(1767225600));

using testing::ids;

// Returns a pointer into `records`, or null when the id is not listed; several tests rely on null
// to show that a thread was left out.
const ThreadRecord* find(const std::vector<ThreadRecord>& records, const std::string& id) {
    for (const auto& record : records)
        if (record.id == id) return &record;
    return nullptr;
}

// Puts the JSON together as plain text. `session` is not escaped and `extra` must begin with its
// own comma: pid 1, "foreign" and `,"status":"shell"` give
// `{"pid":1,"sessionId":"foreign","status":"shell"}`.
std::string registration(std::int64_t pid, const std::string& session, const std::string& extra = "") {
    return R"({"pid":)" + std::to_string(pid) + R"(,"sessionId":")" + session + "\"" + extra + "}";
}

// A real process that is still running while the registrations are read; it ends by itself after
// 30 seconds.
struct Sleeper {
    base::ChildProcess child = base::spawnProcess({"/bin/sleep", {"30"}});
};

TEST(TranscriptIndex, FixtureHomeGivesTheOrderedList) {
    ClaudeHome home;
    home.transcript("/w/app", "newest", {line::typedPrompt("make it fast"), line::aiTitle("Speed up")}, now - 10s);
    // Written before "tied-a" with the same date, so the expected order shows that ties go by id
    // and not by creation.
    home.transcript("/w/app", "tied-b", {line::typedPrompt("b")}, now - 60s);
    home.transcript("/w/app", "tied-a", {line::typedPrompt("a")}, now - 60s);
    home.transcript("/w/lib", "future", {line::typedPrompt("from the future")}, now + 3600s);
    // 21 days are 21 × 86400 = 1814400 seconds. A transcript of exactly that age is already out;
    // one second less, as in the next one, is still in.
    home.transcript("/w/lib", "edge", {line::typedPrompt("exactly 21 days")}, now - 1814400s);
    home.transcript("/w/lib", "inside", {line::typedPrompt("one second inside")}, now - 1814399s);
    // Far beyond the 21 days, but listed because it has a live session.
    home.transcript("/w/lib", "old-live", {line::typedPrompt("old but live")}, now - 40 * 86400s);
    // With neither a title nor a prompt there is nothing to show, so the thread is left out
    // although it is among the newest. An empty custom title, as in the next one, does not help.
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
    // Without a set of directory names the scan covers every project; a set limits it to those
    // named.
    auto records = index.scan(home.projects(), live, std::nullopt, now);

    // The live thread gets no place at the top: at 40 days it sorts last by date like any other.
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
    // The file's date is an hour ahead and is held to the scan's own time.
    EXPECT_EQ(find(records, "future")->lastActivity, now);
    EXPECT_EQ(find(records, "same")->title, "same text");
    EXPECT_EQ(find(records, "same")->preview, "");  // equal to the title
    EXPECT_EQ(find(records, "old-live")->live, live.at("old-live"));
}

TEST(TranscriptIndex, AtMostThreeHundredThreadsWithoutALiveSession) {
    ClaudeHome home;
    // Ages run from 1000 seconds for t1000 down to 700 for t1300, one more thread than the limit
    // allows.
    for (int i = 0; i < 301; ++i)
        home.transcript("/w/many", "t" + std::to_string(1000 + i), {line::typedPrompt("p")}, now - std::chrono::seconds(1000 - i));
    home.transcript("/w/many", "oldest-live", {line::typedPrompt("p")}, now - 5000s);
    TranscriptIndex::LiveSessions live{{"oldest-live", {.pid = 7, .activity = Activity::working}}};
    TranscriptIndex index;
    auto records = index.scan(home.projects(), live, std::nullopt, now);
    // 300 threads without a session plus the live one, which does not use up a place.
    ASSERT_EQ(records.size(), 301u);
    EXPECT_FALSE(find(records, "t1000"));  // the oldest without a live session
    EXPECT_TRUE(find(records, "t1001"));
    // Older than t1000, which was cut, yet kept for its session.
    EXPECT_EQ(records.back().id, "oldest-live");
}

TEST(TranscriptIndex, LiveSessionsFromRegistrations) {
    ClaudeHome home;
    Sleeper running;
    base::ChildProcess finished = base::spawnProcess({"/bin/true", {}});
    pid_t deadPid = finished.pid();
    // Reaps the child, so that its pid no longer belongs to a process.
    finished.wait();
    // The registrations' file dates are compared with real process start times, so they need the
    // real clock.
    Date written = std::chrono::system_clock::now();

    home.registration("a.json", registration(running.child.pid(), "live", R"(,"status":"waiting","name":"scout")"), written);
    home.registration("b.json", registration(deadPid, "dead", R"(,"status":"busy")"), written);
    // Process 1 is not the test's own but is running, so it counts; "shell" is taken as working.
    home.registration("c.json", registration(1, "foreign", R"(,"status":"shell")"), written);
    // The process is alive, but a session with this entry point is not listed.
    home.registration("d.json", registration(running.child.pid(), "sdk", R"(,"entrypoint":"sdk-cli")"), written);
    // To kill(), pid 0 means the caller's process group and -1 every process it may signal, so a
    // plain existence check could succeed for both. Neither names one process, and both are
    // refused.
    home.registration("e.json", registration(0, "group-zero"), written);
    home.registration("f.json", registration(-1, "everyone"), written);
    // The file is an hour older than the process that now has the pid, so it must describe an
    // earlier process with the same number.
    home.registration("g.json", registration(running.child.pid(), "reused"), written - 3600s);
    home.registration("h.json", R"({"pid":"12","sessionId":"wrong-type"})", written);
    // A session id that holds a path is refused.
    home.registration("i.json", registration(running.child.pid(), "../escape"), written);
    home.registration("j.txt", registration(running.child.pid(), "not-json-name"), written);

    auto live = TranscriptIndex::live(home.sessions());
    // Of ten files only a.json and c.json remain.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live.at("live"), (ThreadRecord::Live{running.child.pid(), Activity::waiting, "scout"}));
    EXPECT_EQ(live.at("foreign"), (ThreadRecord::Live{1, Activity::working, std::nullopt}));

    // A missing directory means no sessions, not an error.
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
    // An unchanged home gives an equal list, and the read count stays at three.
    EXPECT_EQ(index.scan(home.projects(), {}, std::nullopt, now), first);
    EXPECT_EQ(index.readsForTesting(), 3u);

    ClaudeHome::append(grow, line::aiTitle("Grown") + "\n", now - 20s);
    // Only the named directory is looked at again. "still" lies in the other one and must stay in
    // the list from the cache.
    auto second = index.scan(home.projects(), {}, std::set<std::string>{"-w-app"}, now);
    // One more read: "shrink" is in the scanned directory too, but its size and date are
    // unchanged.
    EXPECT_EQ(index.readsForTesting(), 4u);
    EXPECT_EQ(find(second, "grow")->title, "Grown");
    EXPECT_EQ(ids(second), (std::vector<std::string>{"grow", "shrink", "still"}));

    // A shrunk file with the same date is read again.
    ClaudeHome::write(shrink, line::typedPrompt("two") + "\n", now - 40s);
    auto third = index.scan(home.projects(), {}, std::set<std::string>{"-w-app"}, now);
    EXPECT_EQ(index.readsForTesting(), 5u);
    // The generated title is gone from the file, so the title falls back to the prompt instead of
    // staying at the cached one.
    EXPECT_EQ(find(third, "shrink")->title, "two");

    // A restored cache reads nothing; entries of files that left the list leave the cache.
    TranscriptIndex restored(index.snapshot());
    std::filesystem::remove(grow);
    auto fourth = restored.scan(home.projects(), {}, std::nullopt, now);
    EXPECT_EQ(restored.readsForTesting(), 0u);
    EXPECT_EQ(ids(fourth), (std::vector<std::string>{"shrink", "still"}));
    EXPECT_EQ(restored.snapshot().size(), 2u);
}

// Lines of about `bytes` bytes in all that hold no title and no prompt.
std::vector<std::string> filler(std::size_t bytes, std::string_view cwd = "/w/app") {
    std::vector<std::string> lines;
    // Counts each line as 1100 bytes. For 300 KiB that makes 280 lines, and their text of 1006
    // bytes each already comes to 281680 bytes, more than the 262144 of a 256 KiB tail.
    for (std::size_t written = 0; written < bytes; written += 1100)
        lines.push_back(line::assistant(std::string(1000, 'w') + " words", cwd));
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its line feed too; without it that record would not count yet.
    for (const std::string& record : lines) text += record + "\n";
    return text;
}

TEST(TranscriptIndex, AThreadWhoseFirstPromptCarriesAPictureIsListedByItsText) {
    ClaudeHome home;
    // The first prompt's line holds a 300 KiB picture; no title record; the last 256 KiB hold no
    // typed prompt.
    std::vector<std::string> lines{line::picturePrompt("why is the header cut off?", 300 * 1024)};
    // The temporary vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& record : filler(300 * 1024)) lines.push_back(std::move(record));
    home.transcript("/w/app", "pictured", lines, now - 10s);

    TranscriptIndex index;
    auto records = index.scan(home.projects(), {}, std::nullopt, now);
    ASSERT_EQ(ids(records), (std::vector<std::string>{"pictured"}));
    // The tail offers no title, so this text has to come from the line at the front, even though
    // that line alone is longer than 256 KiB.
    EXPECT_EQ(records[0].title, "why is the header cut off?");
    EXPECT_EQ(records[0].folder, "/w/app");
}

TEST(TranscriptIndex, ALastLineStillBeingWrittenCountsOnceItIsWhole) {
    ClaudeHome home;
    auto file = home.transcript("/w/app", "writing", {line::typedPrompt("start", "/Users/dev/app"), line::aiTitle("Work")},
                                now - 30s);
    // Breaks off inside the path and has no line feed. The folder must come from the last whole
    // line, not from the fragment "/Users/d".
    ClaudeHome::append(file, R"({"type":"assistant","cwd":"/Users/d)", now - 20s);
    TranscriptIndex index;
    auto records = index.scan(home.projects(), {}, std::nullopt, now);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].folder, "/Users/dev/app");

    // Whole but without its line feed yet: not a title either.
    ClaudeHome::append(file, R"(ev/next","message":{"content":[]}})" "\n" + line::customTitle("Renamed"), now - 10s);
    records = index.scan(home.projects(), {}, std::nullopt, now);
    EXPECT_EQ(records[0].folder, "/Users/dev/next");
    EXPECT_EQ(records[0].title, "Work");

    // A single byte makes the title count. The file's size and date change with it, so the cached
    // summary is not reused.
    ClaudeHome::append(file, "\n", now - 5s);
    records = index.scan(home.projects(), {}, std::nullopt, now);
    EXPECT_EQ(records[0].title, "Renamed");
}

TEST(TranscriptIndex, AGrownTranscriptKeepsItsTitleAndLastPromptUntilNewerOnes) {
    ClaudeHome home;
    auto file = home.transcript("/w/app", "grown",
                                {line::typedPrompt("first ask"), line::aiTitle("Parser work"), line::lastPrompt("make it faster")},
                                now - 60s);
    TranscriptIndex index;
    // Scans with the one shared index, so each call builds on what the earlier ones cached. It
    // checks that the thread carries the file's new date and returns title and preview in one
    // string.
    auto title = [&](Date modified) {
        auto records = index.scan(home.projects(), {}, std::nullopt, now);
        EXPECT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].lastActivity, modified);
        return records.empty() ? std::string() : records[0].title + " / " + records[0].preview;
    };
    EXPECT_EQ(title(now - 60s), "Parser work / make it faster");

    // Screenshots push the title and the last prompt out of the tail window.
    std::string screenshots = joined({line::screenshot(100 * 1024), line::screenshot(100 * 1024),
                                      line::screenshot(100 * 1024)});
    ClaudeHome::append(file, screenshots, now - 50s);
    EXPECT_EQ(title(now - 50s), "Parser work / make it faster");

    ClaudeHome::append(file, joined({line::aiTitle("Faster parser"), line::lastPrompt("and the lexer")}), now - 40s);
    EXPECT_EQ(title(now - 40s), "Faster parser / and the lexer");

    // A name the person gave stays, even when only a generated title is in the window.
    ClaudeHome::append(file, joined({line::customTitle("Mine")}), now - 35s);
    EXPECT_EQ(title(now - 35s), "Mine / and the lexer");
    // The custom title is now outside the window and a newer generated one inside it. The cache
    // has to remember that the title was custom, or "Generated" would replace it.
    ClaudeHome::append(file, screenshots + joined({line::aiTitle("Generated")}), now - 30s);
    EXPECT_EQ(title(now - 30s), "Mine / and the lexer");

    // The state survives the cache's JSON form.
    TranscriptIndex restored(decodeJSON<TranscriptIndex::Cache>(encodeJSON(index.snapshot())));
    EXPECT_EQ(restored.snapshot(), index.snapshot());

    // A file written anew (smaller) keeps nothing of before.
    ClaudeHome::write(file, line::typedPrompt("fresh start") + "\n", now - 20s);
    // The preview is empty because the only prompt is already the title; neither "Mine" nor the
    // old last prompt is left.
    EXPECT_EQ(title(now - 20s), "fresh start / ");
}

TEST(TranscriptIndex, CacheEntriesSurviveTheirJSONForm) {
    // The dates with fractions of a second pass through `indexDate` first, and the comparison at
    // the end needs them to come back exactly. The three entries cover an absent folder, fields
    // left at their defaults and both marks set.
    TranscriptIndex::Cache cache{
        {"/h/projects/-w/a.jsonl",
         {.size = 12, .modified = indexDate(now + 123456789ns), .title = "T", .folder = std::nullopt, .preview = "p"}},
        {"/h/projects/-w/b.jsonl", {.size = 3, .modified = indexDate(now - 1s + 999ns)}},
        {"/h/projects/-w/c.jsonl",
         {.size = 9, .modified = now, .title = "Named", .preview = "last", .customTitle = true, .lastPrompt = true}},
    };
    Data bytes = encodeJSON(cache);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(R"("size":12)"), std::string::npos);
    // An absent folder is left out of the text altogether, not written as null.
    EXPECT_EQ(text.find("folder"), std::string::npos);
    EXPECT_NE(text.find(R"("customTitle":true,"lastPrompt":true)"), std::string::npos) << text;
    // A mark that is not set is left out as well, so reading must take a missing one as false.
    EXPECT_EQ(text.find("false"), std::string::npos);
    EXPECT_EQ(decodeJSON<TranscriptIndex::Cache>(bytes), cache);
}

}  // namespace
}  // namespace vexo::strands
