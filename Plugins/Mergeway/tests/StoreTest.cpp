// When the store fetches, what a refresh keeps, and how a pull request finds its lane and thread.

#include "StoreFixture.h"

#include "Kit/Pages.h"

namespace vexo::mergeway::testing {
namespace {

using namespace std::chrono_literals;

using StoreTest = StoreFixture;

// The measure is ghRuns(): the fake gh appends a line to its log per run. shows() both answers
// whether the section has something to draw and asks for the first fetch of a project it hasn't
// seen.
TEST_F(StoreTest, FetchesOncePerNewlyShownProject) {
    store->start();
    EXPECT_FALSE(store->shows(path)) << "nothing is known before the first fetch";
    // The loop hasn't run since the first call, so these five ask again before any result is
    // stored. They must join the refresh under way instead of starting gh again.
    for (int i = 0; i < 5; ++i) store->shows(path);
    settle(path);
    EXPECT_EQ(ghRuns(), 1);
    EXPECT_TRUE(store->shows(path));
    // The clock hasn't moved, so the data is still young. Settling once more lets a needless
    // refresh finish and be counted.
    settle(path);
    EXPECT_EQ(ghRuns(), 1);

    // Another project and back: the other one is fetched, this one is still young.
    std::filesystem::path other = sandbox.repository("other");
    // An SSH-style origin must give the same owner and name as an https one, with the ".git"
    // ending dropped.
    sandbox.git(other, {"remote", "add", "origin", "git@github.com:acme/other.git"});
    store->shows(other.string());
    settle(other.string());
    store->shows(path);
    settle(path);
    EXPECT_EQ(ghRuns(), 2);
    ASSERT_TRUE(pulls(other.string()));
    EXPECT_EQ(pulls(other.string())->repo, (GitHubRepo{"acme", "other"}));
}

TEST_F(StoreTest, EnteringThePageFetchesOnlyDataOlderThan45Seconds) {
    store->start();
    store->pageShown();
    EXPECT_FALSE(store->isRefreshingForTesting(path)) << "nothing was shown yet";
    store->shows(path);
    settle(path);
    // The clock moves by hand, so the ages are exact: 44 s leaves the data alone, and one more
    // second makes 45 s, which already counts as old.
    advance(44s);
    store->pageShown();
    EXPECT_FALSE(store->isRefreshingForTesting(path));
    advance(1s);
    store->pageShown();
    EXPECT_TRUE(store->isRefreshingForTesting(path));
    settle(path);
    EXPECT_EQ(ghRuns(), 2);
}

TEST_F(StoreTest, PollsEvery30SecondsOnlyOnTheProjectPage) {
    store->start();
    store->shows(path);
    settle(path);
    pages->show(std::string(PagesID::stage));
    // Eight ticks are 240 s, twice the age that is enough on the project page, so it is the
    // current page that holds the poll back.
    for (int tick = 0; tick < 8; ++tick) advance(30s);
    EXPECT_FALSE(store->isRefreshingForTesting(path)) << "another page is current";
    EXPECT_EQ(ghRuns(), 1);

    pages->show(std::string(PullRequestStore::projectPage));
    store->pageShown();
    settle(path);  // the page was entered long after the fetch: fetched again
    EXPECT_EQ(ghRuns(), 2);
    // Ages here are 30, 60 and 90 s, counted from the fetch on entering the page. The limit for
    // polling is higher than the 45 s for entering, so these ticks pass without a fetch.
    for (int tick = 0; tick < 3; ++tick) {
        advance(30s);
        EXPECT_FALSE(store->isRefreshingForTesting(path)) << "tick " << tick << ": younger than 120 s";
    }
    advance(30s);  // 120 s after the fetch
    EXPECT_TRUE(store->isRefreshingForTesting(path));
    settle(path);
    EXPECT_EQ(ghRuns(), 3);
}

TEST_F(StoreTest, AFailureKeepsTheListAndIsLogged) {
    // Two rows replace the fixture's single one, so the list kept after the failure can be told
    // from the default. The total stays 12 whatever the number of rows.
    answer({{7, "main"}, {8, "main"}});
    store->shows(path);
    settle(path);
    failWith("To get started with GitHub CLI, please run:  gh auth login\n");
    advance(45s);
    store->refresh(path, PullRequestStore::showAge);
    settle(path);
    ASSERT_TRUE(pulls(path));
    EXPECT_EQ(pulls(path)->open.size(), 2u);
    EXPECT_EQ(pulls(path)->total, 12);
    // The clock moved 45 s since the successful fetch, so a time equal to now shows that the
    // failure stamped the data too.
    EXPECT_EQ(pulls(path)->fetched, fixture.clock->wallNow()) << "the next attempt waits like after a success";
    ASSERT_FALSE(host->logLines.empty());
    EXPECT_EQ(host->logLines.back().event, "pull-requests.failed");
    EXPECT_EQ(host->logLines.back().message, "acme/site: gh isn't signed in");
    EXPECT_TRUE(store->shows(path));

    // answer() also removes gh.fail, so the next run succeeds. Its total is still 12: the empty
    // list alone hides the section.
    answer({});
    advance(45s);
    store->refresh(path, PullRequestStore::showAge);
    settle(path);
    EXPECT_FALSE(store->shows(path)) << "a successful empty list hides the section";
}

TEST_F(StoreTest, ALostRemoteHidesTheSection) {
    store->shows(path);
    settle(path);
    EXPECT_TRUE(store->shows(path));
    // The refresh reads the remote again rather than relying on the repository it found before. A
    // remote elsewhere clears the repository and isn't logged as a failure.
    sandbox.git(project, {"remote", "set-url", "origin", "https://gitlab.com/acme/site.git"});
    advance(45s);
    store->refresh(path, PullRequestStore::showAge);
    settle(path);
    EXPECT_FALSE(store->shows(path));
    EXPECT_FALSE(pulls(path)->repo);
    EXPECT_EQ(ghRuns(), 1) << "nothing is fetched without a GitHub repository";
    EXPECT_TRUE(host->logLines.empty());
}

TEST_F(StoreTest, FindsTheLaneAndTheFirstThreadWorkingInIt) {
    lane("a", "fix");
    // One lane's name begins with the other's, so matching folders as plain text prefixes would
    // mix them up.
    lane("ab", "other");
    answer({{1, "fix"}, {2, "other"}, {3, "none"}});
    store->start();
    store->shows(path);
    settle(path);
    // This refers to the list inside the store, so no refresh may replace it before the last use
    // below.
    const auto& open = pulls(path)->open;
    ASSERT_EQ(open.size(), 3u);
    const std::string laneA = path + "/.lane/trees/a";
    EXPECT_EQ(store->lane(open[0], path), "a");
    EXPECT_EQ(store->lane(open[1], path), "ab");
    EXPECT_EQ(store->lane(open[2], path), std::nullopt);
    EXPECT_EQ(store->thread(open[0], path), std::nullopt);

    // The order matters. "t-ab" comes first to catch a bare prefix match on lane "a", and "t-a1"
    // precedes "t-a2" although the latter sits exactly in the lane's folder: list order wins over
    // closeness.
    threads->publish({{.id = "t-ab", .title = "In ab", .folder = path + "/.lane/trees/ab/src"},
                      {.id = "t-none", .title = "No folder"},
                      {.id = "t-a1", .title = "First", .folder = laneA + "/src"},
                      {.id = "t-a2", .title = "Second", .folder = laneA}},
                     "threads");
    EXPECT_EQ(store->threadsRevision().peek(), 1);
    ASSERT_TRUE(store->thread(open[0], path));
    EXPECT_EQ(store->thread(open[0], path)->id, "t-a1");
    EXPECT_EQ(store->thread(open[1], path)->id, "t-ab");

    store->open(*store->thread(open[0], path));
    ASSERT_EQ(host->fakeWorkspace->openThreadCalls.size(), 1u);
    EXPECT_EQ(pages->current(), PagesID::stage);
}

// The branch has the same name as the one in lane "a", and a thread works there, so without the
// fork flag both lookups would match. A fork's branch is a different one despite the name.
TEST_F(StoreTest, APullRequestFromAForkHasNoLaneOrThread) {
    lane("a", "fix");
    answer({{1, "fix"}}, /*fromFork=*/true);
    store->start();
    store->shows(path);
    settle(path);
    threads->publish({{.id = "t", .title = "In a", .folder = path + "/.lane/trees/a"}}, "threads");
    const PullRequest& pr = pulls(path)->open.at(0);
    EXPECT_TRUE(pr.fromFork);
    EXPECT_EQ(store->lane(pr, path), std::nullopt);
    EXPECT_EQ(store->thread(pr, path), std::nullopt);
}

TEST_F(StoreTest, StopEndsThePoll) {
    store->start();
    pages->show(std::string(PullRequestStore::projectPage));
    store->shows(path);
    settle(path);
    store->stop();
    // 300 s pass with the project page current and the project shown, well beyond the 120 s after
    // which a running poll would fetch.
    for (int tick = 0; tick < 10; ++tick) advance(30s);
    EXPECT_FALSE(store->isRefreshingForTesting(path));
    EXPECT_EQ(ghRuns(), 1);
}

TEST(ThreadsByFolder, FindsTheFirstThreadInOrBelowTheFolder) {
    // In byte order '-' and '.' come before '/', so "/p/a-2" and "/p/a.b" sort between "/p/a" and
    // "/p/a/src". A lookup that walks sorted folders must not stop at them or take them for
    // children.
    ThreadsByFolder index({{.id = "sibling", .folder = "/p/a-2"},
                           {.id = "longer", .folder = "/p/ab/x"},
                           {.id = "none"},
                           {.id = "below", .folder = "/p/a/src"},
                           {.id = "exact", .folder = "/p/a"},
                           {.id = "dot", .folder = "/p/a.b"}});
    struct Case { std::string folder; std::optional<std::string> id; };
    // The earliest thread in the list wins: "/p/a" gives "below", listed before "exact", and "/p",
    // which holds all five threads with a folder, gives "sibling".
    for (const Case& c : {Case{"/p/a", "below"}, Case{"/p/ab", "longer"}, Case{"/p/a/src", "below"}, Case{"/p/a.b", "dot"},
                          Case{"/p/b", std::nullopt}, Case{"/p", "sibling"}}) {
        SCOPED_TRACE(c.folder);
        std::optional<ThreadSummary> found = index.first(c.folder);
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.id);
    }
}

}  // namespace
}  // namespace vexo::mergeway::testing
