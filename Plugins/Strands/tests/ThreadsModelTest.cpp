// Tests of the threads model: the merged and published list, its state across instances, and
// the Claude transcript source behind it with its watch, debounce and cache.

#include "ModelFixture.h"

#include "Base/Process.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ClaudeHome;
using testing::ModelFixture;
namespace line = testing::line;

// Keeps the list's order, so comparing the result checks the sorting as well as the membership.
std::vector<std::string> ids(const std::vector<ThreadSummary>& list) {
    std::vector<std::string> out;
    for (const auto& summary : list) out.push_back(summary.id);
    return out;
}

// Returns a pointer into `list`, or null when no summary has the id. It is valid only as long as
// that list is unchanged.
const ThreadSummary* find(const std::vector<ThreadSummary>& list, const std::string& id) {
    for (const auto& summary : list)
        if (summary.id == id) return &summary;
    return nullptr;
}

// Builds another agent's thread with a fixed folder. A title or prompt that is not given stays
// absent, which the model may treat differently from an empty string; `running` is left unset for
// the test to fill in.
AgentThread codex(std::string id, Date updated, std::optional<std::string> title,
                  std::optional<std::string> first = std::nullopt, std::optional<std::string> last = std::nullopt) {
    return AgentThread{.id = SessionID(std::move(id)), .agent = "codex", .title = std::move(title), .folder = "/w/app",
                       .updated = updated, .firstPrompt = std::move(first), .lastPrompt = std::move(last)};
}

TEST(ThreadsModel, PublishesOneMergedListNewestFirst) {
    // Two clocks are in use here: transcripts are dated from the fixture's clock, registration
    // files from the system clock, because the processes they name have real start times.
    ModelFixture f;
    Date now = f.now();
    base::ChildProcess sleeper = base::spawnProcess({"/bin/sleep", {"30"}});
    base::ChildProcess finished = base::spawnProcess({"/bin/true", {}});
    pid_t deadPid = finished.pid();
    // Waiting reaps the child, so its pid no longer names a process when the registrations are
    // read.
    finished.wait();
    Date written = std::chrono::system_clock::now();

    // Claude Code threads with records of every kind, and registrations of a live, a dead and a
    // foreign process.
    f.home.transcript("/w/app", "waiting-one",
                      {line::typedPrompt("please review"), line::assistant("On it"),
                       R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls"}}]}})",
                       R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"a"}]}})",
                       line::aiTitle("Review the parser"), R"({"type":"permission-mode","permissionMode":"plan"})"},
                      now - 30s);
    // Has both a prompt and a custom title; the custom title must win.
    f.home.transcript("/w/app", "dead-one", {line::typedPrompt("first ask"), line::customTitle("Renamed")}, now - 90s);
    f.home.transcript("/w/lib", "foreign-one", {line::typedPrompt("elsewhere")}, now - 120s);
    f.home.transcript("/w/lib", "shared-id", {line::typedPrompt("claude side")}, now - 200s);
    f.home.transcript("/w/lib", "tie", {line::typedPrompt("claude tie")}, now - 300s);
    f.home.registration("1.json",
                        R"({"pid":)" + std::to_string(sleeper.pid()) +
                            R"(,"sessionId":"waiting-one","status":"waiting","name":"reviewer"})",
                        written);
    f.home.registration("2.json", R"({"pid":)" + std::to_string(deadPid) + R"(,"sessionId":"dead-one","status":"busy"})",
                        written);
    // Process 1 exists but does not belong to the test. Its registration still counts as live, and
    // "busy" becomes working.
    f.home.registration("3.json", R"({"pid":1,"sessionId":"foreign-one","status":"busy"})", written);

    // Seven threads that each try one rule. "blank-title" is dropped although it has a first
    // prompt, because its title is present but empty; "untitled" has neither title nor prompt and
    // is dropped too; "no-title" falls back to its first prompt. "shared-id" and "tie" also exist
    // as Claude transcripts.
    f.sessions->agentThreads = {
        codex("shared-id", now - 100s, "Codex is newer"),
        codex("tie", now - 300s, "Codex tie"),
        codex("future", now + 3600s, "From the future"),
        codex("blank-title", now - 10s, "", "has prompts"),
        codex("no-title", now - 20s, std::nullopt, "   first line\nsecond line", "same"),
        codex("untitled", now - 25s, std::nullopt),
        codex("echo", now - 40s, "same text", std::nullopt, "same text"),
    };
    // The thread's own running state disagrees with the host session set next (working with pid
    // 777 against blocked), so the later check on `live` shows which of the two is used.
    f.sessions->agentThreads[0].running = AgentThread::Running{.pid = 777, .activity = SessionActivity::working()};
    f.sessions->sessions = {SessionInfo{.id = "shared-id", .agent = "codex", .activity = SessionActivity::blocked("trust")}};

    ThreadsModel& model = f.started();
    ASSERT_FALSE(f.threads->publications.empty());
    const auto& list = f.published();
    // Five Claude and seven codex threads make twelve; two are dropped for want of a title and two
    // ids are merged, which leaves eight. Their ages in seconds are 0 (the future one, held to
    // now), 20, 30, 40, 90, 100, 120 and 300.
    EXPECT_EQ(ids(list), (std::vector<std::string>{"future", "no-title", "waiting-one", "echo", "dead-one", "shared-id",
                                                   "foreign-one", "tie"}));
    // A date ahead of the clock is held to now, so an hour in the future does not show as such.
    EXPECT_EQ(find(list, "future")->updated, now);
    // The fallback title is the first line of the first prompt without its leading blanks.
    EXPECT_EQ(find(list, "no-title")->title, "first line");
    EXPECT_EQ(find(list, "no-title")->lastPrompt, "same");
    // A last prompt equal to the title would only repeat it, so it is left out.
    EXPECT_EQ(find(list, "echo")->lastPrompt, std::nullopt);

    const ThreadSummary& waiting = *find(list, "waiting-one");
    EXPECT_EQ(waiting.title, "Review the parser");
    EXPECT_EQ(waiting.folder, "/w/app");
    // The later user record holds a tool result, not typed text, so it does not replace the
    // prompt.
    EXPECT_EQ(waiting.lastPrompt, "please review");
    EXPECT_EQ(waiting.agent, "claude");
    EXPECT_EQ(waiting.activity, SessionActivity::blocked());
    EXPECT_EQ(find(list, "dead-one")->title, "Renamed");
    // The registration says "busy", but its process has ended, so the thread has no activity.
    EXPECT_EQ(find(list, "dead-one")->activity, std::nullopt);
    EXPECT_EQ(find(list, "foreign-one")->activity, SessionActivity::working());

    // The newer record of an id wins; at equal times the Claude record does. A host session gives
    // another agent's thread its live state, with pid 0.
    EXPECT_EQ(find(list, "shared-id")->agent, "codex");
    // Waiting with pid 0 comes from the blocked host session; the thread's own pid 777 and working
    // state are not used.
    EXPECT_EQ(model.thread("shared-id")->live, (ThreadRecord::Live{0, Activity::waiting, std::nullopt}));
    EXPECT_EQ(find(list, "tie")->agent, "claude");

    // The full record also carries the pid and the registered name.
    EXPECT_EQ(model.thread("waiting-one")->live, (ThreadRecord::Live{sleeper.pid(), Activity::waiting, "reviewer"}));

    // The first update writes the index cache; nothing writes the view state.
    EXPECT_TRUE(f.host->storage.contains({"strands", "index"}));
    EXPECT_FALSE(f.host->storage.contains({"strands", "view"}));
}

TEST(ThreadsModel, SessionChangesRemergeOnlyWithOtherAgentsThreads) {
    ModelFixture f;
    f.home.transcript("/w/app", "c1", {line::typedPrompt("one")}, f.now() - 5s);
    ThreadsModel& model = f.started();
    // Baseline for the counts below, taken after the first list is out.
    std::size_t publishes = f.threads->publications.size();

    // The second session has no agent, so it appears in neither `running` nor `sessionInfos`. The
    // first belongs to Claude, whose live state in the list comes from registrations, so with no
    // other agent's threads there is nothing to merge again.
    f.sessions->setSessions({SessionInfo{.id = "c1", .agent = "claude", .activity = SessionActivity::working()},
                             SessionInfo{.id = "shell-1", .activity = SessionActivity::idle()}});
    EXPECT_EQ(model.running().peek(), (std::set<std::string>{"c1"}));
    EXPECT_EQ(model.sessionInfos().peek().size(), 1u);
    EXPECT_EQ(f.threads->publications.size(), publishes);

    f.sessions->agentThreads = {codex("x1", f.now() - 1s, "Codex one")};
    f.sessions->setAgents({{"claude", "Claude Code"}, {"codex", "Codex"}});  // re-reads the agents' threads
    // The re-read publishes through the loop, so the loop has to run before the count is checked.
    f.loop.loop.runUntilIdle();
    ASSERT_EQ(f.threads->publications.size(), publishes + 1);
    // Now a codex thread is in the list, so the same kind of change publishes once more, and it
    // does so without another turn of the loop.
    f.sessions->setSessions({SessionInfo{.id = "x1", .agent = "codex", .activity = SessionActivity::idle()}});
    ASSERT_EQ(f.threads->publications.size(), publishes + 2);
    EXPECT_EQ(find(f.published(), "x1")->activity, SessionActivity::idle());
}

TEST(ThreadsModel, CacheComesFromTheHandOffElseFromStorage) {
    TranscriptIndex::Cache stored;
    {
        // The first fixture provides the files, host and loop for the two later models, so it has
        // to outlive both.
        ModelFixture first;
        first.home.transcript("/w/app", "a", {line::typedPrompt("one")}, first.now() - 5s);
        first.home.transcript("/w/app", "b", {line::typedPrompt("two")}, first.now() - 6s);
        first.started();
        // Both transcripts are read once, which fills the cache that is handed on.
        EXPECT_EQ(first.model->source()->indexForTesting().readsForTesting(), 2u);
        std::optional<Data> handOff = first.model->handOff();
        ASSERT_TRUE(handOff);

        // The next instance over the same files reads none of them.
        auto next = first.host->makeScope("strands", handOff);
        auto model = ThreadsModel::make(next, first.home.path());
        model->start();
        // Waits for the scan to end, or gives up after the limit; the read count means nothing
        // before that.
        first.loop.loop.runUntil([&] { return !model->source()->isScanningForTesting(); }, vexo::testing::kGiveUp);
        EXPECT_EQ(model->source()->indexForTesting().readsForTesting(), 0u);
        // Two threads with no reads: the list was built from the cached summaries alone.
        EXPECT_EQ(model->threads().peek().size(), 2u);

        // Data that does not decode falls back to the stored "index".
        auto broken = first.host->makeScope("strands", Data{'n', 'o', 't'});
        auto third = ThreadsModel::make(broken, first.home.path());
        third->start();
        first.loop.loop.runUntil([&] { return !third->source()->isScanningForTesting(); }, vexo::testing::kGiveUp);
        // The hand-off is unusable here, so zero reads can only come from the stored index.
        EXPECT_EQ(third->source()->indexForTesting().readsForTesting(), 0u);
        // Both extra scopes are ended while the host and loop they use still exist.
        next->dispose();
        broken->dispose();
    }
}

TEST(ThreadsModel, RescansReadOnlyWhatChangedWithinTheDebounce) {
    ModelFixture f;
    f.home.transcript("/w/app", "a", {line::typedPrompt("one")}, f.now() - 5s);
    auto grow = f.home.transcript("/w/app", "b", {line::typedPrompt("two")}, f.now() - 6s);
    f.home.transcript("/w/lib", "c", {line::typedPrompt("three")}, f.now() - 7s);
    ThreadsModel& model = f.started();
    // A reference to the live index, so the read counts below add up over all scans: 3 at first,
    // then 4.
    const TranscriptIndex& index = model.source()->indexForTesting();
    ASSERT_EQ(index.readsForTesting(), 3u);

    // A rescan with nothing changed reads no transcript and publishes no new list.
    model.source()->refresh();
    // Taken after the request, so the comparison sees only the scan the debounce lets through. It
    // must not have run at 999 ms and must have run at 1000 ms.
    std::size_t scans = model.source()->scansForTesting();
    f.loop.loop.advance(999ms);
    EXPECT_EQ(model.source()->scansForTesting(), scans);
    f.advanceAndSettle(1ms);
    EXPECT_EQ(model.source()->scansForTesting(), scans + 1);
    EXPECT_EQ(index.readsForTesting(), 3u);

    // One transcript grows: the watch and the debounce bring the new title within two seconds,
    // and only that transcript is read again.
    auto before = f.loop.clock->monotonicNow();
    // The line feed is needed: a last line without one is not yet taken as a title.
    ClaudeHome::append(grow, line::aiTitle("Grown") + "\n", f.now());
    // The thread is tested for presence before its title is read, since the condition runs
    // repeatedly while the loop is pumped.
    ASSERT_TRUE(f.pump([&] { return model.thread("b") && model.thread("b")->title == "Grown"; }));
    // Measured on the fixture's clock, with 250 ms of room above the two seconds.
    EXPECT_LE(f.loop.clock->monotonicNow() - before, 2250ms);
    // Three reads from the start plus one for the grown file.
    EXPECT_EQ(index.readsForTesting(), 4u);
    // "b" was a second older than "a"; its new date moves it to the front.
    EXPECT_EQ(f.published().front().id, "b");
}

TEST(ThreadsModel, ViewStateIsSavedWithSortedFolders) {
    ModelFixture f;
    // The stored value has no "openProjects". A missing key is accepted and the other two are
    // still loaded.
    f.host->storage[{"strands", "view"}] = encodeJSON(base::Json::object({{"page", "projects"}, {"elsewhereOpen", true}}));
    ThreadsModel& model = f.make();
    EXPECT_EQ(model.page().peek(), ThreadsModel::Page::projects);
    EXPECT_TRUE(model.elsewhereOpen().peek());
    EXPECT_TRUE(f.host->stores.empty());  // loading writes nothing

    // Given as zeta, Alpha, beta and saved as Alpha, beta, zeta, so the stored text does not
    // depend on the order of the call. The page and flag loaded above are written along with it.
    model.setOpenProjects({"/w/zeta", "/w/Alpha", "/w/beta"});
    std::string saved(f.host->storage[{"strands", "view"}].begin(), f.host->storage[{"strands", "view"}].end());
    EXPECT_EQ(saved, R"({"page":"projects","openProjects":["\/w\/Alpha","\/w\/beta","\/w\/zeta"],"elsewhereOpen":true})");

    // A key of the wrong type makes the whole value unreadable.
    ModelFixture g;
    // A number stands where a boolean belongs. The page is valid by itself, yet it is dropped with
    // the rest and the model opens on its default page.
    g.host->storage[{"strands", "view"}] = encodeJSON(base::Json::object({{"page", "projects"}, {"elsewhereOpen", 1}}));
    EXPECT_EQ(g.make().page().peek(), ThreadsModel::Page::threads);
}

TEST(ThreadsModel, DisposingStopsTheSourcesAndSavesTheCache) {
    ModelFixture f;
    f.home.transcript("/w/app", "a", {line::typedPrompt("one")}, f.now() - 5s);
    f.started();
    // The first update has already written the index. Removing it here means that only disposal
    // can account for the entry found below.
    f.host->storage.erase({"strands", "index"});
    EXPECT_EQ(f.sessions->observerCount(), 1u);
    f.scope->dispose();
    EXPECT_TRUE(f.host->storage.contains({"strands", "index"}));
    // An observer left behind would still be called for a model whose scope is gone.
    EXPECT_EQ(f.sessions->observerCount(), 0u);
    EXPECT_FALSE(f.threads->mover);
}

}  // namespace
}  // namespace vexo::strands
