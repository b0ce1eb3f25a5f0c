// Tests of coroutine tasks: values and errors through co_await, cancellation with clean-ups,
// sleeping on the manual clock and blocking calls in the background.

#include "Runtime/Background.h"
#include "Runtime/SerialQueue.h"
#include "Runtime/Sleep.h"
#include "Runtime/Task.h"
#include "Runtime/ThreadPool.h"

#include "ErrorMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vexo::rt {
namespace {

using namespace std::chrono_literals;

// A type of its own, so the tests can tell that an error keeps its exact type on its way through
// awaits and threads.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records into a log when it is destroyed, like a file handle closing.
struct Cleanup {
    // Not owned: the log has to outlive the coroutine frame that holds this object.
    std::vector<std::string>* log;
    std::string name;
    ~Cleanup() { log->push_back("cleanup " + name); }
};

struct TaskFixture : ::testing::Test {
    // Declared before the loop: destroying the loop runs clean-ups that write to the log.
    std::vector<std::string> log;
    // Null after a task that ended without error. It is also null before the end, so finished has
    // to be checked to tell the two apart.
    std::exception_ptr outcome;
    bool finished = false;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};

    // The completion keeps a pointer to the fixture and writes both fields, so one fixture can
    // follow one task at a time.
    TaskCompletion record() {
        return [this](std::exception_ptr error) {
            finished = true;
            outcome = error;
        };
    }
    template <class E>
    bool endedWith() const {
        // A task that succeeded or has not ended yet matches no error type.
        if (!outcome) return false;
        try {
            // An exception_ptr does not show its type, so the error is thrown again and sorted by
            // the catch clauses. Types derived from E match too.
            std::rethrow_exception(outcome);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

Task<int> number(int value) { co_return value; }

Task<int> sum(int a, int b) {
    // The awaits run one after the other: b is started only once a has given its value.
    int x = co_await number(a);
    int y = co_await number(b);
    co_return x + y;
}

Task<int> failing(std::string message) {
    // Makes the error come after an await that succeeded, not from the first step of the
    // coroutine.
    co_await number(0);
    throw ParseError(message);
}

Task<std::string> catching() {
    try {
        Task<int> failed = failing("bad header");
        // The error thrown inside the awaited task comes out of this await, so an ordinary catch
        // can handle it.
        co_await std::move(failed);
    } catch (const ParseError& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not caught";
}

TEST_F(TaskFixture, ValuesFlowThroughNestedAwaits) {
    EXPECT_EQ(runToCompletionForTesting(loop, sum(2, 3)), 5);
}

TEST_F(TaskFixture, MoveOnlyValues) {
    auto make = []() -> Task<std::unique_ptr<int>> { co_return std::make_unique<int>(4); };
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine frame,
    // so body has to live until the task has ended. As a local of the test it does.
    auto body = [make]() -> Task<int> {
        std::unique_ptr<int> value = co_await make();
        co_return *value;
    };
    EXPECT_EQ(runToCompletionForTesting(loop, body()), 4);
}

TEST_F(TaskFixture, TypedErrorsPropagateThroughAwaitAndCanBeCaught) {
    EXPECT_THROW(runToCompletionForTesting(loop, failing("x")), ParseError);
    EXPECT_EQ(runToCompletionForTesting(loop, catching()), "caught bad header");
}

TEST_F(TaskFixture, TasksAreLazyAndStartOnTheNextTurn) {
    bool started = false;
    // The flag is passed as a parameter, which is copied into the coroutine frame, so the task
    // does not depend on the lambda object.
    auto body = [](bool* flag) -> Task<void> {
        *flag = true;
        co_return;
    };
    // Made but neither awaited nor spawned, so its body never runs.
    Task<void> unused = body(&started);
    EXPECT_FALSE(started);
    spawn(loop, body(&started), {}, record());
    // spawn() only schedules the first step; the body waits for a turn of the loop.
    EXPECT_FALSE(started);
    loop.runUntilIdle();
    EXPECT_TRUE(started);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(outcome);
}

TEST_F(TaskFixture, AwaitingAKeptTaskByReference) {
    auto body = []() -> Task<int> {
        Task<int> kept = number(7);
        // Awaits the task without moving from it. It stays owned by kept, and its 7 is doubled to
        // 14.
        int value = co_await kept;
        co_return value * 2;
    };
    EXPECT_EQ(runToCompletionForTesting(loop, body()), 14);
}

// The name is taken by value because the coroutine goes on after the caller's argument is gone.
// The loop and the log are only referred to and have to outlive it.
Task<void> sleeper(MainLoop& loop, std::vector<std::string>* log, std::string name,
                   Clock::Duration delay) {
    // Writes its line both when the coroutine ends and when it is stopped in its sleep. A clean-up
    // without a "woke" before it therefore marks a cancelled task.
    Cleanup cleanup{log, name};
    log->push_back(name + " sleeps");
    co_await sleep(loop, delay);
    log->push_back(name + " woke");
}

Task<void> chain(MainLoop& loop, std::vector<std::string>* log) {
    Cleanup cleanup{log, "outer"};
    Task<void> first = sleeper(loop, log, "first", 10s);
    // The first sleeper is finished and cleaned up before the second is even made, which fixes the
    // order of the log lines.
    co_await std::move(first);
    Task<void> second = sleeper(loop, log, "second", 10s);
    co_await std::move(second);
    log->push_back("outer done");
}

TEST_F(TaskFixture, SleepWaitsOnTheLoopClock) {
    spawn(loop, chain(loop, &log), {}, record());
    loop.advance(9s);
    EXPECT_EQ(log, (std::vector<std::string>{"first sleeps"}));
    // Reaches the end of the first sleep at 10s. The second starts there and lasts until 20s,
    // which the next advance reaches.
    loop.advance(1s);
    loop.advance(10s);
    EXPECT_TRUE(finished);
    EXPECT_EQ(log, (std::vector<std::string>{"first sleeps", "first woke", "cleanup first",
                                             "second sleeps", "second woke", "cleanup second",
                                             "outer done", "cleanup outer"}));
}

TEST_F(TaskFixture, CancellingMidwayStopsTheChainAndRunsItsCleanups) {
    CancellationSource source;
    spawn(loop, chain(loop, &log), source.token(), record());
    // The first sleep ended at 10s and the second would last until 20s.
    loop.advance(15s);  // inside the second sleep
    EXPECT_FALSE(finished);
    source.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(endedWith<CancelledError>());
    // The second sleeper never woke, and its clean-up comes before that of the chain that awaited
    // it. "outer done" is missing because the chain was stopped at its await.
    EXPECT_EQ(log, (std::vector<std::string>{"first sleeps", "first woke", "cleanup first",
                                             "second sleeps", "cleanup second", "cleanup outer"}));
    // Goes well past the end of the cancelled sleep: its timer must not resume a task that is
    // gone.
    loop.advance(60s);
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(TaskFixture, CancellationStopsAtTheNextAwaitNotBefore) {
    CancellationSource source;
    // The source is passed by value, and cancelling the copy cancels the token of the original.
    auto body = [](CancellationSource source, std::vector<std::string>* log) -> Task<void> {
        source.cancel();
        log->push_back("still running until the next await");
        // Throws CancelledError here, since the token has been cancelled. The push before it still
        // ran because cancelling does not interrupt running code.
        co_await cancellationPoint();
        log->push_back("never");
    };
    spawn(loop, body(source, &log), source.token(), record());
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"still running until the next await"}));
    EXPECT_TRUE(endedWith<CancelledError>());
}

TEST_F(TaskFixture, TaskSpawnedWithACancelledTokenNeverRuns) {
    CancellationSource source;
    source.cancel();
    bool ran = false;
    auto body = [](bool* ran) -> Task<void> {
        *ran = true;
        co_return;
    };
    // The completion is still called, with CancelledError, so whoever waits for the task hears of
    // its end although no step of it ran.
    spawn(loop, body(&ran), source.token(), record());
    loop.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(endedWith<CancelledError>());
}

TEST_F(TaskFixture, CancellingBeforeTheFirstTurnAlsoPreventsTheStart) {
    CancellationSource source;
    bool ran = false;
    auto body = [](bool* ran) -> Task<void> {
        *ran = true;
        co_return;
    };
    spawn(loop, body(&ran), source.token(), record());
    // The task is scheduled but has had no turn yet, so the token has to be looked at again when
    // its first step comes up.
    source.cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(endedWith<CancelledError>());
}

TEST_F(TaskFixture, ErrorsOfUnwatchedTasksReachTheErrorHandlerButCancellationDoesNot) {
    std::vector<std::string> errors;
    loop.setErrorHandler(testing::collectMessages(errors));
    // No completion is given, so the error has nowhere to go but the loop's handler.
    spawn(loop, failing("unwatched"));
    CancellationSource source;
    spawn(loop, sleeper(loop, &log, "s", 1h), source.token());
    // Lets the first task fail and brings the second into its sleep, so that the cancel below
    // meets a suspended task.
    loop.runUntilIdle();
    source.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::string>{"unwatched"}));
    // Here the task succeeds and the completion itself throws; that error goes to the same
    // handler.
    spawn(loop, number(1), {}, [](std::exception_ptr) { throw std::runtime_error("handler"); });
    loop.runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::string>{"unwatched", "handler"}));
}

TEST_F(TaskFixture, CurrentTokenIsTheSpawnedOne) {
    CancellationSource source;
    bool sawCancel = false;
    auto body = [](bool* sawCancel) -> Task<void> {
        CancellationToken token = co_await currentToken();
        // The returned Off is not kept, and the callback still runs, so dropping an Off does not
        // remove it.
        token.onCancel([sawCancel] { *sawCancel = true; });
        MainLoop& loop = co_await currentLoop();
        co_await sleep(loop, 1h);
    };
    spawn(loop, body(&sawCancel), source.token(), record());
    loop.runUntilIdle();
    source.cancel();
    // Checked before the loop gets another turn: the callback runs inside cancel(). The task
    // itself ends only in the turn below.
    EXPECT_TRUE(sawCancel);
    loop.runUntilIdle();
    EXPECT_TRUE(endedWith<CancelledError>());
}

TEST_F(TaskFixture, DestroyingTheLoopDestroysSuspendedTasksAndRunsTheirCleanups) {
    // A second loop on the same clock, so it can be destroyed while the fixture and its log live
    // on.
    auto other = std::make_unique<MainLoop>(clock);
    spawn(*other, sleeper(*other, &log, "held", 1h));
    other->runUntilIdle();
    // The task is still an hour from waking. Its frame is destroyed with the loop, which runs the
    // clean-up without resuming the body, so there is no "woke".
    other.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"held sleeps", "cleanup held"}));
}

TEST(TaskRealClock, CancelFromAnotherThreadEndsASleepOnTheLoopThread) {
    MainLoop loop;
    CancellationSource source;
    std::vector<std::string> log;
    bool finished = false;
    std::exception_ptr outcome;
    spawn(loop, sleeper(loop, &log, "s", 1h), source.token(), [&](std::exception_ptr error) {
        finished = true;
        outcome = error;
    });
    // Brings the task into its sleep first; otherwise the cancel would only keep it from starting.
    loop.runUntilIdle();
    // The thread has its own copy of the source and is joined at once, so the cancel has happened
    // before the loop is run again. The task still ends on the loop thread.
    std::thread([source] { source.cancel(); }).join();
    EXPECT_TRUE(loop.runUntil([&] { return finished; }));
    EXPECT_THROW(std::rethrow_exception(outcome), CancelledError);
    EXPECT_EQ(log, (std::vector<std::string>{"s sleeps", "cleanup s"}));
}

TEST(TaskBackground, ResumesOnTheLoopThreadWithTheValue) {
    MainLoop loop;
    auto body = [](MainLoop* loop) -> Task<std::string> {
        // Taken before the first await, while the task runs on the thread that drives the loop.
        auto mainThread = std::this_thread::get_id();
        auto threadID = [] { return std::this_thread::get_id(); };
        auto workerThread = co_await background(std::move(threadID));
        EXPECT_NE(workerThread, mainThread);
        // Only the call moved to a worker. The task continues on the loop thread, so it may use
        // what belongs to that thread without locks.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_TRUE(loop->isLoopThread());
        auto text = [] { return std::string("from the pool"); };
        co_return co_await background(std::move(text));
    };
    EXPECT_EQ(runToCompletionForTesting(loop, body(&loop)), "from the pool");
}

TEST(TaskBackground, RethrowsTheCallsErrorOnTheLoop) {
    MainLoop loop;
    auto body = []() -> Task<void> {
        auto fail = [] { throw ParseError("from the worker"); };
        // The exception is caught on the worker, carried over and thrown again at this await.
        co_await background(std::move(fail));
    };
    EXPECT_THROW(runToCompletionForTesting(loop, body()), ParseError);
}

TEST(TaskBackground, CancelledWhileTheCallRunsThrowsOnceItReturns) {
    MainLoop loop;
    CancellationSource source;
    std::atomic<bool> release = false;
    std::atomic<bool> callReturned = false;
    bool finished = false;
    std::exception_ptr outcome;
    auto body = [](std::atomic<bool>* release, std::atomic<bool>* returned) -> Task<void> {
        // Holds the worker until the test lets it go. Cancelling the task does not interrupt it,
        // since it never looks at the token.
        auto blocking = [release, returned] {
            while (!*release) std::this_thread::yield();
            *returned = true;
            return 1;
        };
        co_await background(std::move(blocking));
        // Reached only if the await gave back the 1 instead of throwing CancelledError.
        ADD_FAILURE() << "resumed normally after cancellation";
    };
    spawn(loop, body(&release, &callReturned), source.token(), [&](std::exception_ptr error) {
        finished = true;
        outcome = error;
    });
    loop.runUntilIdle();
    source.cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(finished);  // the blocking call is still running
    // Has to come before the wait below: the task ends only once its call has returned, and the
    // call waits for this flag.
    release = true;
    EXPECT_TRUE(loop.runUntil([&] { return finished; }));
    // The worker uses pointers to locals of this test, which stay valid because the task did not
    // report its end while the call was running.
    EXPECT_TRUE(callReturned);
    EXPECT_THROW(std::rethrow_exception(outcome), CancelledError);
}

// An operation that cannot fail: it reacts to the cancellation itself and hands its value to a
// cancelled caller, which then stops at its own next await.
TEST(TaskBackground, AnUninterruptibleTaskGivesItsValueToACancelledCaller) {
    MainLoop loop;
    CancellationSource source;
    std::atomic<bool> stop = false;
    std::vector<std::string> log;
    bool finished = false;
    std::exception_ptr outcome;
    auto operation = [](std::atomic<bool>* stop) -> Task<std::string> {
        CancellationToken token = co_await currentToken();
        // Turns the cancellation into the flag that the blocking call watches, so the call returns
        // early with a value instead of running on.
        Off stopOnCancel = token.onCancel([stop] { *stop = true; });
        auto blocking = [stop] {
            while (!*stop) std::this_thread::yield();
            return std::string("stopped early");
        };
        // The token is already cancelled when the call returns. An ordinary task would get
        // CancelledError here; this one is made uninterruptible below and gets the string.
        std::string value = co_await background(std::move(blocking));
        // Removes the callback as soon as the call has ended, since a later cancel has nothing
        // left to stop.
        stopOnCancel();
        co_return value;
    };
    auto caller = [](Task<std::string> inner, std::vector<std::string>* log) -> Task<void> {
        log->push_back(co_await std::move(inner));
        // The caller has stored the value although it is cancelled, and stops here at its own next
        // await.
        co_await cancellationPoint();
        log->push_back("never");
    };
    // Only the inner operation is uninterruptible; the caller keeps reacting to the same token as
    // usual.
    spawn(loop, caller(operation(&stop).uninterruptible(), &log), source.token(), [&](std::exception_ptr error) {
        finished = true;
        outcome = error;
    });
    loop.runUntilIdle();
    source.cancel();
    EXPECT_TRUE(loop.runUntil([&] { return finished; }));
    EXPECT_EQ(log, std::vector<std::string>{"stopped early"});
    EXPECT_THROW(std::rethrow_exception(outcome), CancelledError);
}

TEST(TaskBackground, RunsOnAGivenSerialQueue) {
    MainLoop loop;
    SerialQueue queue("task-test");
    auto body = [](SerialQueue* queue) -> Task<int> {
        int total = 0;
        for (int i = 1; i <= 3; ++i) {
            auto tenfold = [i] { return i * 10; };
            // Each call is awaited before the next is queued, so total is changed only on the loop
            // thread: 10, then 30, then 60.
            total += co_await background(*queue, std::move(tenfold));
        }
        co_return total;
    };
    EXPECT_EQ(runToCompletionForTesting(loop, body(&queue)), 60);
}

TEST(TaskBackground, ACallItsPoolCancelsEndsTheTaskWithCancelledError) {
    MainLoop loop;
    ThreadPool pool(1);
    // Shut down before the task starts, so the pool refuses the call outright.
    pool.shutdown();
    bool called = false;
    auto body = [](ThreadPool* pool, bool* called) -> Task<void> {
        auto call = [called] { *called = true; };
        co_await background(*pool, std::move(call));
        ADD_FAILURE() << "resumed normally after the pool cancelled the call";
    };
    // The dropped call has to wake the task with an error, or this run would wait forever for a
    // result that cannot come.
    EXPECT_THROW(runToCompletionForTesting(loop, body(&pool, &called)), CancelledError);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vexo::rt
