// The host's search and timeline over the plug-ins' providers: groups by order, failures left
// out, threads found by their titles, entries newest first with episodes folded.

#include "HostFixture.h"

#include "Kit/PluginScope.h"

namespace vexo::host {
namespace {

using testing::HostFixture;
using namespace std::chrono_literals;

// Runs the host's search and timeline against small providers that the tests register through a
// plug-in scope, and against threads published to the host. A query goes to the providers as tasks
// on the test's loop, and the answers come back as groups in provider order. The timeline merges
// the entries of its providers by date and folds those that share an episode into one line. The
// scope needs a running host, so the host is started first and the scope is disposed of before the
// fixture is torn down.
class SearchTest : public HostFixture {
protected:
    // Members are initialised in order of declaration, so the host has to stay above the scope
    // that is made from it.
    Host& host = startHost();
    std::shared_ptr<PluginScope> scope = PluginScope::make("finder", host.shared_from_this(), std::nullopt);

    void TearDown() override {
        // The contributions are withdrawn while the host is still there; the fixture's own
        // teardown comes after.
        scope->dispose();
        HostFixture::TearDown();
    }

    static TimelineEntry entry(std::string id, Date date, std::optional<TimelineEntry::Episode> episode = std::nullopt) {
        TimelineEntry made;
        made.id = id;
        made.title = "entry " + id;
        made.date = date;
        made.episode = std::move(episode);
        return made;
    }
};

TEST_F(SearchTest, ProvidersAnswerInTheirOrderAndAFailureIsLeftOut) {
    // Makes a provider that returns the given titles containing the query. The titles are copied
    // into the inner lambda, which therefore does not depend on this call.
    auto results = [](std::vector<std::string> titles) {
        return [titles](std::string query) -> rt::Task<std::vector<SearchResult>> {
            std::vector<SearchResult> found;
            for (const std::string& title : titles)
                if (title.find(query) != std::string::npos) found.push_back({title, title, std::nullopt, "doc", {}});
            co_return found;
        };
    };
    scope->searchProvider("threads", "Threads", 20, results({"fix the build", "build a page"}));
    scope->searchProvider("projects", "Projects", 10, results({"buildkite", "notes"}));
    scope->searchProvider("empty", "Empty", 5, results({}));
    scope->searchProvider("broken", "Broken", 1, [](std::string) -> rt::Task<std::vector<SearchResult>> {
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception is raised inside the task and not as an ordinary throw from the call.
        throw std::runtime_error("index is gone");
        co_return std::vector<SearchResult>{};
    });
    std::vector<SearchGroup> groups = rt::runToCompletionForTesting(loop, host.search().search("build"));
    // By order the providers run broken 1, empty 5, projects 10, threads 20. The first fails and
    // is only logged, the second finds nothing and gets no group, so Projects comes before
    // Threads.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, "Projects");
    EXPECT_EQ(groups[0].results.size(), 1u);
    EXPECT_EQ(groups[1].provider, "finder.threads");
    EXPECT_EQ(groups[1].results.size(), 2u);
    EXPECT_EQ(log("search.failed").size(), 1u);
}

TEST_F(SearchTest, ThreadsAreFoundByTitleAndLastPromptAndOpenFromTheirResult) {
    // One hour apart, so the codex thread is the newer one and is expected first wherever both
    // match.
    const Date earlier = Date() + std::chrono::hours(1), later = earlier + std::chrono::hours(1);
    host.threads()->publish({ThreadSummary{"5f0c2a9e-1111-4222-8333-944445555666", "claude", "Please add a mul function to calc.py",
                                           std::string("/work/calc"), earlier, std::nullopt, std::nullopt},
                             ThreadSummary{"6a1d3b0f-2222-4333-8444-a55556666777", "codex", "Faster builds", std::string("/work/app"),
                                           later, std::string("please make the multiplier faster"), std::nullopt}},
                            "threads");
    auto titles = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const SearchGroup& group : rt::runToCompletionForTesting(loop, host.search().search(query)))
            if (group.provider == "vexo.threads")
                for (const SearchResult& result : group.results) found.push_back(result.title);
        return found;
    };
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    // "mul" finds one thread through its title and the other through "multiplier" in its last
    // prompt. Case is ignored, and a query of only spaces finds nothing instead of everything.
    for (const Case& c : {Case{"mul", {"Faster builds", "Please add a mul function to calc.py"}},
                          Case{"Please", {"Faster builds", "Please add a mul function to calc.py"}},
                          Case{"CALC.PY", {"Please add a mul function to calc.py"}},
                          Case{"builds", {"Faster builds"}},
                          Case{"nowhere", {}},
                          Case{" ", {}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(titles(c.query), c.titles);
    }
    std::vector<SearchGroup> groups = rt::runToCompletionForTesting(loop, host.search().search("calc"));
    ASSERT_EQ(groups.size(), 1u);
    // The subtitle joins the last part of the thread's folder with its agent: /work/calc and
    // claude.
    EXPECT_EQ(groups[0].results[0].subtitle, std::optional<std::string>("calc · claude"));
    groups[0].results[0].open();
    // Opening may finish on the loop, so it is drained before the stage is asked.
    loop.runUntilIdle();
    EXPECT_TRUE(host.stages()->isThreadOpen("5f0c2a9e-1111-4222-8333-944445555666"));
}

TEST_F(SearchTest, TheTimelineIsNewestFirstWithEpisodesFolded) {
    // Read once, so that the entries' dates and the expected values are offsets from the same
    // instant.
    Date now = clock->wallNow();
    scope->timelineProvider("commits", [now](Date) -> rt::Task<std::vector<TimelineEntry>> {
        // The first argument is the key by which entries fold together; the function makes the
        // line's title from their number.
        TimelineEntry::Episode landed("main@app", [](std::int64_t count) {
            return std::to_string(count) + " commits landed on main in app";
        });
        co_return std::vector<TimelineEntry>{entry("c1", now - 3h, landed), entry("c2", now - 1h, landed),
                                             entry("lone", now - 2h, TimelineEntry::Episode("solo", {}))};
    });
    scope->timelineProvider("runs", [now](Date since) -> rt::Task<std::vector<TimelineEntry>> {
        // The start of the period must reach the provider exactly as the caller gave it.
        EXPECT_EQ(since, now - 24h);
        co_return std::vector<TimelineEntry>{entry("r1", now - 30min), entry("r2", now - 2h - 30min, TimelineEntry::Episode("solo", {}))};
    });
    // The newest entries of the lines are r1 at 30 minutes, c2 at 1 hour and lone at 2 hours,
    // which gives the order. r2 at 2.5 hours folds into lone, although another provider supplied
    // it, because both carry the key "solo".
    std::vector<TimelineLine> lines = rt::runToCompletionForTesting(loop, host.search().timeline(now - 24h));
    std::vector<std::string> titles;
    for (const TimelineLine& line : lines) titles.push_back(line.title + " (" + std::to_string(line.entries.size()) + ")");
    // The commits fold into one line at the newest commit; the "solo" episode has no title and
    // takes its newest entry's.
    EXPECT_EQ(titles, (std::vector<std::string>{"entry r1 (1)", "2 commits landed on main in app (2)", "entry lone (2)"}));
    EXPECT_EQ(lines[1].date, now - 1h);
    EXPECT_EQ(lines[1].episode, "main@app");
}

}  // namespace
}  // namespace vexo::host
