// Running real programs to their end: statuses, streams, time-outs, cancellation and launch errors.
#include "Base/Process.h"

#include "ProcessTestSupport.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace vexo::base {
namespace {

using namespace std::chrono_literals;
using testing::processEnds;
using testing::shell;
using testing::text;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

// A bound that only a hanging run would reach.
constexpr auto guard = 10s;

TEST(ProcessRun, ReportsExitCodesAndSignals) {
    // A finished run has either a status or a signal, and the other stays empty. In the scripts $$
    // is the shell itself, so the signal ends the very program that was started.
    struct Case {
        std::string script;
        std::optional<int> status;
        std::optional<int> signal;
    };
    const Case cases[] = {
        {"exit 0", 0, std::nullopt},
        {"exit 3", 3, std::nullopt},
        {"exit 255", 255, std::nullopt},
        {"kill -TERM $$", std::nullopt, SIGTERM},
        {"kill -KILL $$", std::nullopt, SIGKILL},
        {"kill -HUP $$", std::nullopt, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult result = runProcess({.command = shell(c.script)});
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.launchError);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_FALSE(result.timedOut || result.cancelled || result.stopped || result.outputAbandoned);
    }
}

// printf repeats its format for each argument, so every argument comes out followed by a bar. The
// dollar sign, quotes and star arrive unexpanded, and the empty last argument still adds its own
// bar.
TEST(ProcessRun, PassesArgumentsWithoutAShell) {
    RunResult result = runProcess(
        {.command = {.executable = "/usr/bin/printf", .arguments = {"%s|", "a b", "$HOME", "'q'", "*", ""}}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(text(result.output), "a b|$HOME|'q'|*||");
}

TEST(ProcessRun, GivesTheWholeEnvironmentOrInheritsOurs) {
    RunResult given = runProcess({.command = {.executable = "/usr/bin/env",
                                              .environment = Environment{{"A", "1"}, {"B", "two words\nlines"}}}});
    // An exact match: a single variable leaking in from the test process would fail it.
    EXPECT_EQ(text(given.output), "A=1\nB=two words\nlines\n");

    RunResult inherited;
    {
        ScopedEnvironment mark("VEXO_PROCESS_TEST_INHERITED", "yes");
        inherited = runProcess({.command = {.executable = "/usr/bin/env"}});
    }
    // The line breaks on both sides make this match a whole entry and not part of another value.
    EXPECT_NE(text(inherited.output).find("\nVEXO_PROCESS_TEST_INHERITED=yes\n"), std::string::npos);
    EXPECT_EQ(inheritedEnvironment().count("VEXO_PROCESS_TEST_INHERITED"), 0u);
}

TEST(ProcessRun, StartsInTheGivenFolder) {
    ScratchFolder folder;
    RunResult result = runProcess({.command = {.executable = "/bin/pwd", .directory = folder.path().string()}});
    // /bin/pwd prints the path with links resolved, so the expected path is made canonical too.
    EXPECT_EQ(text(result.output), std::filesystem::canonical(folder.path()).string() + "\n");
}

TEST(ProcessRun, FeedsInputThenClosesStandardInput) {
    struct Case {
        std::string name;
        // No value and an empty vector are different requests: the first gives the child
        // /dev/null, the second an input that ends at once.
        std::optional<std::vector<std::uint8_t>> input;
        std::string script;
        std::string output;
    };
    // The expected bytes are built with an explicit length of 5, since a string made from the
    // literal alone would stop at its zero byte.
    const Case cases[] = {
        {"bytes", std::vector<std::uint8_t>{'h', 'i', '\n', 0, 0xFF}, "cat", std::string("hi\n\0\xFF", 5)},
        {"empty input closes at once", std::vector<std::uint8_t>{}, "cat; echo end", "end\n"},
        {"no input is the null device", std::nullopt, "readlink /proc/self/fd/0", "/dev/null\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // If standard input were left open, cat would wait for more; the bound turns that hang
        // into a failed timedOut check.
        RunResult result = runProcess({.command = shell(c.script), .input = c.input, .timeout = guard});
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(text(result.output), c.output);
    }
}

// Input is written while both outputs are read: `tee` copies a megabyte to each stream as it
// reads, so a runner that wrote first or read one stream at a time would deadlock.
TEST(ProcessRun, MegabyteThroughInputAndBothOutputsArrivesWhole) {
    std::vector<std::uint8_t> input(1 << 20);
    // The fixed seed gives the same bytes on each run, and a megabyte is far more than a pipe
    // holds by default.
    std::mt19937 random(7);
    for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
    RunResult result = runProcess({.command = shell("tee /dev/stderr"), .input = input, .timeout = guard});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output == input);
    EXPECT_TRUE(result.error == input);
}

TEST(ProcessRun, TimeOutEndsTheGroupAndKillsWhatIgnoresTerm) {
    struct Case {
        std::string script;
        int signal;
    };
    // The empty trap makes the shell ignore TERM, and sleep inherits that across exec. In the
    // second case nothing ends until the grace is over and SIGKILL follows; in the first, SIGTERM
    // is enough.
    const Case cases[] = {
        {"echo started; sleep 30 & echo $!; wait", SIGTERM},
        {"trap '' TERM; echo started; sleep 30 & echo $!; wait", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The time-out counts from the start: on a busy machine it can come before the shell has set
        // its trap and said so, which proves nothing, so the limit is doubled until it has.
        RunResult result;
        // The limits go 200 ms, 400 ms and so on up to 51.2 s, nine tries at most, and the last
        // result is the one checked below.
        for (auto limit = 200ms; limit <= 60s; limit *= 2) {
            result = runProcess({.command = shell(c.script), .timeout = limit, .killGrace = 200ms});
            if (text(result.output).starts_with("started\n")) break;
        }
        EXPECT_TRUE(result.timedOut);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.status, std::nullopt);
        EXPECT_EQ(result.signal, c.signal);
        std::string output = text(result.output);
        ASSERT_EQ(output.rfind("started\n", 0), 0u) << output;
        // "started\n" is 8 characters long, so the pid printed by the script begins at offset 8;
        // stoi stops at the line break after it.
        pid_t grandchild = std::stoi(output.substr(8));
        EXPECT_TRUE(processEnds(grandchild, 2000)) << "the background sleep survived";
    }
}

// The processor limit counts the program's own work: a loop is ended at it with no time-out at
// all, and a program that waits far longer than the limit, working little, runs to its end.
TEST(ProcessRun, ProcessorLimitEndsWorkNotWaiting) {
    RunResult looping = runProcess({.command = shell("echo started; while :; do :; done"), .processorLimit = 200ms});
    // Reaching the processor limit is reported through the same flag as the time-out, and the
    // program is likewise ended with SIGTERM.
    EXPECT_TRUE(looping.timedOut);
    EXPECT_EQ(looping.status, std::nullopt);
    EXPECT_EQ(looping.signal, SIGTERM);
    EXPECT_EQ(text(looping.output), "started\n");

    // The sleep lasts five times the processor limit but uses next to no processor time.
    RunResult waiting = runProcess({.command = shell("sleep 0.5; echo done"), .timeout = guard, .processorLimit = 100ms});
    EXPECT_FALSE(waiting.timedOut);
    EXPECT_EQ(waiting.status, 0);
    EXPECT_EQ(text(waiting.output), "done\n");
}

// A background process that inherits the pipes keeps them open after the program is done: the
// run returns with what the program wrote instead of waiting for that process.
TEST(ProcessRun, BackgroundProcessHoldingThePipesDoesNotHangTheRun) {
    // With setsid the sleep leaves the program's process group and session, so this case also
    // covers a holder of the pipes that signalling the group can't reach. setsid needs no fork
    // here, so $! is still the pid of the sleep.
    for (std::string starter : {"", "setsid "}) {
        SCOPED_TRACE(starter);
        RunResult result = runProcess({.command = shell(starter + "sleep 30 & echo $!; echo done >&2"), .timeout = guard});
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0);
        // The flag tells the caller that reading was given up before the streams ended, although
        // the program itself finished with status 0.
        EXPECT_TRUE(result.outputAbandoned);
        EXPECT_EQ(text(result.error), "done\n");
        pid_t background = std::stoi(text(result.output));
        // A result of 0 shows that the run left the background process alive; the kill also keeps
        // it from outliving the test.
        EXPECT_EQ(::kill(background, SIGKILL), 0);
    }
}

// The script's first output makes the stopWhen hook set `ready`, which wakes the second thread to
// cancel. Cancelling therefore comes after the program has demonstrably started.
TEST(ProcessRun, CancelFromAnotherThreadEndsTheRun) {
    auto cancel = std::make_shared<ProcessCancel>();
    std::mutex mutex;
    std::condition_variable arrived;
    bool ready = false;
    std::thread canceller([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a notification sent before this thread gets here: `ready` is
        // already true then and the wait returns at once.
        arrived.wait(lock, [&] { return ready; });
        cancel->cancel();
    });
    RunResult result = runProcess({
        .command = shell("echo ready; sleep 30"),
        .timeout = guard,
        .cancel = cancel,
        .stopWhen =
            [&](std::span<const std::uint8_t>) {
                std::lock_guard lock(mutex);
                ready = true;
                arrived.notify_one();
                // The hook never asks for a stop, so the run can only be ended by the
                // cancellation.
                return false;
            },
    });
    canceller.join();
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(text(result.output), "ready\n");

    // The cancellation stays: a later run with it launches nothing.
    RunResult later = runProcess({.command = shell("exit 0"), .cancel = cancel});
    EXPECT_FALSE(later.started);
    EXPECT_TRUE(later.cancelled);
    // A run that didn't start because of a cancellation is no launch error: `cancelled` is what
    // tells the two apart.
    EXPECT_FALSE(later.launchError);
    EXPECT_EQ(later.status, std::nullopt);
}

// SIGTERM goes to the whole group, so a background member can clean up (and still be heard) before
// the grace would have it killed.
TEST(ProcessRun, EndingSendsTermToEveryMemberOfTheGroup) {
    auto cancel = std::make_shared<ProcessCancel>();
    RunResult result = runProcess({
        .command = shell(R"(sh -c 'trap "echo member saw TERM; exit 0" TERM; echo started; while :; do :; done' & wait)"),
        .timeout = guard,
        .killGrace = guard,
        .cancel = cancel,
        .stopWhen =
            [&](std::span<const std::uint8_t>) {
                // The member prints "started" only once its trap is set, so cancelling on the
                // first output can't send SIGTERM too early.
                cancel->cancel();
                return false;
            },
    });
    EXPECT_TRUE(result.cancelled);
    // This is the outer shell, which has no trap and dies of SIGTERM; the member with the trap
    // exits by itself.
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(text(result.output), "started\nmember saw TERM\n");
}

TEST(ProcessRun, StopWhenEndsTheRunOnceTheOutputSaysSo) {
    const std::string_view marker = "END\n";
    // The sleep keeps the program alive after the marker, so an end before the guard has to come
    // from the hook.
    RunResult result = runProcess({
        .command = shell("echo begin; echo END; sleep 30"),
        .timeout = guard,
        .stopWhen =
            [&](std::span<const std::uint8_t> output) {
                // The view only borrows the bytes for the length of the call.
                return std::string_view(reinterpret_cast<const char*>(output.data()), output.size()).find(marker) !=
                       std::string_view::npos;
            },
    });
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(text(result.output), "begin\nEND\n");
    EXPECT_EQ(result.signal, SIGTERM);
}

TEST(ProcessRun, TextRepairsInvalidUtf8AndRawBytesStay) {
    // Octal 377 and 300 are the bytes 0xFF and 0xC0, which never occur in valid UTF-8. Each
    // becomes U+FFFD, encoded as EF BF BD, while `output` keeps the raw byte.
    RunResult result = runProcess({.command = shell(R"(printf '\377ok'; printf 'a\300b' >&2)")});
    EXPECT_EQ(result.output, (std::vector<std::uint8_t>{0xFF, 'o', 'k'}));
    EXPECT_EQ(result.outputText(), "\xEF\xBF\xBDok");
    // The literal is split because a hex escape takes every hex digit that follows, and the letter
    // b is one.
    EXPECT_EQ(result.errorText(), "a\xEF\xBF\xBD" "b");
}

TEST(ProcessRun, LaunchErrorsAreReportedNotExitStatuses) {
    ScratchFolder folder;
    auto plainFile = folder.path() / "not-executable";
    // The content is a valid script, so only the missing execute bit keeps it from running.
    std::ofstream(plainFile) << "#!/bin/sh\necho hi\n";
    ::chmod(plainFile.c_str(), 0644);
    struct Case {
        std::string name;
        ProcessCommand command;
        int error;
    };
    const Case cases[] = {
        {"missing program", {.executable = (folder.path() / "missing").string()}, ENOENT},
        {"missing folder", {.executable = "/bin/true", .directory = (folder.path() / "gone").string()}, ENOENT},
        {"not executable", {.executable = plainFile.string()}, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input never gets a reader here, and the run must still return with the launch error.
        RunResult result = runProcess({.command = c.command, .input = std::vector<std::uint8_t>{'x'}});
        EXPECT_FALSE(result.started);
        EXPECT_EQ(result.launchErrno, c.error);
        EXPECT_EQ(result.launchError, std::generic_category().message(c.error));
        EXPECT_EQ(result.status, std::nullopt);
        EXPECT_EQ(result.signal, std::nullopt);
    }
}

TEST(ProcessRun, ChildStartsWithCleanSignalsInAGroupOfItsOwn) {
    // Ignored and blocked signals pass through fork and exec. The test therefore ignores two and
    // blocks a third in its own process, so that a child started without a reset would show them.
    struct sigaction ignore {}, oldPipe{}, oldInt{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    ::sigaction(SIGINT, &ignore, &oldInt);
    sigset_t usr1, oldMask;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);

    RunResult status = runProcess({.command = {.executable = "/bin/cat", .arguments = {"/proc/self/status"}}});
    // Each cat reads its own /proc entry. Both run before the old signal state is put back, and
    // that happens before the first check that can leave the test early.
    RunResult stat = runProcess({.command = {.executable = "/bin/cat", .arguments = {"/proc/self/stat"}}});

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);

    // Signal masks as /proc shows them, limited to the standard signals 1 to 31: the C library keeps
    // two real-time signals of its own ignored in every child.
    std::string lines = text(status.output);
    auto standardSignals = [&](std::string_view key) {
        auto at = lines.find("\n" + std::string(key) + ":\t");
        // The offset skips the leading line break, the key, the colon and the tab; 16 hex digits
        // follow. Signal n is bit n-1, so a SIGPIPE (13) still ignored would show as 0x1000. A
        // missing key gives all ones, which fails the check instead of passing it.
        return at == std::string::npos ? ~0ull : std::stoull(lines.substr(at + key.size() + 3, 16), nullptr, 16) & 0x7FFFFFFFull;
    };
    EXPECT_EQ(standardSignals("SigBlk"), 0u) << lines;
    EXPECT_EQ(standardSignals("SigIgn"), 0u) << lines;
    auto fields = testing::statFields(text(stat.output));
    ASSERT_GE(fields.size(), 4u);
    // A process group equal to the child's own pid means that the child leads it.
    EXPECT_EQ(std::stoi(fields[2]), stat.pid);
    EXPECT_NE(std::stoi(fields[2]), ::getpgrp());
}

TEST(ProcessRun, ASessionOfItsOwnOnlyWhenAsked) {
    auto sessionAndGroup = [](ProcessGroup group) {
        RunResult run =
            runProcess({.command = {.executable = "/bin/cat", .arguments = {"/proc/self/stat"}}, .group = group});
        auto fields = testing::statFields(text(run.output));
        // An ASSERT can't be used in a lambda that returns a value, so short output gives -1 below
        // instead of reading past the end.
        EXPECT_GE(fields.size(), 4u);
        return std::tuple{run.pid, fields.size() >= 4 ? std::stoi(fields[2]) : -1,
                          fields.size() >= 4 ? std::stoi(fields[3]) : -1};
    };
    auto [groupPid, groupGroup, groupSession] = sessionAndGroup(ProcessGroup::newGroup);
    EXPECT_EQ(groupGroup, groupPid);
    // A new group alone stays in the session of the test process.
    EXPECT_EQ(groupSession, ::getsid(0));
    auto [sessionPid, sessionGroup, sessionSession] = sessionAndGroup(ProcessGroup::newSession);
    EXPECT_EQ(sessionGroup, sessionPid);
    EXPECT_EQ(sessionSession, sessionPid);
}

TEST(ProcessRun, ChildInheritsNoDescriptorOfOurs) {
    auto cancel = std::make_shared<ProcessCancel>();
    // This child's pipe ends stay open in the test process during the next run, which makes them
    // candidates for leaking into it.
    ChildProcess other = spawnProcess(shell("exec cat"), {.input = Stdio::pipe(), .output = Stdio::pipe()});
    struct stat pipeInfo {};
    ASSERT_EQ(::fstat(other.fd(StdStream::input), &pipeInfo), 0);

    RunResult result = runProcess({
        .command = {.executable = "/usr/bin/find", .arguments = {"/proc/self/fd/", "-mindepth", "1", "-printf", "%f %l\n"}},
        .input = std::vector<std::uint8_t>{'x'},
        .cancel = cancel,
    });
    std::string listing = text(result.output);
    // /proc shows a pipe as its inode number, so this particular pipe can be told from those that
    // the run itself sets up for find.
    EXPECT_EQ(listing.find("pipe:[" + std::to_string(pipeInfo.st_ino) + "]"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("pidfd"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("eventfd"), std::string::npos) << listing;
}

}  // namespace
}  // namespace vexo::base
