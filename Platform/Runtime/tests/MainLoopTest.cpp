// Tests of the main loop: posted work, timers and alarms on the manual clock, descriptors.

#include "Runtime/MainLoop.h"

#include "Runtime/Doing.h"
#include "Runtime/Sleep.h"
#include "Runtime/Task.h"

#include "../CallbackName.h"

#include "ErrorMessages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vexo::rt {
namespace {

using namespace std::chrono_literals;

// Fixture for tests that must not wait in real time. The loop runs on the same ManualClock that
// the test holds, so loop.advance passes time and runs what falls due, clock->setWall makes the
// wall time jump, and clock->advance inside a callback plays the part of slow work.
struct ManualLoop : ::testing::Test {
    // Callbacks write here by reference. Members are destroyed in reverse order, so the log
    // outlives the loop and the callbacks it still holds.
    std::vector<std::string> log;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
};

TEST(MainLoop, PostsFromOtherThreadsRunOnTheLoopThreadInOrder) {
    MainLoop loop;
    std::vector<int> seen;
    std::atomic<bool> wrongThread = false;
    std::vector<std::thread> threads;
    // Four threads with 100 posts each give the 400 values awaited below. Each value packs the
    // thread and its position: 2057 is post 57 of thread 2.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                loop.post([&, t, i] {
                    if (!loop.isLoopThread()) wrongThread = true;
                    // The vector has no lock. That holds because posts run one after another on
                    // the loop thread, which is also the thread that reads it.
                    seen.push_back(t * 1000 + i);
                });
        });
    }
    // The loop has not run yet, so after the joins all 400 posts are waiting in it and no thread
    // still uses the locals.
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(loop.runUntil([&] { return seen.size() == 400; }));
    EXPECT_FALSE(wrongThread);
    // Each thread's posts keep their order.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int value : seen)
            if (value / 1000 == t) {
                // Only the order within one thread is checked, since the threads may interleave in
                // any way. Starting from -1 lets post 0 pass.
                EXPECT_GT(value % 1000, last);
                last = value % 1000;
            }
    }
}

TEST(MainLoop, QuitFromAnotherThreadEndsRun) {
    MainLoop loop;
    bool ran = false;
    std::thread other([&] {
        loop.post([&] { ran = true; });
        // This may happen before run() has begun, so an early quit has to be remembered or run()
        // would never return.
        loop.quit();
    });
    loop.run();
    other.join();
    // Runs the post if the quit ended run() before its turn came, so the check below does not
    // depend on timing.
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(MainLoop, PosterOutlivesTheLoop) {
    Poster poster;
    {
        MainLoop loop;
        poster = loop.poster();
        // Accepted although this loop never runs: the result tells that the loop exists, not that
        // the work will be done.
        EXPECT_TRUE(poster.post([] {}));
    }
    // The poster can tell that its loop is gone and refuses the work with false instead of
    // touching the loop.
    EXPECT_FALSE(poster.post([] { FAIL() << "ran after the loop was gone"; }));
}

TEST_F(ManualLoop, TimersRunInOrderOfTheirDueTimeAsTimeAdvances) {
    // The timers are added out of order, so the log proves that they are sorted by due time. The
    // two at 1s show that equal times keep the order in which they were added.
    loop.after(3s, [&] { log.push_back("3s"); });
    loop.after(1s, [&] { log.push_back("1s"); });
    loop.after(1s, [&] { log.push_back("1s second"); });
    loop.after(0s, [&] { log.push_back("now"); });
    // This does not move the manual clock, so only the timer with no delay is due.
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));
    // One millisecond short of the first due time. The next step reaches exactly 1s, which already
    // counts as due.
    loop.advance(999ms);
    EXPECT_EQ(log.size(), 1u);
    loop.advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "1s", "1s second"}));
    loop.advance(10s);
    EXPECT_EQ(log.back(), "3s");
}

TEST_F(ManualLoop, TimerCallbacksSeeTheClockAtTheirOwnTime) {
    auto start = clock->monotonicNow();
    std::vector<Clock::Duration> times;
    // The single advance below has to stop the clock at each due time. If it jumped straight to
    // the end, the callbacks would read 10s.
    loop.after(2s, [&] { times.push_back(clock->monotonicNow() - start); });
    loop.after(5s, [&] {
        times.push_back(clock->monotonicNow() - start);
        // Made while the clock stands at 5s, so it is due at 6s and still falls within the same
        // advance.
        loop.after(1s, [&] { times.push_back(clock->monotonicNow() - start); });
    });
    loop.advance(10s);
    EXPECT_EQ(times, (std::vector<Clock::Duration>{2s, 5s, 6s}));
    // After the last timer at 6s the clock still goes on to the full ten seconds.
    EXPECT_EQ(clock->monotonicNow() - start, 10s);
}

TEST_F(ManualLoop, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    int fired = 0;
    Off off = loop.every(250ms, [&] { ++fired; });
    // Fires at 250, 500, 750 and 1000 ms, the one due exactly at the end included. The next would
    // come at 1250 ms, past the further 100 ms below.
    loop.advance(1s);
    EXPECT_EQ(fired, 4);
    loop.advance(100ms);
    EXPECT_EQ(fired, 4);
    off();
    loop.advance(10s);
    EXPECT_EQ(fired, 4);
    off();  // twice is harmless
}

TEST_F(ManualLoop, RepeatingTimerCanCancelItselfWhileFiring) {
    int fired = 0;
    // Declared first and captured by reference, since every() returns the Off only after the
    // callback has been made.
    Off off;
    off = loop.every(1s, [&] {
        // The timer is cancelled from inside its own call, at 3s. The seconds left in the advance
        // bring no further calls.
        if (++fired == 3) off();
    });
    loop.advance(10s);
    EXPECT_EQ(fired, 3);
}

TEST_F(ManualLoop, CancelledTimersNeverFire) {
    bool fired = false;
    Off first = loop.after(1s, [&] { fired = true; });
    Off second = loop.after(2s, [&] { fired = true; });
    first();
    // Runs at 1.5s and cancels the timer due at 2s, so a cancellation also has to count for timers
    // that the advance under way has not reached yet.
    loop.after(1500ms, [&] { second(); });
    loop.advance(5s);
    EXPECT_FALSE(fired);
}

TEST_F(ManualLoop, AlarmAfterFifteenMinutesFiresWithoutWaiting) {
    int fired = 0;
    // at() takes a wall clock time, where after() takes a delay. Advancing the manual clock moves
    // the wall time too, so 899s leaves the alarm one second away.
    loop.at(clock->wallNow() + 900s, [&] { ++fired; });
    loop.advance(899s);
    EXPECT_EQ(fired, 0);
    loop.advance(1s);
    EXPECT_EQ(fired, 1);
    // An alarm fires once; another hour brings no repeat.
    loop.advance(3600s);
    EXPECT_EQ(fired, 1);
}

TEST_F(ManualLoop, AlarmFiresOnceWhenTheWallClockIsSetPastIt) {
    auto date = clock->wallNow() + 24h;
    int fired = 0;
    loop.at(date, [&] { ++fired; });
    // One second before the date is not enough, however far the clock jumped to get there.
    clock->setWall(date - 1s);
    loop.runUntilIdle();
    EXPECT_EQ(fired, 0);
    // The clock skips the date itself and lands an hour behind it. The alarm must fire late rather
    // than be missed.
    clock->setWall(date + 1h);
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);
    // The wall time now passes the date a second time, an hour into the advance. An alarm that has
    // fired is gone and does not come back.
    clock->setWall(date - 1h);
    loop.advance(2h);
    EXPECT_EQ(fired, 1);
}

TEST_F(ManualLoop, AlarmFollowsTheWallClockNotTheElapsedTime) {
    auto date = clock->wallNow() + 10min;
    bool fired = false;
    loop.at(date, [&] { fired = true; });
    clock->setWall(clock->wallNow() - 1h);  // set back: the alarm is now 70 minutes away
    // Brings the wall time back to where the test began, ten minutes before the date. An alarm
    // kept as a delay of ten minutes would have fired by now.
    loop.advance(60min);
    EXPECT_FALSE(fired);
    loop.advance(10min);
    EXPECT_TRUE(fired);
}

TEST_F(ManualLoop, ClockWatchesHearOfJumpsNotOfTimePassing) {
    int told = 0;
    Off off = loop.onClockSet([&] { ++told; });
    // Both clocks move together here, so even two hours are no jump.
    loop.advance(2h);
    clock->setWall(clock->wallNow() + 500ms);  // below a second: a slew, not a set
    loop.runUntilIdle();
    EXPECT_EQ(told, 0);
    // A jump back counts like one forward. The loop gets a turn after each jump in which to notice
    // it.
    clock->setWall(clock->wallNow() - 1h);
    loop.runUntilIdle();
    EXPECT_EQ(told, 1);
    clock->setWall(clock->wallNow() + 8h);  // a night asleep: the monotonic clock stood still
    loop.runUntilIdle();
    EXPECT_EQ(told, 2);
    off();
    clock->setWall(clock->wallNow() + 1h);
    loop.runUntilIdle();
    EXPECT_EQ(told, 2);
}

TEST_F(ManualLoop, AlarmInThePastFiresOnTheNextTurn) {
    bool fired = false;
    loop.at(clock->wallNow() - 1s, [&] { fired = true; });
    // The date has passed, yet at() does not call back from inside itself, so a caller holds the
    // Off before its callback can run.
    EXPECT_FALSE(fired);
    loop.runUntilIdle();
    EXPECT_TRUE(fired);
}

TEST_F(ManualLoop, TimersAndAlarmsInterleaveInTimeOrder) {
    // Alarms go by the wall clock and timers by the monotonic one, but a single advance has to run
    // both in one order of time.
    loop.at(clock->wallNow() + 2s, [&] { log.push_back("alarm 2s"); });
    loop.after(1s, [&] { log.push_back("timer 1s"); });
    loop.after(3s, [&] { log.push_back("timer 3s"); });
    // Due at 2.5s, between the alarm and the last timer, so it would show in the log if cancelling
    // failed.
    Off cancelled = loop.at(clock->wallNow() + 2500ms, [&] { log.push_back("cancelled"); });
    cancelled();
    loop.advance(5s);
    EXPECT_EQ(log, (std::vector<std::string>{"timer 1s", "alarm 2s", "timer 3s"}));
}

TEST_F(ManualLoop, ExceptionsFromCallbacksGoToTheErrorHandler) {
    std::vector<std::string> errors;
    loop.setErrorHandler(testing::collectMessages(errors));
    // A callback that throws must not end the loop: the post throws at once, the timer at 1s, and
    // the timer at 2s still runs.
    loop.post([] { throw std::runtime_error("posted"); });
    loop.after(1s, [] { throw std::runtime_error("timer"); });
    bool later = false;
    loop.after(2s, [&] { later = true; });
    loop.advance(2s);
    EXPECT_EQ(errors, (std::vector<std::string>{"posted", "timer"}));
    EXPECT_TRUE(later);
}

TEST_F(ManualLoop, WatchedDescriptorReportsReadabilityAndHangup) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::string received;
    bool hangup = false;
    // The callback uses off before this line could have set it only if it ran inside watchFd. It
    // first runs on a later turn of the loop.
    Off off = loop.watchFd(fds[0], {}, [&](FdReady ready) {
        char buffer[16];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        // A hangup alone does not mean the end, since written bytes may still wait in the pipe.
        // Only a read of 0 bytes shows that everything has been received.
        if (ready.hangup && n == 0) {
            hangup = true;
            // Ends the watch from inside its own callback, and so before the descriptor is closed
            // below.
            off();
        }
    });
    // The write end is open and nothing has been written, so there is nothing to report.
    loop.runUntilIdle();
    EXPECT_EQ(received, "");
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    loop.runUntilIdle();
    EXPECT_EQ(received, "abc");
    ::close(fds[1]);
    loop.runUntilIdle();
    EXPECT_TRUE(hangup);
    ::close(fds[0]);
}

TEST_F(ManualLoop, WritableInterestCanBeSwitchedOn) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    int writable = 0;
    // An empty pipe can be written at once, so only the missing interest keeps this watch quiet on
    // the first turn.
    Off off = loop.watchFd(fds[1], FdInterest{.readable = false}, [&](FdReady ready) {
        if (ready.writable) ++writable;
        // The pipe stays writable, as nothing is written to it. Dropping the interest after the
        // first call keeps the count at 1.
        loop.setFdInterest(fds[1], FdInterest{.readable = false, .writable = false});
    });
    loop.runUntilIdle();
    EXPECT_EQ(writable, 0);
    loop.setFdInterest(fds[1], FdInterest{.readable = false, .writable = true});
    loop.runUntilIdle();
    EXPECT_EQ(writable, 1);
    // The watch ends before the descriptor is closed, because the system may give the same number
    // to another file.
    off();
    ::close(fds[0]);
    ::close(fds[1]);
}

// What a callback held the loop for (on the manual clock: the time it moved the clock by) and the
// work inside it, named or not.
struct StallCase {
    const char* what;
    std::chrono::milliseconds outer;  // spent in the callback outside any named work
    // A negative value stands for a callback that names no work at all.
    std::chrono::milliseconds inner;  // spent in "plug-in work" inside "a request"
    std::optional<std::string> named;  // what the one stall line names; none when no line
};

TEST_F(ManualLoop, ACallbackThatHoldsTheLoopPastTheThresholdIsReportedOnceWithItsWork) {
    // Against the threshold of 250 ms the callbacks hold the loop for 200, 300, 310 and 300 ms. In
    // the third the request is named although the plug-in work ran last, since that took only 10
    // ms of the 310.
    const StallCase cases[] = {
        {"quick", 100ms, 100ms, std::nullopt},
        {"slow inside the plug-in's work", 0ms, 300ms, "plug-in work"},
        {"slow around it", 300ms, 10ms, "a request"},
        {"slow and unnamed", 300ms, -1ms,
         "posted work made in rt::ManualLoop_ACallbackThatHoldsTheLoopPastTheThresholdIsReportedOnceWithItsWork_Test::"
         "TestBody()"},
    };
    for (const StallCase& c : cases) {
        std::vector<std::pair<std::chrono::milliseconds, std::string>> stalls;
        // Set again on each pass, since the handler refers to the stalls of its own pass, which
        // are gone when the pass ends.
        loop.onStall(250ms, [&](rt::Clock::Duration held, std::string_view doing) {
            // The name arrives as a view, so it is copied to be compared after the call.
            stalls.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(held), std::string(doing));
        });
        loop.post([&] {
            // Returns before any Doing exists, which leaves only the place where the callback was
            // made to name the stall.
            if (c.inner < 0ms) {
                clock->advance(c.outer);
                return;
            }
            rt::Doing request("a request");
            clock->advance(c.outer);
            // Nested in the request, which lives until the callback ends, so the time spent from
            // here on passes with both names in force.
            rt::Doing work("plug-in work");
            clock->advance(c.inner);
        });
        loop.runUntilIdle();
        if (!c.named) {
            EXPECT_TRUE(stalls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(stalls.size(), 1u) << c.what;
        // The clamp turns the -1 ms marker into 0, so the unnamed case expects 300 ms and not 299.
        EXPECT_EQ(stalls[0].first, c.outer + std::max(c.inner, 0ms)) << c.what;
        EXPECT_EQ(stalls[0].second, *c.named) << c.what;
    }
}

// Where a slow callback of each kind was made, for the stall line when no Doing names its work.
struct StallOrigin {
    // Holds the lambda inside a std::function, so the stall line has to find the function that
    // made the callable stored within, not just the wrapper's type.
    std::function<void()> work;
};

StallOrigin slowWorkOf(ManualClock& clock) {
    // The lambda belongs to slowWorkOf, so that is the function the stall lines name. Its 300 ms
    // exceed the threshold of 250 ms.
    return {[&clock] { clock.advance(300ms); }};
}

Task<void> sleepThenHold(MainLoop& loop, ManualClock& clock) {
    // The hold comes after the sleep, so it happens in the timer callback that resumes the
    // coroutine and not in its first turn.
    co_await sleep(loop, 1s);
    clock.advance(300ms);
}

TEST_F(ManualLoop, AnUnnamedStallIsNamedByWhereItsCallbackWasMade) {
    std::vector<std::string> stalls;
    loop.onStall(250ms, [&](rt::Clock::Duration, std::string_view doing) { stalls.emplace_back(doing); });
    const std::string maker = "rt::slowWorkOf(rt::ManualClock&)";

    loop.post(slowWorkOf(*clock).work);
    loop.runUntilIdle();
    Off timer = loop.after(1s, slowWorkOf(*clock).work);
    Off repeating = loop.every(1s, slowWorkOf(*clock).work);
    // The single and the repeating timer are both due at 1s, which gives the two timer lines. The
    // repeating one is stopped right after, before it can add a third.
    loop.advance(1s);
    repeating();
    Off alarm = loop.at(clock->wallNow() + 1s, slowWorkOf(*clock).work);
    loop.advance(1s);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    Off watch;
    // This lambda is the callback that the loop gets, so the line names the test body, although
    // the slow work inside it was made in slowWorkOf.
    watch = loop.watchReadable(fds[0], [&watch, work = slowWorkOf(*clock).work] {
        // The byte is never read, so the pipe stays readable and the watch would call again if it
        // were not ended here.
        watch();
        work();
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    loop.runUntilIdle();
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(stalls, (std::vector<std::string>{"posted work made in " + maker, "a timer made in " + maker,
                                                "a timer made in " + maker, "an alarm made in " + maker,
                                                "a descriptor watch made in rt::ManualLoop_"
                                                "AnUnnamedStallIsNamedByWhereItsCallbackWasMade_Test::TestBody()"}));

    // A task is named by the coroutine it resumes, not by the sleep that wakes it, which is the same
    // for every task; the test program exports none of its symbols.
    stalls.clear();
    bool done = false;
    // Sets done whether the task ends well or with an error; the check below only needs to know
    // that it ended.
    spawn(loop, sleepThenHold(loop, *clock), {}, [&](std::exception_ptr) { done = true; });
    loop.advance(1s);
    ASSERT_TRUE(done);
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_EQ(stalls[0], "a timer resuming rt::sleepThenHold(rt::MainLoop&, rt::ManualClock&)");
}

TEST(CallbackName, AFunctionIsNamedWithoutTheLambdasAndNamespacesEveryNameShares) {
    struct Case {
        std::string_view demangled;
        std::string_view function;
    };
    // A lambda gives way to the function around it, also when lambdas are nested. For a coroutine
    // frame the repeated signature and the clone suffix go too, and the long spelling of the
    // standard string becomes std::string. A plain function pointer has nothing to drop and comes
    // back unchanged.
    for (const Case& c : {
             Case{"vexo::host::(anonymous namespace)::Feed::start()::{lambda()#1}", "host::Feed::start()"},
             Case{"vexo::host::FrontPage::keyOf(vexo::ui::NativeView&)::{lambda()#2}::operator()() const::{lambda()#1}",
                  "host::FrontPage::keyOf(ui::NativeView&)"},
             Case{"vexo::parley::(anonymous namespace)::poll(vexo::parley::(anonymous namespace)::poll(vexo::rt::"
                  "MainLoop&)::_ZN4vexo6parley12_GLOBAL__N_14pollERNS_2rt8MainLoopE.Frame*) [clone .actor]",
                  "parley::poll(rt::MainLoop&)"},
             Case{"vexo::peephole::render(std::weak_ptr<vexo::peephole::WebViewer>, std::function<void (std::__cxx11::"
                  "basic_string<char, std::char_traits<char>, std::allocator<char> >)>)::{lambda()#1}",
                  "peephole::render(std::weak_ptr<peephole::WebViewer>, std::function<void (std::string)>)"},
             Case{"vexo::PluginScope::task(std::function<vexo::rt::Task<void> ()>)::{lambda(std::function<vexo::rt::Task<"
                  "void> ()>)#1}::operator()(vexo::PluginScope::task(std::function<vexo::rt::Task<void> ()>)::{lambda(std"
                  "::function<vexo::rt::Task<void> ()>)#1}::operator()(std::function<vexo::rt::Task<void> ()>) const::_"
                  "ZZN4vexo11PluginScope4taskESt8functionIFNS_2rt4TaskIvEEvEEENKUlS6_E_clES6_.Frame*) const [clone .actor]",
                  "PluginScope::task(std::function<rt::Task<void> ()>)"},
             Case{"void (*)()", "void (*)()"},
         }) {
        // Adds the input to a failure message, since all cases share the same check.
        SCOPED_TRACE(c.demangled);
        EXPECT_EQ(detail::functionOfType(c.demangled), c.function);
    }
}

TEST_F(ManualLoop, HeldForTellsHowLongTheRunningCallbackHasHeldTheLoop) {
    // Empty while no callback runs, which differs from a callback that has held the loop for no
    // time.
    EXPECT_FALSE(loop.heldFor());
    std::optional<rt::Clock::Duration> seen;
    loop.post([&] {
        // Time moves inside the callback, so the value read right after it is exactly 12s.
        clock->advance(12s);
        seen = loop.heldFor();
    });
    loop.runUntilIdle();
    EXPECT_EQ(seen, rt::Clock::Duration(12s));
    EXPECT_FALSE(loop.heldFor());
}

TEST(MainLoopRealClock, AlarmFiresThroughTheKernelTimer) {
    MainLoop loop;
    bool fired = false;
    auto date = loop.clock().wallNow() + 30ms;
    loop.at(date, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }));
    // A real alarm may come late on a busy machine but must not come early, so only the lower
    // bound is checked.
    EXPECT_GE(loop.clock().wallNow(), date);
}

TEST(MainLoopRealClock, TimerWaitsItsDelay) {
    MainLoop loop;
    auto start = loop.clock().monotonicNow();
    // The default value stands for "not fired yet", and the condition below waits for it to
    // change.
    Clock::MonotonicTime firedAt{};
    loop.after(20ms, [&] { firedAt = loop.clock().monotonicNow(); });
    EXPECT_TRUE(loop.runUntil([&] { return firedAt != Clock::MonotonicTime{}; }));
    EXPECT_GE(firedAt - start, 20ms);
}

}  // namespace
}  // namespace vexo::rt
