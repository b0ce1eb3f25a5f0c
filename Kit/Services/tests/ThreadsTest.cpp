// The shared thread list: publishing and withdrawing, announcements, the mover, and the null
// thread service.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The fixture gives a fake host one recording thread service; the tests open scopes on that host
// and check what publishing, announcing and moving leave in the service. A published list and an
// installed mover belong to the scope that set them, so disposing the scope has to undo both, and
// a scope already disposed must leave nothing behind. SetUp puts the service into the host before
// a test makes its first scope. The last test stands apart and uses NoThreads directly.
class ThreadsTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeThreads> threads = std::make_shared<testing::FakeThreads>();
    ThreadSummary summary{"t1", "claude", "Plan", "/w", Date{}, std::nullopt, std::nullopt};

    void SetUp() override { host->threadsService = threads; }
};

TEST_F(ThreadsTest, DisposingWithdrawsThePublishedListOnce) {
    auto scope = host->makeScope("threads");
    scope->publishThreads({summary});
    // A second publication replaces the first: two entries remain, not three, and the scope still
    // holds just one thing to clean up.
    scope->publishThreads({summary, summary});
    EXPECT_TRUE(scope->publishesThreads());
    EXPECT_EQ(scope->liveCount(), 1);
    EXPECT_EQ(threads->all().size(), 2u);

    scope->dispose();
    // Two publications and the empty one sent by dispose make three; a second withdrawal would
    // show up as a fourth.
    ASSERT_EQ(threads->publications.size(), 3u);
    EXPECT_EQ(threads->publications.back().plugin, "threads");
    EXPECT_TRUE(threads->publications.back().threads.empty());
    EXPECT_TRUE(threads->all().empty());

    // A late publication through the scope that is gone leaves nothing behind.
    scope->publishThreads({summary});
    EXPECT_TRUE(threads->all().empty());
}

TEST_F(ThreadsTest, PublishingFromADisposedScopePublishesThenWithdraws) {
    auto scope = host->makeScope("threads");
    scope->dispose();
    scope->publishThreads({summary});
    // The late list does reach the service and an empty one follows at once, so the recorded sizes
    // are 1 and then 0.
    ASSERT_EQ(threads->publications.size(), 2u);
    EXPECT_EQ(threads->publications[0].threads.size(), 1u);
    EXPECT_TRUE(threads->publications[1].threads.empty());
}

TEST_F(ThreadsTest, AnnouncementsAndObservations) {
    auto scope = host->makeScope("chat");
    std::vector<std::string> events;
    scope->onThreadsChange([&] { events.push_back("changed"); });
    scope->onThreadsDeleted([&](const std::vector<std::string>& ids) { events.push_back("deleted " + ids.at(0)); });
    scope->onThreadMoved([&](const std::string& id, const std::string& folder) { events.push_back(id + " → " + folder); });

    // An empty list is dropped before it reaches the service. The callback above relies on that,
    // since its at(0) throws when there are no ids.
    scope->announceThreadsDeleted({});
    EXPECT_TRUE(threads->deletions.empty());
    scope->announceThreadsDeleted({"t9"});
    scope->announceThreadMoved("t1", "/p");
    scope->publishThreads({summary});
    // The loop isn't turned between the calls and this comparison, so observers must be called
    // synchronously, in the order of the announcements.
    EXPECT_EQ(events, (std::vector<std::string>{"deleted t9", "t1 → /p", "changed"}));

    scope->dispose();
    // The callbacks hold a reference to the local events, so they have to go with their scope.
    EXPECT_EQ(threads->observerCount(), 0u);
}

TEST_F(ThreadsTest, TheMoverIsInstalledUntilItsScopeGoes) {
    auto strands = host->makeScope("strands");
    // Installed through one scope and used through another, since the mover sits in the shared
    // service. The coroutine takes its strings by value: its frame then owns copies, where
    // references could dangle after a suspension.
    strands->handleThreadMoves([](std::string thread, std::string folder) -> rt::Task<std::string> {
        // Thrown inside the coroutine, so the task has to carry the error to whoever runs it, with
        // type and text intact.
        if (folder == "/bad") throw ThreadMoveError("It's already filed under /bad.");
        co_return thread + " moved to " + folder;
    });
    auto chat = host->makeScope("chat");
    EXPECT_EQ(rt::runToCompletionForTesting(fixture.loop, chat->moveThread("t1", "/p")), "t1 moved to /p");
    try {
        rt::runToCompletionForTesting(fixture.loop, chat->moveThread("t1", "/bad"));
        // Reached only when nothing was thrown; without it a move that wrongly succeeded would
        // pass unnoticed.
        ADD_FAILURE() << "the move did not fail";
    } catch (const ThreadMoveError& error) {
        EXPECT_EQ(error.description(), "It's already filed under /bad.");
    }

    strands->dispose();
    EXPECT_FALSE(threads->mover);
    // A disposed scope installs and removes at once.
    strands->handleThreadMoves([](std::string, std::string) -> rt::Task<std::string> { co_return ""; });
    EXPECT_FALSE(threads->mover);
    // Installing and removing count one each: two for the live scope and its disposal, two for the
    // call made afterwards.
    EXPECT_EQ(threads->moverChanges, 4);
}

TEST(NoThreads, ListsNothingAndRefusesMoves) {
    testing::FakeHost::Fixture fixture;
    auto none = NoThreads::shared();
    none->publish({ThreadSummary{"t1", "claude", "x", std::nullopt, Date{}, std::nullopt, std::nullopt}}, "p");
    EXPECT_TRUE(none->all().empty());
    bool called = false;
    // Observing is accepted and returns an Off that can be called, yet the announcement never
    // arrives.
    Off off = none->observeMoved([&](const std::string&, const std::string&) { called = true; });
    none->announceMoved("t1", "/p");
    off();
    EXPECT_FALSE(called);
    try {
        // The refusal has the same error type as a failed move, so one catch serves callers for
        // both.
        rt::runToCompletionForTesting(fixture.loop, none->move("t1", "/p"));
        ADD_FAILURE() << "the move did not fail";
    } catch (const ThreadMoveError& error) {
        EXPECT_STREQ(error.what(), "Moving threads needs a newer VEXO.");
    }
}

}  // namespace
}  // namespace vexo
