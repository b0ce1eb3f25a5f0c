// Tests of the gate tasks wait at: opening, running out of time on the manual clock, going away
// and cancellation.

#include "Runtime/Gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::rt {
namespace {

using namespace std::chrono_literals;

// Puts small tasks at a gate and reads from `log` how each wait ended. The tasks run only as the
// loop turns: a test spawns them, lets the loop go idle so they reach the gate, then opens it,
// moves the clock, destroys it or cancels.
struct GateFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    std::vector<std::string> log;

    // Waits at the gate, then writes whether it found it open.
    Task<void> waiter(Gate* gate, std::string name, Clock::Duration limit) {
        auto waiting = gate->wait(limit);
        co_await std::move(waiting);
        // The wait ends in the same way on opening and on running out of time, so the gate is
        // asked which it was.
        log.push_back(name + (gate->isOpen() ? " passed" : " gave up"));
    }
};

TEST_F(GateFixture, OpeningLetsEveryWaiterGoOn) {
    Gate gate{loop};
    spawn(loop, waiter(&gate, "a", 10s));
    spawn(loop, waiter(&gate, "b", 20s));
    loop.runUntilIdle();
    loop.advance(9s);
    EXPECT_TRUE(log.empty());
    gate.open();
    EXPECT_TRUE(log.empty());  // on a later turn
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"a passed", "b passed"}));
    // Passes both former limits, 10 s and 20 s, counted from the start: 9 + 20 = 29. A limit left
    // behind must not wake a task a second time.
    loop.advance(20s);
    EXPECT_EQ(log.size(), 2u);

    // The gate stays open, so a task that comes later goes through without waiting.
    spawn(loop, waiter(&gate, "late", 10s));
    loop.runUntilIdle();
    EXPECT_EQ(log.back(), "late passed");
}

TEST_F(GateFixture, AWaiterGivesUpAtItsLimit) {
    Gate gate{loop};
    spawn(loop, waiter(&gate, "short", 2s));
    spawn(loop, waiter(&gate, "long", 60s));
    loop.runUntilIdle();
    loop.advance(1999ms);
    EXPECT_TRUE(log.empty());
    loop.advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"short gave up"}));
    gate.open();
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"short gave up", "long passed"}));
}

TEST_F(GateFixture, AGateThatGoesAwayReleasesItsWaiters) {
    std::optional<bool> passed;
    // Takes the address of the owner and not of the gate, so that after the wait it can look for
    // the gate without touching a destroyed one.
    auto body = [](std::unique_ptr<Gate>* gate, std::optional<bool>* passed) -> Task<void> {
        auto waiting = (*gate)->wait(60s);
        co_await std::move(waiting);
        *passed = *gate != nullptr;
    };
    auto gate = std::make_unique<Gate>(loop);
    spawn(loop, body(&gate, &passed));
    loop.runUntilIdle();
    gate.reset();
    loop.runUntilIdle();
    // Fails as well if the task never woke, since `passed` would then still be empty.
    EXPECT_EQ(passed, false);
}

TEST_F(GateFixture, CancellingAWaiterEndsItsWait) {
    Gate gate{loop};
    CancellationSource source;
    std::exception_ptr outcome;
    bool done = false;
    spawn(loop, waiter(&gate, "cancelled", 60s), source.token(), [&](std::exception_ptr error) {
        done = true;
        outcome = error;
    });
    loop.runUntilIdle();
    source.cancel();
    // The cancelled wait throws inside the task, which skips the line that writes to `log` and
    // hands the error to the completion callback.
    loop.runUntilIdle();
    ASSERT_TRUE(done);
    EXPECT_THROW(std::rethrow_exception(outcome), CancelledError);
    EXPECT_TRUE(log.empty());
    // Opening afterwards must find no trace of the task that left.
    gate.open();
    loop.runUntilIdle();
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace vexo::rt
