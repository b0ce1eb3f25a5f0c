// Running the terminal core program's verbs: results, failure replies, the environment and the
// time limit.

#include "LogCapture.h"
#include "Terminals/MX.h"

#include "CoreHome.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using vexo::testing::ScratchFolder;

// Runs a small shell script as the core program through MX::run and compares the success flag, the
// raw stdout and the parsed error of the result with a table of expected values. The verb picks
// the script's branch, so one script covers success, error replies, a killed process, the
// environment and a hang. A run of a program that does not exist follows the table, and the log is
// read last because it must hold the timeouts of all those runs.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(MX, ReportsHowARunEnded) {
    ScratchFolder folder;
    LogCapture log(folder / "engine.jsonl");
    const auto program = folder / "mx";
    // "both" prints a different error on each stream to show that stdout's is preferred. "stderr"
    // has no JSON on stdout, so the error is taken from stderr. "partial" lacks the message, which
    // leaves the result without an error though the run failed. exec turns the shell itself into
    // sleep, so no second process stays behind when that one is ended.
    wire::testing::writeScript(program, "#!/bin/sh\n"
                                        "case \"$1\" in\n"
                                        "ok) echo '{\"pid\":7}' ;;\n"
                                        "both) echo '{\"error\":{\"kind\":\"a\",\"message\":\"from stdout\"}}'\n"
                                        "      echo '{\"error\":{\"kind\":\"b\",\"message\":\"from stderr\"}}' >&2; exit 1 ;;\n"
                                        "stderr) echo 'no reply'; echo '{\"error\":{\"kind\":\"b\",\"message\":\"from stderr\"}}' >&2; exit 3 ;;\n"
                                        "partial) echo '{\"error\":{\"kind\":\"a\"}}'; exit 1 ;;\n"
                                        "signal) kill -9 $$ ;;\n"
                                        "env) echo \"$MX_SESSION ${CLAUDE_CONFIG_DIR:-none} ${VEXO_HOME:-none} $KEPT\" ;;\n"
                                        "hang) exec sleep 30 ;;\n"
                                        "esac\n");
    base::Environment environment = base::inheritedEnvironment();
    // The "env" branch prints "none" for this variable and for VEXO_HOME, which shows that a run
    // drops both, while KEPT passes through. MX_SESSION comes from the program's second field.
    environment["CLAUDE_CONFIG_DIR"] = "/home/me/.claude";
    environment["VEXO_HOME"] = "/elsewhere";
    environment["KEPT"] = "kept";
    // Only "hang" runs into the short limit: on a busy machine even a quick verb can take longer.
    const MX::Program mx{program.string(), "vexo-test", environment, std::nullopt};
    const MX::Program limited{program.string(), "vexo-test", environment, 300ms};

    struct Case {
        std::string verb;
        bool ok;
        std::string stdout;
        std::optional<MX::Failure::Detail> error;
    };
    for (const Case& c : {
             Case{"ok", true, "{\"pid\":7}\n", std::nullopt},
             Case{"both", false, "{\"error\":{\"kind\":\"a\",\"message\":\"from stdout\"}}\n", MX::Failure::Detail{"a", "from stdout"}},
             Case{"stderr", false, "no reply\n", MX::Failure::Detail{"b", "from stderr"}},
             Case{"partial", false, "{\"error\":{\"kind\":\"a\"}}\n", std::nullopt},
             Case{"signal", false, "", std::nullopt},
             Case{"env", true, "vexo-test none none kept\n", std::nullopt},
             Case{"hang", false, "", std::nullopt},
         }) {
        SCOPED_TRACE(c.verb);
        const MX::Result result = MX::run(c.verb == "hang" ? limited : mx, {c.verb});
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(text(result.stdout), c.stdout);
        EXPECT_EQ(result.error, c.error);
    }
    // A program that cannot be started gives a failed result with empty stdout, not an exception.
    const MX::Result missing = MX::run({(folder / "missing").string(), "vexo-test", environment, std::nullopt}, {"ok"});
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.stdout.empty());

    // Only "hang" may leave a record: neither the process killed by a signal nor the missing
    // program counts as a timeout.
    const std::vector<wire::JSON> timeouts = log.records("mx.timeout");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(*timeouts[0]["verb"]->asString(), "hang");
    EXPECT_EQ(timeouts[0]["limit_ms"]->asInt(), 300);
}

}  // namespace
}  // namespace vexo::engine
