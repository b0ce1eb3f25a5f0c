// The process runner on real programs: shells, time-outs, cancellation, big and odd output, input.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ProcessGone.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>

namespace vexo {
namespace {

using testing::ScopedEnvironment;

// How long a wait for what must happen lasts before the test gives up as hung.
constexpr std::chrono::seconds kGiveUp{60};

class ProcessTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("automations");

    ProcessResult run(ProcessRequest request) {
        return rt::runToCompletionForTesting(fixture.loop, scope->run(std::move(request)), kGiveUp);
    }
    static ProcessRequest sh(std::string script) {
        ProcessRequest request;
        request.program = ProcessRequest::executable(URL::fileURL("/bin/sh"), {"-c", std::move(script)});
        return request;
    }
    static ProcessRequest shell(std::string command) {
        ProcessRequest request;
        request.program = ProcessRequest::shell(std::move(command));
        return request;
    }
};

TEST_F(ProcessTest, RunsAProgramAndReadsBothStreams) {
    ProcessRequest request = sh("printf 'a\\n'; printf ' b \\n' >&2; pwd; exit 3");
    request.directory = URL::fileURL("/tmp");
    ProcessResult result = run(request);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "a\n/tmp\n");
    EXPECT_EQ(result.error, " b \n");
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.launchError, std::nullopt);
    EXPECT_EQ((ProcessResult{0, "a\n", " b \n", false, std::nullopt}).combined(), "a\n b");

    ProcessRequest env = ProcessRequest::command("sh", {"-c", "echo \"$VEXO_TEST_VALUE\""});
    env.environment = {{"VEXO_TEST_VALUE", "from the request"}};
    ProcessResult viaEnv = run(env);
    EXPECT_TRUE(viaEnv.succeeded());
    EXPECT_EQ(viaEnv.output, "from the request\n");

    ProcessRequest git = ProcessRequest::command("git", {"status"}, URL::fileURL("/w"));
    const auto& program = std::get<ProcessRequest::Executable>(git.program);
    EXPECT_EQ(program.file.path(), "/usr/bin/env");
    EXPECT_EQ(program.arguments, (std::vector<std::string>{"git", "status"}));
    EXPECT_EQ(git.directory, URL::fileURL("/w"));
    EXPECT_TRUE(git.environment.empty() && !git.input && !git.timeout);
}

TEST_F(ProcessTest, ALoginShellSetsItsOwnPath) {
    testing::ScratchFolder scratch;
    ScopedEnvironment home("HOME", scratch.path().string());  // no personal profile
    ScopedEnvironment path("PATH", "/usr/bin:/bin:/vexo-app-only");
    {
        ScopedEnvironment shellVariable("SHELL", "/bin/bash");
        ProcessResult login = run(shell("echo \"$PATH\"; shopt -q login_shell && echo login"));
        ASSERT_TRUE(login.succeeded()) << login.error;
        EXPECT_EQ(login.output.find("/vexo-app-only"), std::string::npos) << login.output;
        EXPECT_NE(login.output.find("login"), std::string::npos);
    }
    // What reaches the shell: no PATH of the application's, and a PATH of the request's.
    // The script reads the environment it was started with (a shell gives PATH a default itself).
    std::string reporter =
        scratch
            .file("report-shell",
                  "#!/bin/sh\nprintf '%s|%s|' \"$1\" \"$2\"\n"
                  "given=$(/usr/bin/tr '\\0' '\\n' < /proc/$$/environ | /bin/grep '^PATH=' | /usr/bin/cut -c6-)\n"
                  "printf '%s' \"${given:-unset}\"\n")
            .string();
    std::filesystem::permissions(reporter, std::filesystem::perms::owner_all);
    ScopedEnvironment shellVariable("SHELL", reporter);
    EXPECT_EQ(run(shell("true")).output, "-l|-c|unset");
    ProcessRequest withPath = shell("true");
    withPath.environment = {{"PATH", "/custom/bin"}};
    EXPECT_EQ(run(withPath).output, "-l|-c|/custom/bin");
}

TEST_F(ProcessTest, TheLoginShellFallsBackToBash) {
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnvironment shellVariable("SHELL", value);
        EXPECT_EQ(loginShell(), "/bin/bash");
    }
}

TEST_F(ProcessTest, ATimeOutStopsTheWholeGroup) {
    testing::ScratchFolder scratch;
    const std::filesystem::path child = scratch.path() / "child";
    ProcessRequest request = sh("sleep 300 & echo $! > '" + child.string() + "'; sleep 300; echo never");
    request.timeout = 1;
    ProcessResult result = run(request);
    // The program's own child, in its group, went with it (when the machine was quick enough for
    // the program to start one before its time ran out).
    std::ifstream named(child);
    if (pid_t pid = 0; named >> pid) {
        const auto givenUp = std::chrono::steady_clock::now() + kGiveUp;
        while (!testing::processGone(pid) && std::chrono::steady_clock::now() < givenUp)
            fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_TRUE(testing::processGone(pid));
    }
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, std::nullopt);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.output, "");

    // A program that ignores the terminate request is killed after the grace period (it never
    // ends otherwise, once it said it was ready before its time ran out).
    ProcessRequest stubborn = sh("trap '' TERM; echo ready; while :; do sleep 0.05; done");
    stubborn.timeout = 1;
    ProcessResult killed = run(stubborn);
    EXPECT_TRUE(killed.timedOut);
    EXPECT_TRUE(killed.output == "ready\n" || killed.output.empty()) << killed.output;
}

TEST_F(ProcessTest, DisposingTheScopeStopsItsRuns) {
    bool done = false;
    ProcessResult result;
    testing::ScratchFolder scratch;
    std::filesystem::path marker = scratch.path() / "printed";
    auto body = [](std::shared_ptr<PluginScope> scope, ProcessResult* out, bool* finished, std::string marker) -> rt::Task<void> {
        rt::Task<ProcessResult> running = scope->run(sh("echo started; : > '" + marker + "'; exec sleep 30"));
        *out = co_await std::move(running);
        *finished = true;
    };
    rt::spawn(fixture.loop, body(scope, &result, &done, marker.string()));
    // Disposed once the program has printed, however slowly it started; the loop tests its
    // condition only when it wakes, so it runs in short turns.
    for (const auto givenUp = std::chrono::steady_clock::now() + kGiveUp;
         !std::filesystem::exists(marker) && std::chrono::steady_clock::now() < givenUp;)
        fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(marker));
    scope->dispose();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return done; }, kGiveUp));
    EXPECT_EQ(result.status, std::nullopt);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.launchError, std::nullopt);
    EXPECT_EQ(result.output, "started\n");

    // On a disposed scope nothing starts.
    ProcessResult never = run(sh("echo hi"));
    EXPECT_EQ(never.launchError, "Cancelled");
    EXPECT_EQ(never.status, std::nullopt);
    EXPECT_EQ(never.output, "");
}

// Cancelling the awaiting task stops the program, yet run throws nothing: the caller receives the
// result with what was written so far, and stops at its next await.
TEST_F(ProcessTest, CancellingTheCallingTaskStopsTheProgramAndStillGivesTheResult) {
    rt::CancellationSource source;
    std::exception_ptr outcome;
    std::optional<ProcessResult> received;
    bool done = false;
    testing::ScratchFolder scratch;
    std::filesystem::path marker = scratch.path() / "printed";
    auto caller = [](std::shared_ptr<PluginScope> scope, std::optional<ProcessResult>* out,
                     std::string marker) -> rt::Task<void> {
        rt::Task<ProcessResult> running = scope->run(sh("echo started; : > '" + marker + "'; exec sleep 30"));
        *out = co_await std::move(running);
        co_await rt::cancellationPoint();
        ADD_FAILURE() << "went on past a cancelled await";
    };
    rt::spawn(fixture.loop, caller(scope, &received, marker.string()), source.token(), [&](std::exception_ptr error) {
        outcome = error;
        done = true;
    });
    // Cancelled once the program has printed, however slowly it started.
    // The loop tests its condition only when it wakes, so it runs in short turns.
    for (const auto givenUp = std::chrono::steady_clock::now() + kGiveUp;
         !std::filesystem::exists(marker) && std::chrono::steady_clock::now() < givenUp;)
        fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(marker));
    source.cancel();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return done; }, kGiveUp));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->status, std::nullopt);
    EXPECT_FALSE(received->timedOut);
    EXPECT_EQ(received->launchError, std::nullopt);
    EXPECT_EQ(received->output, "started\n");
    EXPECT_THROW(std::rethrow_exception(outcome), rt::CancelledError);

    // A caller already cancelled when it asks gets "Cancelled", and nothing is launched.
    std::optional<ProcessResult> never;
    bool lateDone = false;
    auto lateCaller = [](std::shared_ptr<PluginScope> scope, rt::CancellationSource source,
                         std::optional<ProcessResult>* out) -> rt::Task<void> {
        source.cancel();
        rt::Task<ProcessResult> running = scope->run(sh("echo ran"));
        *out = co_await std::move(running);
    };
    rt::CancellationSource late;
    rt::spawn(fixture.loop, lateCaller(scope, late, &never), late.token(), [&](std::exception_ptr) { lateDone = true; });
    ASSERT_TRUE(fixture.loop.runUntil([&] { return lateDone; }, kGiveUp));
    ASSERT_TRUE(never);
    EXPECT_EQ(never->launchError, "Cancelled");
    EXPECT_EQ(never->output, "");
}

TEST_F(ProcessTest, EdgesOfInputAndOutput) {
    ProcessRequest big = sh("head -c 1048576 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero | tr '\\0' b >&2");
    ProcessResult result = run(big);
    EXPECT_EQ(result.output, std::string(1 << 20, 'a'));
    EXPECT_EQ(result.error, std::string(1 << 20, 'b'));

    ProcessRequest echo = sh("cat; echo \"[$?]\"");
    echo.input = Data{};
    EXPECT_EQ(run(echo).output, "[0]\n");
    echo.input = Data{'h', 'i'};
    EXPECT_EQ(run(echo).output, "hi[0]\n");
    ProcessRequest fromNull = sh("test -c /dev/stdin && readlink /proc/self/fd/0");
    EXPECT_EQ(run(fromNull).output, "/dev/null\n");

    ProcessResult odd = run(sh("printf 'a\\377b\\300'"));
    EXPECT_EQ(odd.output, "a\uFFFDb\uFFFD");

    ProcessRequest missing;
    missing.program = ProcessRequest::executable(URL::fileURL("/nonexistent/tool"), {});
    ProcessResult notFound = run(missing);
    EXPECT_EQ(notFound.status, std::nullopt);
    ASSERT_TRUE(notFound.launchError);
    EXPECT_NE(*notFound.launchError, "Cancelled");
    EXPECT_FALSE(notFound.launchError->empty());
}

TEST_F(ProcessTest, ASessionOfItsOwnWhenTheRequestAsks) {
    // "ps -o" would need procps; the shell's own stat line names its pid and session (fields 1, 6).
    ProcessRequest request = sh("read -r pid name state ppid group session rest < /proc/self/stat; "
                                "echo \"$pid $session\"");
    auto pidAndSession = [&] {
        std::istringstream words(run(request).output);
        long pid = 0, session = 0;
        words >> pid >> session;
        return std::pair{pid, session};
    };
    auto [groupPid, groupSession] = pidAndSession();
    EXPECT_NE(groupSession, groupPid);
    request.group = base::ProcessGroup::newSession;
    auto [sessionPid, session] = pidAndSession();
    EXPECT_EQ(session, sessionPid);
}

TEST(StartProcess, WaitsForTheEndAndRunsTheHandlerFirst) {
    testing::FakeHost::Fixture fixture;
    std::atomic<bool> handled{false};
    bool handledBeforeWaiters = false;
    StartedProcess started = startProcess({"/bin/sh", {"-c", "read line; exit 4"}, std::nullopt, std::nullopt},
                                          {.input = base::Stdio::pipe()},
                                          [&](const base::ExitStatus&) { handled = true; });
    EXPECT_GE(started.input, 0);
    EXPECT_FALSE(started.exit->wait(0.05));
    EXPECT_EQ(started.exit->status(), std::nullopt);
    ::close(started.input);

    base::ExitStatus status = rt::runToCompletionForTesting(fixture.loop, started.exit->exited());
    handledBeforeWaiters = handled;
    EXPECT_EQ(status.code, 4);
    EXPECT_TRUE(handledBeforeWaiters);
    EXPECT_TRUE(started.exit->wait(0));
    started.exit->wait();
    EXPECT_FALSE(started.exit->signal(SIGTERM));

    EXPECT_THROW(startProcess({"/nonexistent/tool", {}, std::nullopt, std::nullopt}), base::SpawnError);
}

TEST(StartProcess, SignalsReachTheProgram) {
    testing::FakeHost::Fixture fixture;
    StartedProcess started = startProcess({"/bin/sleep", {"30"}, std::nullopt, std::nullopt});
    EXPECT_TRUE(started.exit->signal(SIGTERM));
    base::ExitStatus status = rt::runToCompletionForTesting(fixture.loop, started.exit->exited());
    EXPECT_EQ(status.signal, SIGTERM);
}

// The way out of the process stops a run still going and a started program still going, and joins
// the threads that ran and reaped them; what is asked later is stopped at once. In a fresh copy of
// the test program (a death test in the threadsafe style starts the program again), as the shutdown
// is the process's last; a forked copy would hold the threads of earlier tests, which it has not.
TEST(ProcessThreads, TheWayOutStopsProgramsStillGoingAndJoinsTheirThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT({
        auto check = [](bool holds, int code) {
            if (!holds) ::_exit(code);
        };
        testing::ScratchFolder folder;
        const std::filesystem::path running = folder.path() / "running";
        testing::FakeHost::Fixture fixture;
        std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
        std::shared_ptr<PluginScope> scope = host->makeScope("automations");
        ProcessRequest sleeper;
        sleeper.program = ProcessRequest::executable(
            URL::fileURL("/bin/sh"), {"-c", "echo started; touch \"$0\"; exec sleep 30", running.string()});
        bool done = false;
        ProcessResult result;
        auto body = [](std::shared_ptr<PluginScope> scope, ProcessRequest request, ProcessResult* out,
                       bool* finished) -> rt::Task<void> {
            rt::Task<ProcessResult> running = scope->run(std::move(request));
            *out = co_await std::move(running);
            *finished = true;
        };
        rt::spawn(fixture.loop, body(scope, sleeper, &result, &done));
        StartedProcess started = startProcess({"/bin/sleep", {"30"}, std::nullopt, std::nullopt});
        // Real time: the run's program has started once it made its file.
        const auto startedBy = std::chrono::steady_clock::now() + kGiveUp;
        while (!std::filesystem::exists(running) && std::chrono::steady_clock::now() < startedBy)
            fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
        check(std::filesystem::exists(running), 9);

        // Stopped rather than waited for: both end by a signal, long before their own end.
        shutdownProcessThreads();
        check(started.exit->status() && started.exit->status()->signal == SIGKILL, 3);
        check(fixture.loop.runUntil([&] { return done; }, kGiveUp), 4);
        check(!result.status && result.output == "started\n", 5);

        bool later = false;
        ProcessResult after;
        rt::spawn(fixture.loop, body(scope, sleeper, &after, &later));
        check(fixture.loop.runUntil([&] { return later; }, kGiveUp), 6);
        check(!after.succeeded(), 7);
        StartedProcess late = startProcess({"/bin/sleep", {"30"}, std::nullopt, std::nullopt});
        check(late.exit->wait(kGiveUp.count()), 8);
        scope->dispose();
        ::_exit(0);
    }, ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexo
