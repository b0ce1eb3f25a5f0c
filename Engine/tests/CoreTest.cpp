// The terminal core health check against a real core server in a temporary home, and against a
// stand-in program where the real one cannot fail on cue; the status reply; process start times.

#include "Terminals/Core.h"
#include "TestSupport/FileTimes.h"
#include "TestSupport/GiveUp.h"
#include "LogCapture.h"
#include "LoginRecordFake.h"
#include "Terminals/ProcessStart.h"

#include "CoreHome.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using vexo::testing::setModified;
using wire::testing::CoreHome;

// Asks the running server for its process id through the program itself, independently of the
// check under test. Nothing when the reply carries no integer `pid`, as when no server runs.
std::optional<pid_t> serverPid(const CoreHome& core) {
    const wire::JSON status = wire::JSON::decode(core.run({"server", "status", "--json"}).output);
    const wire::JSON* pid = status["pid"];
    if (!pid || !pid->asInt()) return std::nullopt;
    return static_cast<pid_t>(*pid->asInt());
}

// Gives each test its own core home, log capture and program link. `core` is declared first
// because the log and the program path are built from its root.
class CoreCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The program is a link to the build's mustr-core, so its own date can be set freely.
        std::filesystem::create_symlink(CoreHome::program(), program);
        // An hour-old program is older than any server a test starts now, so by default the check
        // finds no reason to restart. Tests that want a restart move this date forward.
        ASSERT_TRUE(setModified(program, clock->wallNow() - 1h));
    }

    // Builds the inputs of one check: the linked program, a login time that the test chooses (none
    // by default), real process start times and the real clock. The last program field replaces
    // the time limit of every run.
    Core::Checks checks(std::optional<base::Date> login = std::nullopt) {
        // The real server's restart may take long on a loaded machine: only a hung one fails.
        return {{program.string(), CoreHome::session, core.environment(), vexo::testing::kGiveUp},
                std::make_shared<FakeLoginRecord>(login),
                processStartTime,
                clock};
    }

    CoreHome core;
    LogCapture log{core.root() / "engine.jsonl"};
    std::filesystem::path program = core.root() / "mustr-core";
    std::shared_ptr<rt::Clock> clock = rt::Clock::real();
};

TEST_F(CoreCheck, LeavesAFreshServerAlone) {
    EXPECT_EQ(Core::ensure(checks()), std::nullopt) << "no server runs, and none is started";
    // Exit status 1 from the status verb confirms that the check did not start a server as a side
    // effect.
    EXPECT_EQ(core.run({"server", "status", "--json"}).status, 1);

    ASSERT_EQ(core.run({"server", "start"}).status, 0);
    const std::optional<pid_t> pid = serverPid(core);
    ASSERT_TRUE(pid);
    // Both the login and the program file are an hour old, so the server started a moment ago is
    // newer than either. The check must hand back the same process id and log no restart.
    EXPECT_EQ(Core::ensure(checks(clock->wallNow() - 1h)), pid);
    EXPECT_EQ(serverPid(core), pid);
    EXPECT_TRUE(log.records("core.restart").empty());
}

TEST_F(CoreCheck, RestartsAServerOlderThanItsProgramFile) {
    ASSERT_EQ(core.run({"server", "start"}).status, 0);
    const std::optional<pid_t> old = serverPid(core);
    ASSERT_TRUE(old);
    // The program file was replaced after the start; dated well ahead, so however long the check
    // takes, the file stays younger than the server.
    ASSERT_TRUE(setModified(program, clock->wallNow() + 1h));

    const std::optional<pid_t> now = Core::ensure(checks());
    ASSERT_TRUE(now) << "engine log:\n" << base::readTextFile(core.root() / "engine.jsonl");
    // A different id shows that a new server runs; the next line makes sure the id returned is the
    // one the server itself reports.
    EXPECT_NE(now, old);
    EXPECT_EQ(serverPid(core), now);
    const std::vector<wire::JSON> restarts = log.records("core.restart");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(*restarts[0]["reason"]->asString(), "binary newer than core");
    EXPECT_EQ(restarts[0]["core_pid"]->asInt(), *now);
}

TEST_F(CoreCheck, RestartsAServerFromAnEarlierLoginFirst) {
    ASSERT_EQ(core.run({"server", "start"}).status, 0);
    const std::optional<pid_t> old = serverPid(core);
    ASSERT_TRUE(old);
    // Both reasons hold at once: the program is dated one second ahead and the login two, each
    // later than the server's start. The reason logged shows which is tested first, and the single
    // record shows that the second does not cause another restart.
    ASSERT_TRUE(setModified(program, clock->wallNow() + 1s));

    const std::optional<pid_t> now = Core::ensure(checks(clock->wallNow() + 2s));
    EXPECT_NE(now, old);
    const std::vector<wire::JSON> restarts = log.records("core.restart");
    ASSERT_EQ(restarts.size(), 1u) << "one restart per check";
    EXPECT_EQ(*restarts[0]["reason"]->asString(), "core from an earlier login");
}

TEST_F(CoreCheck, LogsARestartThatFailed) {
    const auto stand = core.root() / "stand-in";
    wire::testing::writeScript(stand, "#!/bin/sh\n"
                                      "echo \"$*\" >> '" + (core.root() / "runs").string() + "'\n"
                                      "case \"$2\" in\n"
                                      "status) echo '{\"pid\":4000000000,\"uptime_ms\":1e300}' ;;\n"
                                      "restart) echo '{\"error\":{\"kind\":\"start-failed\",\"message\":\"no\"}}'; exit 1 ;;\n"
                                      "esac\n");
    // Only the program path is swapped; the session, environment, login record and clock stay
    // those of the other tests.
    Core::Checks stub = checks();
    stub.program.path = stand.string();
    EXPECT_EQ(Core::ensure(stub), std::nullopt);
    // The exact text proves the order and the number of runs: one status, one restart, and no
    // retry or second status after the failure.
    EXPECT_EQ(base::readTextFile(core.root() / "runs"), "server status --json\nserver restart\n");
    const std::vector<wire::JSON> restarts = log.records("core.restart");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(*restarts[0]["reason"]->asString(), "binary newer than core");
    // The failed attempt is still logged, with a null pid because no new server came of it.
    EXPECT_TRUE(restarts[0]["core_pid"]->isNull());
}

TEST(CoreStatus, DecodesTheStatusReply) {
    struct Case {
        std::string_view text;
        bool decodes;
        std::optional<pid_t> pid;
        std::optional<double> uptime;
    };
    // The rows separate two kinds of bad pid. A number that is no usable id (0, -3, or 4294967296,
    // which is 2^32 and would become 0 if cut to 32 bits) is dropped and the reply still decodes.
    // A value of the wrong type (1.5 or "500") makes the whole reply fail, as does text that is no
    // JSON object.
    for (const Case& c : {
             Case{R"({"pid":500,"uptime_ms":1000,"session":"x"})", true, 500, 1000},
             Case{R"({"uptime_ms":12.5})", true, std::nullopt, 12.5},
             Case{R"({})", true, std::nullopt, std::nullopt},
             Case{R"({"pid":null})", true, std::nullopt, std::nullopt},
             Case{R"({"pid":4294967296})", true, std::nullopt, std::nullopt},
             Case{R"({"pid":0})", true, std::nullopt, std::nullopt},
             Case{R"({"pid":-3})", true, std::nullopt, std::nullopt},
             Case{R"({"pid":1.5})", false, std::nullopt, std::nullopt},
             Case{R"({"pid":"500"})", false, std::nullopt, std::nullopt},
             Case{R"({"uptime_ms":"1"})", false, std::nullopt, std::nullopt},
             Case{R"([500])", false, std::nullopt, std::nullopt},
             Case{"not json", false, std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        const std::optional<Core::Status> status = Core::Status::decode(c.text);
        ASSERT_EQ(status.has_value(), c.decodes);
        // The decoding result already matched the row, so a reply that was meant to fail has no
        // fields to compare.
        if (!status) continue;
        EXPECT_EQ(status->pid, c.pid);
        EXPECT_EQ(status->uptime_ms, c.uptime);
    }
}

TEST(ProcessStart, ReadsTheStartFromProc) {
    // The command name here is "a b) c)", with a space and parentheses inside. Counting from the
    // "S" as field 3, 987654 is field 22.
    EXPECT_EQ(startTicks("42 (a b) c)) S 1 42 42 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 987654 1000 100\n"), 987654u);
    EXPECT_EQ(startTicks("42 (short) S 1 2"), std::nullopt);
    EXPECT_EQ(startTicks("no parenthesis"), std::nullopt);
    EXPECT_EQ(bootTime("cpu  1 2 3\nintr 5\nbtime 1765700000\nprocesses 9\n"), 1765700000);
    EXPECT_EQ(bootTime("cpu 1\n"), std::nullopt);

    const base::Date now = rt::Clock::real()->wallNow();
    const std::optional<base::Date> self = processStartTime(::getpid());
    ASSERT_TRUE(self);
    // The boot time is in whole seconds, so the computed start can be slightly off; two seconds of
    // slack keep a process that has only just started from failing.
    EXPECT_LE(*self, now + 2s);
    EXPECT_GE(*self, now - 1h);
    // The largest `pid_t`, 2147483647, lies above the highest process id Linux hands out, so there
    // is no record to read.
    EXPECT_EQ(processStartTime(std::numeric_limits<pid_t>::max()), std::nullopt);
}

}  // namespace
}  // namespace vexo::engine
