// The idle terminal reaper on a manual clock, over the terminals of a stand-in core program and
// fixture transcripts in a temporary CLAUDE_CONFIG_DIR.

#include "TestSupport/FileTimes.h"
#include "LogCapture.h"
#include "Terminals/Reaper.h"

#include "CoreHome.h"

#include "Base/FileIO.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using vexo::testing::setModified;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;
using wire::JSON;

// Drives the reaper through whole sweeps and checks which terminals it tries to end and what it
// logs. A test builds terminal records, start() writes them as the snapshot that the script
// serves, and pass() moves the clock and collects the names the script noted on "kill". The
// snapshot stays the same during a test, so a terminal that was ended is still listed and comes up
// again in later passes. Transcripts must be in place before the pass that is to see them.
double milliseconds(base::Date date) {
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

class ReaperSweep : public ::testing::Test {
protected:
    // "connect" reads one request line, prints the snapshot and then stays on cat, which keeps the
    // connection open until its input closes. "kill" writes the name down before it can fail, so
    // failed attempts are seen too. The "gone" error goes to stdout and the "stuck" error to
    // stderr, which covers both places a reply can come from.
    void SetUp() override {
        // The stand-in core: "connect" serves the fixture's snapshot; "kill" notes the name and
        // fails for "gone" (already removed) and "stuck".
        wire::testing::writeScript(
            folder / "mx",
            "#!/bin/sh\n"
            "case \"$1\" in\n"
            "connect) read request; cat '" + (folder / "snapshot").string() + "'; exec cat >/dev/null ;;\n"
            "kill) echo \"$2\" >> '" + (folder / "killed").string() + "'\n"
            "  case \"$2\" in\n"
            "  gone) echo '{\"error\":{\"kind\":\"gone\",\"message\":\"terminal \\\"gone\\\" was removed\"}}'; exit 1 ;;\n"
            "  stuck) echo '{\"error\":{\"kind\":\"internal\",\"message\":\"cannot end it\"}}' >&2; exit 1 ;;\n"
            "  esac\n"
            "  echo '{}' ;;\n"
            "esac\n");
    }

    // Ends the reaper while the folder, the log and the clock it works with still exist.
    void TearDown() override { reaper.reset(); }

    // A live terminal of an agent session named `name` whose session id is "id-<name>".
    JSON terminal(const std::string& name, JSON status, std::optional<base::Date> statusTime,
                  std::optional<std::string> cwd = std::nullopt) {
        // These values make a terminal the reaper may end: a plain address, the live state and
        // both labels. Tests spoil one of them at a time.
        JSON::Object record{{"address", "@" + name},
                            {"name", name},
                            {"state", "live"},
                            {"labels", JSON::object({{"vexo", "id-" + name}, {"vexo-agent", "claude"}})},
                            {"status", std::move(status)}};
        // Without a time the field is left out altogether, not written as null or zero.
        if (statusTime) record["status_ms"] = milliseconds(*statusTime);
        // The working directory leads to the transcript, so a terminal given none is judged by its
        // status time alone.
        if (cwd) record["foreground"] = JSON::object({{"argv", JSON::array({"claude"})}, {"cwd", *cwd}});
        return JSON(std::move(record));
    }

    void start(JSON::Array terminals) {
        // The snapshot must exist before the reaper starts, because "connect" prints it at once.
        // It is one line of JSON closed by a newline.
        base::writeFileAtomically(folder / "snapshot",
                                  JSON::object({{"result", JSON::object({{"terminals", JSON(std::move(terminals))}})}}).data() + "\n");
        reaper = std::make_unique<Reaper>(Reaper::Options{
            .clock = clock,
            .program = {(folder / "mx").string(), "vexo-test", std::nullopt, std::nullopt},
            .watchSnapshotWait = 10s});
        reaper->start();
        // An empty table would let every "nothing was ended" check pass for the wrong reason.
        ASSERT_FALSE(reaper->watchForTesting().terminals().empty());
    }

    // Moves the clock on and runs what fell due; returns the terminals ended in that pass.
    std::set<std::string> pass(rt::Clock::Duration by) {
        // The script appends to this file, so the names of the pass before must go first.
        std::filesystem::remove(folder / "killed");
        clock->advance(by);
        reaper->runDueForTesting();
        std::set<std::string> killed;
        // No file means that "kill" was not run at all.
        if (!std::filesystem::exists(folder / "killed")) return killed;
        const std::string text = base::readTextFile(folder / "killed");
        // echo ends each name with a newline, so find() succeeds for every name. The set folds
        // repeats: two attempts on one terminal within a pass look like one.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            killed.insert(text.substr(at, end - at));
            at = end + 1;
        }
        return killed;
    }

    // A transcript of the session in `cwd`, last written at `written`.
    std::filesystem::path transcript(const std::string& name, const std::string& cwd, base::Date written,
                                     const std::string& text = "{}\n") {
        std::string key;
        // Characters other than letters and digits become dashes: "/work/My Project" gives
        // "-work-My-Project". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char c : cwd) key += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        const auto path = folder / "claude" / "projects" / key / ("id-" + name + ".jsonl");
        std::filesystem::create_directories(path.parent_path());
        base::writeFileAtomically(path, text);
        // Comes after the write, which would otherwise leave the current time on the file.
        EXPECT_TRUE(setModified(path, written));
        return path;
    }

    ScratchFolder folder;
    ScopedEnvironment claudeHome{"CLAUDE_CONFIG_DIR", (folder / "claude").string()};
    LogCapture log{folder / "engine.jsonl"};
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    // Taken once, before a test advances the clock, so ages written as t0 - 2h grow with each
    // pass. It must be declared after the clock it reads.
    const base::Date t0 = clock->wallNow();
    std::unique_ptr<Reaper> reaper;
};

TEST_F(ReaperSweep, EndsIdleSessionsAndSparesTheBusyAndTheScheduled) {
    // Idle for two hours like the next two, but without the agent label, which is enough to spare
    // it.
    JSON unlabelled = terminal("unlabelled", "idle", t0 - 2h);
    (*unlabelled.asObject())["labels"] = JSON::object({{"vexo", "id-unlabelled"}});
    JSON nested = terminal("nested", "idle", t0 - 2h);
    (*nested.asObject())["address"] = "@nested/1";
    JSON finished = terminal("finished", "idle", t0 - 2h);
    (*finished.asObject())["state"] = "finished";

    // Written 40 minutes before the start, so the 65 minutes end at t0 + 25min. The delay of 1800
    // seconds was over at t0 - 10min and does not decide.
    transcript("waking", "/work/My Project", t0 - 40min,
               R"({"name":"ScheduleWakeup","input":{"delaySeconds":1800}})" "\n");
    const auto recent = transcript("recent", "/work/recent", t0 - 2h);
    std::filesystem::create_directories(recent.parent_path() / "id-recent");
    base::writeFileAtomically(recent.parent_path() / "id-recent" / "tool-output.txt", "x");
    ASSERT_TRUE(setModified(recent.parent_path() / "id-recent" / "tool-output.txt", t0 - 10min));

    start({
        terminal("idle", "idle", t0 - 30min),
        terminal("working", JSON::object({{"state", "working"}, {"msg", "Reading"}}), t0 - 2h),
        terminal("blocked", "blocked", t0 - 2h),
        terminal("waking", "idle", t0 - 2h, "/work/My Project"),
        terminal("recent", "idle", t0 - 2h, "/work/recent"),
        unlabelled,
        nested,
        finished,
    });

    EXPECT_TRUE(pass(59s).empty()) << "the first sweep comes a minute after the start";
    // The sweep runs at t0 + 1min. "idle" has then been idle for 31 minutes, while "recent" was
    // last written to 11 minutes ago.
    EXPECT_EQ(pass(1s), std::set<std::string>{"idle"});
    const std::vector<JSON> ended = log.records("session.idle_end");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(*ended[0]["session"]->asString(), "id-idle");
    EXPECT_EQ(ended[0]["idle_min"]->asInt(), 31);
    EXPECT_EQ(ended[0]["ended"]->asBool(), true);
    EXPECT_TRUE(ended[0]["error"]->isNull());

    // Now t0 + 21min: the last write for "recent" is 31 minutes old.
    EXPECT_EQ(pass(20min), (std::set<std::string>{"idle", "recent"}))
        << "the companion folder's write ten minutes before the start counted; the ended terminal "
           "is still live in the table and is tried again";
    // At t0 + 24min the transcript of "waking" is 64 minutes old, one short of the limit.
    EXPECT_EQ(pass(3min), (std::set<std::string>{"idle", "recent"}));
    EXPECT_EQ(pass(1min), (std::set<std::string>{"idle", "recent", "waking"}))
        << "a scheduled wake-up holds until 65 minutes after the last write";
}

TEST_F(ReaperSweep, CountsFromTheFirstPassWithoutAStatusTimeAndLogsFailedEnds) {
    start({
        terminal("later", "idle", std::nullopt),
        terminal("gone", "idle", t0 - 1h),
        terminal("stuck", "done", t0 - 1h),
    });
    // "later" has no status time, so its idle time starts at this pass, t0 + 1min. "stuck" shows
    // that the status "done" counts as idle too.
    EXPECT_EQ(pass(60s), (std::set<std::string>{"gone", "stuck"}));
    // 29 minutes after that first pass "later" is still spared; one minute more makes the 30.
    EXPECT_EQ(pass(29min), (std::set<std::string>{"gone", "stuck"}));
    EXPECT_EQ(pass(1min), (std::set<std::string>{"gone", "stuck", "later"}));

    // Grouped by session, so the checks do not depend on the order of terminals within a sweep.
    std::map<std::string, std::vector<JSON>> bySession;
    for (JSON& record : log.records("session.idle_end")) bySession[*record["session"]->asString()].push_back(record);
    // Three passes, three records: a clock moved by 29 minutes at once makes one sweep, not 29.
    ASSERT_EQ(bySession["id-gone"].size(), 3u);
    EXPECT_EQ(bySession["id-gone"][0]["idle_min"]->asInt(), 61);
    EXPECT_EQ(bySession["id-gone"][0]["ended"]->asBool(), true) << "a terminal already removed counts as ended";
    EXPECT_TRUE(bySession["id-gone"][0]["error"]->isNull());
    ASSERT_EQ(bySession["id-stuck"].size(), 3u);
    EXPECT_EQ(bySession["id-stuck"][0]["ended"]->asBool(), false);
    EXPECT_EQ(*bySession["id-stuck"][0]["error"]->asString(), "cannot end it");
    ASSERT_EQ(bySession["id-later"].size(), 1u);
    EXPECT_EQ(bySession["id-later"][0]["idle_min"]->asInt(), 30);
}

}  // namespace
}  // namespace vexo::engine
