// Tests of the other agents' thread source: debounced re-reads after relevant changes under the
// thread roots, reads that never overlap, and lists handed on only when they change.

#include "AgentThreadSource.h"

#include "ClaudeHome.h"

#include "Testing/FakeHost.h"
#include "Testing/FakeSessions.h"

#include "Runtime/Sleep.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ClaudeHome;

// Answers each thread query after `delay` on the loop's clock, so reads can overlap requests.
class SlowSessions : public vexo::testing::FakeSessions {
public:
    explicit SlowSessions(rt::MainLoop& loop) : loop_(loop) {}
    rt::Clock::Duration delay{};
    rt::Task<std::vector<AgentThread>> threads(Date since, std::int64_t limit) override {
        threadQueries.emplace_back(since, limit);
        co_await rt::sleep(loop_, delay);
        co_return agentThreads;
    }

private:
    rt::MainLoop& loop_;
};

struct SourceFixture {
    vexo::testing::FakeHost::Fixture loop;
    ClaudeHome root;
    std::shared_ptr<SlowSessions> sessions = std::make_shared<SlowSessions>(loop.loop);
    std::vector<std::vector<AgentThread>> delivered;
    std::shared_ptr<AgentThreadSource> source = std::make_shared<AgentThreadSource>(
        loop.loop, sessions, [this](const std::vector<AgentThread>& threads) { delivered.push_back(threads); });

    std::size_t reads() const { return sessions->threadQueries.size(); }
    // Waits for the watch to see real file changes, letting no clock time pass.
    void drain() { loop.loop.runUntil([] { return false; }, 50ms); }
};

AgentThread thread(std::string id, Date updated) {
    return AgentThread{.id = SessionID(std::move(id)), .agent = "codex", .title = "T", .updated = updated};
}

TEST(AgentThreadSource, ReadsOnceAtRestartAndAfterRelevantChangesSettle) {
    SourceFixture f;
    std::filesystem::path file = f.root.path() / "rollout.jsonl";
    f.sessions->roots = {URL::fileURL(f.root.path().string()), URL::fileURL("/nonexistent/root")};
    f.sessions->relevantPaths = {file.string()};
    f.sessions->agentThreads = {thread("a", f.loop.clock->wallNow())};
    f.source->restart();
    f.loop.loop.runUntilIdle();
    ASSERT_EQ(f.reads(), 1u);
    EXPECT_EQ(f.sessions->threadQueries[0].first, f.loop.clock->wallNow() - 1814400s);
    EXPECT_EQ(f.sessions->threadQueries[0].second, 300);
    EXPECT_EQ(f.delivered.size(), 1u);
    EXPECT_TRUE(f.source->isWatchingForTesting());

    // Three changes within a second: one read, one to two seconds after the last.
    for (int i = 0; i < 3; ++i) {
        ClaudeHome::write(file, "line " + std::to_string(i) + "\n", f.loop.clock->wallNow());
        f.drain();
        f.loop.loop.advance(300ms);
    }
    f.drain();
    f.loop.loop.advance(900ms);
    EXPECT_EQ(f.reads(), 1u);
    f.loop.loop.advance(1100ms);
    EXPECT_EQ(f.reads(), 2u);
    EXPECT_EQ(f.delivered.size(), 1u);  // the same answer is not handed on

    // A change the host says is not about threads reads nothing.
    ClaudeHome::write(f.root.path() / "other.txt", "x", f.loop.clock->wallNow());
    f.drain();
    f.loop.loop.advance(3s);
    EXPECT_EQ(f.reads(), 2u);

    f.source->stop();
    ClaudeHome::write(file, "after stop\n", f.loop.clock->wallNow());
    f.drain();
    f.loop.loop.advance(3s);
    EXPECT_EQ(f.reads(), 2u);
}

TEST(AgentThreadSource, RequestsDuringAReadCostOneMoreRead) {
    SourceFixture f;
    f.sessions->delay = 5s;
    f.sessions->agentThreads = {thread("a", f.loop.clock->wallNow())};
    f.source->restart();  // no roots exist: read, no watch
    f.loop.loop.runUntilIdle();
    EXPECT_FALSE(f.source->isWatchingForTesting());
    f.source->restart();
    f.source->refresh();
    f.loop.loop.advance(1s);  // the refresh comes due while the first read is still in flight
    EXPECT_EQ(f.reads(), 1u);
    f.loop.loop.advance(4s);
    EXPECT_EQ(f.delivered.size(), 1u);
    EXPECT_EQ(f.reads(), 2u);
    // The restart came as the providers changed: what waits for the first read waits for the
    // read it asked for.
    EXPECT_FALSE(f.source->isSettled());
    f.sessions->agentThreads.push_back(thread("b", f.loop.clock->wallNow()));
    f.loop.loop.advance(5s);
    EXPECT_EQ(f.reads(), 2u);
    ASSERT_EQ(f.delivered.size(), 2u);
    EXPECT_EQ(f.delivered[1].size(), 2u);
    EXPECT_TRUE(f.source->isSettled());
}

}  // namespace
}  // namespace vexo::strands
