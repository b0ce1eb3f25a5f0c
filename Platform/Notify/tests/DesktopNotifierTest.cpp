// Tests of the desktop notifier against a stand-in notify-send script that records its arguments.

#include "Notify/DesktopNotifier.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vexo::notify {
namespace {

namespace fs = std::filesystem;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;
using Call = std::vector<std::string>;

// A notify-send in `folder` that appends its arguments to `calls` (each one NUL-terminated, a
// record separator after the last). With the title "hang" it first writes its pid to the FIFO
// `started` beside it, then waits for a signal.
void writeFakeNotifySend(const fs::path& folder, const fs::path& calls, mode_t mode = 0755) {
    fs::create_directories(folder);
    fs::path script = folder / "notify-send";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\0' \"$@\" >> '" << calls.string() << "'\n"
                          << "printf '\\036\\0' >> '" << calls.string() << "'\n"
                          << "if [ \"$3\" = hang ]; then echo $$ > \"$(dirname \"$0\")/started\"; exec sleep 30; fi\n";
    ::chmod(script.c_str(), mode);
}

std::vector<Call> readCalls(const fs::path& calls) {
    const std::string all = vexo::testing::fileContents(calls);
    std::vector<Call> out;
    Call current;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        std::string field = all.substr(start, end - start);
        start = end + 1;
        if (field == "\036") {
            out.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(std::move(field));
        }
    }
    return out;
}

// Waits, up to 30 seconds, until the hanging fake has started and returns its pid (0 when it never
// did). The FIFO is opened without blocking, so a fake ended before it wrote fails the test, not hangs it.
pid_t waitForHang(const fs::path& folder) {
    int fd = ::open((folder / "started").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string text;
    for (int tries = 0; tries < 3000 && text.find('\n') == std::string::npos; ++tries) {
        char buffer[64];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        else ::usleep(10'000);
    }
    ::close(fd);
    return text.find('\n') == std::string::npos ? 0 : static_cast<pid_t>(std::stol(text));
}

Call expected(const std::string& title, const std::string& body, const std::string& app = "VEXO") {
    return {"--app-name=" + app, "--", title, body};
}

TEST(DesktopNotifier, RunsNotifySendFromThePathWithPlainArguments) {
    ScratchFolder scratch;
    fs::path calls = scratch.path() / "calls";
    writeFakeNotifySend(scratch.path() / "bin", calls);
    ScopedEnvironment path("PATH", (scratch.path() / "bin").string() + ":/usr/bin:/bin");

    struct Case {
        std::string title;
        std::string body;
    };
    std::vector<Case> cases = {
        {"Build finished", "All 12 steps passed"},
        {"-u critical", "--help"},
        {"--app-name=Other", "-"},
        {"Say \"hi\" & 'bye' $(touch x) `id`; *", "line one\nline two\n"},
        {"Ünïcode ✓", ""},
    };
    {
        DesktopNotifier notifier;
        for (const Case& c : cases) notifier.post(c.title, c.body);
        notifier.waitUntilIdleForTesting();
    }
    std::vector<Call> got = readCalls(calls);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], expected(cases[i].title, cases[i].body)) << i;
    EXPECT_FALSE(fs::exists(scratch.path() / "x"));
}

TEST(DesktopNotifier, UsesTheAppNameGiven) {
    ScratchFolder scratch;
    fs::path calls = scratch.path() / "calls";
    writeFakeNotifySend(scratch.path() / "bin", calls);
    DesktopNotifier notifier({.appName = "VEXO Dev", .searchPath = (scratch.path() / "bin").string()});
    notifier.post("t", "b");
    notifier.waitUntilIdleForTesting();
    EXPECT_EQ(readCalls(calls), std::vector<Call>{expected("t", "b", "VEXO Dev")});
}

TEST(DesktopNotifier, FindsOnlyExecutableProgramsInAbsoluteFolders) {
    ScratchFolder scratch;
    fs::path calls = scratch.path() / "calls";
    writeFakeNotifySend(scratch.path() / "relative", calls);
    writeFakeNotifySend(scratch.path() / "plain-file", calls, 0644);
    std::string relative = fs::relative(scratch.path() / "relative", fs::current_path()).string();
    ASSERT_NE(relative.front(), '/');

    {
        // Nothing usable: no run, and no hang.
        DesktopNotifier notifier({.searchPath = ":" + relative + ":" + (scratch.path() / "plain-file").string() +
                                                ":" + (scratch.path() / "missing").string()});
        notifier.post("t", "b");
        notifier.waitUntilIdleForTesting();
    }
    EXPECT_FALSE(fs::exists(calls));

    writeFakeNotifySend(scratch.path() / "usable", calls);
    DesktopNotifier notifier({.searchPath = (scratch.path() / "plain-file").string() + ":" + (scratch.path() / "usable").string()});
    notifier.post("t", "b");
    notifier.waitUntilIdleForTesting();
    EXPECT_EQ(readCalls(calls), std::vector<Call>{expected("t", "b")});
}

TEST(DesktopNotifier, AHangingRunIsEndedAtItsTimeOutAndLaterOnesStillRun) {
    using namespace std::chrono_literals;
    // The fake must get as far as hanging within the time-out for the test to see a hang; on a
    // machine too busy for that its run is ended first, and the test tries a longer time-out.
    for (std::chrono::milliseconds timeout : {1000ms, 4000ms, 16000ms}) {
        ScratchFolder scratch;
        fs::path calls = scratch.path() / "calls";
        writeFakeNotifySend(scratch.path(), calls);
        ASSERT_EQ(::mkfifo((scratch.path() / "started").c_str(), 0600), 0);
        // Open before the fake runs, so its pid waits in the pipe and its write never blocks.
        int started = ::open((scratch.path() / "started").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(started, 0);
        {
            DesktopNotifier notifier({.searchPath = scratch.path().string(), .timeout = timeout});
            notifier.post("hang", "b");
            notifier.post("after", "b");
            notifier.waitUntilIdleForTesting();
        }
        char buffer[64];
        ssize_t got = ::read(started, buffer, sizeof buffer);
        ::close(started);
        if (got <= 0) continue;
        pid_t hung = static_cast<pid_t>(std::stol(std::string(buffer, static_cast<std::size_t>(got))));
        EXPECT_EQ(readCalls(calls), (std::vector<Call>{expected("hang", "b"), expected("after", "b")}));
        EXPECT_EQ(::kill(hung, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        return;
    }
    FAIL() << "the hanging fake never started within 16 s";
}

TEST(DesktopNotifier, KeepsOnlyTheNewestWaitingNotificationsBeyondItsLimit) {
    ScratchFolder scratch;
    fs::path calls = scratch.path() / "calls";
    writeFakeNotifySend(scratch.path(), calls);
    ASSERT_EQ(::mkfifo((scratch.path() / "started").c_str(), 0600), 0);
    DesktopNotifier notifier({.searchPath = scratch.path().string(), .queueLimit = 3});
    notifier.post("hang", "b");
    pid_t hung = waitForHang(scratch.path());
    ASSERT_NE(hung, 0);
    for (int i = 0; i < 10; ++i) notifier.post("n" + std::to_string(i), "b");
    ::kill(hung, SIGKILL);
    notifier.waitUntilIdleForTesting();
    EXPECT_EQ(readCalls(calls),
              (std::vector<Call>{expected("hang", "b"), expected("n7", "b"), expected("n8", "b"), expected("n9", "b")}));
}

TEST(DesktopNotifier, DestroyingItEndsARunUnderWay) {
    ScratchFolder scratch;
    fs::path calls = scratch.path() / "calls";
    writeFakeNotifySend(scratch.path(), calls);
    ASSERT_EQ(::mkfifo((scratch.path() / "started").c_str(), 0600), 0);
    pid_t hung = 0;
    {
        DesktopNotifier notifier({.searchPath = scratch.path().string()});
        notifier.post("hang", "b");
        notifier.post("never", "b");
        hung = waitForHang(scratch.path());
    }
    ASSERT_NE(hung, 0);
    EXPECT_EQ(::kill(hung, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(readCalls(calls), std::vector<Call>{expected("hang", "b")});
}

}  // namespace
}  // namespace vexo::notify
