// The shared thread list as the host assembles it, its announcements and the thread mover.

#include "HostFixture.h"

#include "Kit/PluginScope.h"

namespace vexo::host {
namespace {

// Checks how HostThreads merges the lists of several sources and hands moves to a replaceable
// mover. Each publish replaces the whole list of the source named in its second argument, and
// all() joins those lists, showing an id that two sources hold only once. Observing returns an Off
// that ends the observation when called. Each test builds its own HostThreads, so no state passes
// between them.
ThreadSummary thread(std::string id, std::string title) {
    return ThreadSummary{std::move(id), "claude", std::move(title), std::nullopt, Date(), std::nullopt, std::nullopt};
}

std::vector<std::string> titles(const std::vector<ThreadSummary>& threads) {
    std::vector<std::string> titles;
    for (const ThreadSummary& summary : threads) titles.push_back(summary.title);
    return titles;
}

TEST(HostThreadsTest, ListsMergeInFirstPublicationOrderAndEachThreadOnce) {
    HostThreads threads;
    int told = 0;
    Off observation = threads.observe([&] { ++told; });
    threads.publish({thread("a", "A from strands"), thread("b", "B")}, "strands");
    threads.publish({thread("c", "C"), thread("a", "A from codex")}, "codex");
    EXPECT_EQ(titles(threads.all()), (std::vector<std::string>{"A from strands", "B", "C"}));
    // Dropping a from strands uncovers the copy codex still lists, which comes after C because
    // that is its place in the codex list.
    threads.publish({thread("b", "B")}, "strands");
    EXPECT_EQ(titles(threads.all()), (std::vector<std::string>{"B", "C", "A from codex"}));
    threads.publish({thread("b", "B")}, "strands");  // unchanged: nobody is told
    threads.publish({}, "strands");
    EXPECT_EQ(titles(threads.all()), (std::vector<std::string>{"C", "A from codex"}));
    threads.publish({thread("b", "B")}, "strands");
    EXPECT_EQ(titles(threads.all()), (std::vector<std::string>{"C", "A from codex", "B"})) << "withdrawn lists start again last";
    // Six publishes, less the repeated one, make 5; withdrawing a list with an empty one counts as
    // a change.
    EXPECT_EQ(told, 5);
    observation();
}

TEST(HostThreadsTest, MovesGoToTheInstalledMoverAndAreRefusedWithoutOne) {
    rt::MainLoop loop;
    HostThreads threads;
    try {
        rt::runToCompletionForTesting(loop, threads.move("t", "/new"));
        // Reached only if the move finishes without throwing; otherwise a missing error would go
        // unnoticed.
        ADD_FAILURE() << "moved without a mover";
    } catch (const ThreadMoveError& error) {
        EXPECT_EQ(error.description(), "No plug-in that moves threads is loaded.");
    }
    threads.setMover([](std::string thread, std::string folder) -> rt::Task<std::string> {
        co_return "moved " + thread + " to " + folder;
    });
    EXPECT_EQ(rt::runToCompletionForTesting(loop, threads.move("t", "/new")), "moved t to /new");
    std::vector<std::string> heard;
    Off moved = threads.observeMoved([&](const std::string& t, const std::string& f) { heard.push_back(t + " " + f); });
    Off deleted = threads.observeDeleted([&](const std::vector<std::string>& ids) { heard.push_back(ids.front()); });
    threads.announceMoved("t", "/new");
    threads.announceDeleted({"u"});
    EXPECT_EQ(heard, (std::vector<std::string>{"t /new", "u"}));
    // An empty function uninstalls the mover, so the call that succeeded above throws again.
    threads.setMover({});
    EXPECT_THROW(rt::runToCompletionForTesting(loop, threads.move("t", "/new")), ThreadMoveError);
}

}  // namespace
}  // namespace vexo::host
