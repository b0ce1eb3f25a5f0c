// Shell steps as real processes in the user's login shell: results, limits, the folder they run
// in, text from other steps kept out of the command line, and stopping a run while one works.

#include "tests/RunnerFixture.h"

#include "Base/FileIO.h"

#include <chrono>

namespace vexo::clockwork {
namespace {

using Kind = RunEngine::State::Kind;

// Runs small graphs through RunEngine with real bash processes and reads back the state, note and
// record each step leaves. shellStep() builds the usual graph and fills trigger, done and failed,
// so it comes before run({trigger}) and before any extra wire from trigger. Nodes and edges pile
// up in the fixture until run() hands them to a new engine, so the whole graph has to be added
// first. ends() then turns the loop until the run is over; only after that are the results final.
class ShellStepTest : public testing::RunnerFixture {
protected:
    // Fixes the shell for the life of the fixture, so the commands and their exit notes don't
    // depend on the login shell of whoever runs the tests.
    vexo::testing::ScopedEnvironment shellProgram{"SHELL", "/bin/bash"};

    // One Shell step after a Run Button, its "done" and "failed" wired on; returns the step.
    UUID shellStep(const std::string& command, std::optional<std::string> folder = std::nullopt) {
        trigger = add(NodeKind::manual);
        UUID step = add(NodeKind::shell, {{"command", text(command)}});
        // The two `any` steps are probes: the one whose port fires ends as done, while the other
        // never gets a state.
        done = add(NodeKind::any);
        failed = add(NodeKind::any);
        wire(trigger, "fire", step, "start");
        wire(step, "done", done, "a");
        wire(step, "failed", failed, "a");
        if (folder) {
            UUID place = add(NodeKind::folder, {{"path", text(*folder)}});
            wire(place, "place", step, "place");
        }
        return step;
    }

    // "(none)" keeps a step recorded without output apart from one with an empty text. The step
    // must be in the run's record.
    std::string output(const UUID& step) { return recorded(step)->output.value_or("(none)"); }

    UUID trigger, done, failed;
};

TEST_F(ShellStepTest, EndsByItsExitStatusWithTheTrimmedOutput) {
    struct Case {
        std::string command;
        RunEngine::State state;
        std::string note;
        std::string output;
    };
    // Output is both streams in one text, trimmed at its two ends only: "  out \nerr\n" becomes
    // "out \nerr", with the blank before the line break kept. In the last case the shell kills
    // itself, so there is no exit number to show.
    const Case cases[] = {
        {"printf boom; exit 3", RunEngine::State::failed("Exit 3: boom"), "Exit 3: boom", "boom"},
        {"exit 3", RunEngine::State::failed("Exit 3"), "Exit 3", "(none)"},
        {"true", RunEngine::State::done(), "No output", "(none)"},
        {"  echo '  out '; echo err >&2", RunEngine::State::done(), "out \nerr", "out \nerr"},
        {"kill -9 $$", RunEngine::State::failed("Exit by a signal"), "Exit by a signal", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Without clearing, each case would also run the graphs of the cases before it, on top of
        // its own.
        nodes.clear();
        edges.clear();
        UUID step = shellStep(c.command);
        run({trigger});
        ASSERT_TRUE(ends());
        EXPECT_EQ(state(step), c.state);
        EXPECT_EQ(note(step), c.note);
        EXPECT_EQ(output(step), c.output);
        EXPECT_EQ(state(c.state.kind == Kind::done ? done : failed)->kind, Kind::done);
        EXPECT_FALSE(state(c.state.kind == Kind::done ? failed : done));
    }
}

TEST_F(ShellStepTest, NotesTheLastCharactersOfALongOutputAndRecordsItsBeginning) {
    // Prints 25,003 characters: 25,000 times "a", then END. The note keeps the last 200, which is
    // 197 "a" and END; the record keeps the first 20,000, so END is missing there.
    UUID step = shellStep("head -c 25000 /dev/zero | tr '\\0' a; printf END");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(note(step), std::string(197, 'a') + "END");
    EXPECT_EQ(output(step), std::string(20'000, 'a'));
}

TEST_F(ShellStepTest, RunsInTheWiredFolderOrElseTheHomeFolder) {
    std::filesystem::create_directories(homeFolder / "proj");
    // The "~" stands for the scratch home folder, because the fixture points HOME at it.
    UUID inFolder = shellStep("pwd", "~/proj");
    UUID atHome = add(NodeKind::shell, {{"command", text("pwd")}});
    wire(trigger, "fire", atHome, "start");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(output(inFolder), (homeFolder / "proj").string());
    EXPECT_EQ(output(atHome), homeFolder.string());
}

TEST_F(ShellStepTest, ACommandStillRunningAtItsLimitTimesOut) {
    // Long enough for a login shell to start and print on a loaded machine.
    limits.shell = 3;
    // The sleep far outlasts the limit of 3, so only the limit can end the step. What was printed
    // before that must still reach the record.
    UUID step = shellStep("echo started; sleep 20");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(state(step), RunEngine::State::failed("Timed out after 10 minutes"));
    EXPECT_EQ(output(step), "started");
}

TEST_F(ShellStepTest, TextWiredFromAnotherStepIsInputNeverPartOfTheCommandLine) {
    std::filesystem::path folder = scratch.folder("work");
    UUID feed = add(NodeKind::feed);
    // `cat` copies its standard input to the file, so the content of "seen" shows which way the
    // payload came in.
    UUID step = add(NodeKind::shell, {{"command", text("cat > seen")}});
    UUID place = add(NodeKind::folder, {{"path", text(folder.string())}});
    wire(feed, "fire", step, "start");
    wire(feed, "payload", step, "command");
    wire(place, "place", step, "place");
    // As part of the command line, the text after the semicolon would run and leave "pwned" in the
    // wired folder.
    run({feed}, {{feed, "x; touch pwned"}});
    ASSERT_TRUE(ends());
    EXPECT_EQ(state(step)->kind, Kind::done);
    EXPECT_EQ(base::readTextFile(folder / "seen"), "x; touch pwned");
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST_F(ShellStepTest, AWiredTextStepIsTheCommandLineAndABlankFieldBesideAnotherWireFails) {
    UUID words = add(NodeKind::text, {{"text", text("echo from text")}});
    UUID fromText = shellStep("echo from field");
    wire(words, "text", fromText, "command");
    UUID feedStep = add(NodeKind::feed);
    // The field is blank and the only wire comes from a feed, whose text counts as input, so no
    // command is left to run.
    UUID blank = add(NodeKind::shell, {{"command", text("")}});
    wire(trigger, "fire", blank, "start");
    wire(feedStep, "payload", blank, "command");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(output(fromText), "from text");
    EXPECT_EQ(state(blank), RunEngine::State::failed("No command"));
}

TEST_F(ShellStepTest, StoppingTheRunFailsTheStepAndItsLateResultChangesNothing) {
    std::filesystem::path marker = scratch / "finished";
    UUID step = shellStep("sleep 1; touch '" + marker.string() + "'");
    RunEngine& ran = run({trigger});
    // The condition is never true, so this just spends 100 ms, in which the process can start but
    // not get past its sleep.
    loop.loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    ran.cancel();
    // cancel() settles everything before it returns: the run is over and its end reported with no
    // further turn of the loop.
    EXPECT_FALSE(ran.running());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(state(step), RunEngine::State::failed("Stopped"));
    EXPECT_EQ(note(step), "Stopped");
    // Stopping fails the step without firing its "failed" port, so nothing wired after it runs.
    EXPECT_FALSE(state(failed));
    // Waits beyond the command's one second sleep: a process that had survived would have made the
    // marker by now.
    loop.loop.runUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(state(step), RunEngine::State::failed("Stopped"));
    EXPECT_EQ(finished, 1);
    // Cancelling an ended run does not report its end a second time.
    ran.cancel();
    EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace vexo::clockwork
