// The run engine on the fake host: triggers and their payloads, the And and Or joins, the values on
// a step's inputs, Notify and If steps, the guards of each kind, failures and stopping.

#include "tests/RunnerFixture.h"

#include "Base/Graphemes.h"

namespace vexo::clockwork {
namespace {

using testing::RunnerFixture;
using Kind = RunEngine::State::Kind;

// Drives the engine through small graphs: a test adds nodes, wires their ports, starts a run from
// chosen triggers and reads back states, notes, outputs and the inbox. The steps used here are
// settled by the time `run` returns, so nothing waits for the loop. A pulse on a port starts the
// next step, while value wires are read when the step runs. Loops that build several graphs empty
// the shared nodes and edges on each round.
class RunEngineTest : public RunnerFixture {};

TEST_F(RunEngineTest, AStartWithNoKnownTriggerEndsAtOnceWithNoSteps) {
    add(NodeKind::manual);
    // The graph does have a trigger, but the run is started with an id that isn't in it.
    RunEngine& ran = run({UUID::random()});
    EXPECT_FALSE(ran.running());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(ran.record().steps.empty());
    EXPECT_FALSE(ran.record().failed);
    // Cancelling a run that is over must not report its end a second time.
    ran.cancel();
    EXPECT_EQ(finished, 1);
}

TEST_F(RunEngineTest, ATriggerNotesItsPayloadCutAndKeepsItWholeOnItsOutput) {
    UUID feed = add(NodeKind::feed);
    UUID empty = add(NodeKind::github);
    UUID scheduled = add(NodeKind::weekly);
    UUID shown = add(NodeKind::notify);
    wire(feed, "fire", shown, "start");
    wire(feed, "payload", shown, "message");
    std::string payload(300, 'x');
    // Three cases in one run: a long payload, an empty one, and none at all for `scheduled`.
    run({feed, empty, scheduled}, {{feed, payload}, {empty, ""}});

    // Only the trigger's note is cut, to 200 characters. The output and the message passed on keep
    // all 300.
    EXPECT_EQ(note(feed), std::string(200, 'x'));
    // An empty payload is noted as "Fired", while a trigger given no payload has an empty note and
    // no output.
    EXPECT_EQ(note(empty), "Fired");
    EXPECT_EQ(note(scheduled), "");
    EXPECT_EQ(note(shown), payload);
    EXPECT_EQ(recorded(feed)->output, payload);
    EXPECT_FALSE(recorded(scheduled)->output);
    EXPECT_EQ(finished, 1);
}

TEST_F(RunEngineTest, AnAndStepWaitsForEveryWiredInputAndAnOrStepGoesOnTheFirst) {
    UUID start = add(NodeKind::manual);
    UUID no = add(NodeKind::check);  // the default test on nothing goes on by "no"
    UUID waits = add(NodeKind::all);
    UUID first = add(NodeKind::notify, {{"message", text("one")}});
    UUID joins = add(NodeKind::all);
    UUID either = add(NodeKind::any);
    UUID after = add(NodeKind::notify, {{"message", text("after")}});
    wire(start, "fire", waits, "a");
    // The test goes on by "no", so this input never gets its pulse and `waits` never starts. The
    // run must still finish.
    wire(no, "yes", waits, "b");
    wire(start, "fire", no, "start");
    wire(start, "fire", first, "start");
    wire(start, "fire", joins, "a");
    // Input "b" of `joins` isn't wired at all. Only wired inputs are waited for, so "a" and "c"
    // are enough.
    wire(first, "done", joins, "c");
    wire(start, "fire", either, "a");
    // A second pulse reaches `either` here. It must not go on twice, which the count of `after`
    // below checks.
    wire(first, "done", either, "b");
    wire(either, "done", after, "start");
    run({start});

    EXPECT_FALSE(state(waits));
    EXPECT_FALSE(recorded(waits));
    EXPECT_EQ(state(joins)->kind, Kind::done);
    EXPECT_EQ(state(either)->kind, Kind::done);
    std::size_t afterRuns = 0;
    for (const RunRecord::Step& entry : runner->record().steps) afterRuns += entry.node == after;
    EXPECT_EQ(afterRuns, 1u);
    // One notice from `first` and one from `after`. A repeated step would add a third.
    EXPECT_EQ(Inbox::shared()->items().size(), 2u);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(runner->failed());
}

TEST_F(RunEngineTest, AnInputReadsTheWiredStepsOutputOnlyOnceItHasOne) {
    UUID start = add(NodeKind::manual);
    // Nothing starts this step, so its output stays absent for the whole run.
    UUID never = add(NodeKind::shell, {{"command", text("echo never")}});
    UUID wiredToNothingYet = add(NodeKind::notify, {{"message", text("own field")}}, "Ping");
    UUID own = add(NodeKind::notify, {{"message", text("own field")}});
    UUID fromText = add(NodeKind::notify, {{"message", text("own field")}});
    // A Text step needs no pulse: its text can be read although no trigger is wired to it.
    UUID words = add(NodeKind::text, {{"text", text("from the Text step")}});
    wire(start, "fire", wiredToNothingYet, "start");
    wire(never, "output", wiredToNothingYet, "message");
    wire(start, "fire", own, "start");
    wire(start, "fire", fromText, "start");
    wire(words, "text", fromText, "message");
    run({start});

    // A wired input without an output doesn't fall back to the step's own field. The message is
    // empty, so the text is made from the step's name, "Ping".
    EXPECT_EQ(note(wiredToNothingYet), "Ping reached");
    EXPECT_EQ(note(own), "own field");
    EXPECT_EQ(note(fromText), "from the Text step");
    EXPECT_FALSE(state(never));
}

TEST_F(RunEngineTest, NotifyPostsUnderTheStepsIdAndOpensTheAutomationWhenClicked) {
    UUID start = add(NodeKind::manual);
    UUID bell = add(NodeKind::notify);
    wire(start, "fire", bell, "start");
    run({start}, {}, "Deploy");

    ASSERT_EQ(Inbox::shared()->items().size(), 1u);
    Inbox::Item item = Inbox::shared()->items().front();
    // The id is built from the step's id, so a notice can be traced to the step that posted it.
    EXPECT_EQ(item.id, "automations.run." + bell.toString());
    EXPECT_EQ(item.title, "Deploy");
    EXPECT_EQ(item.body, "Notify reached");
    EXPECT_EQ(note(bell), "Notify reached");
    Inbox::shared()->open(item.id);
    EXPECT_EQ(revealed, 1);
}

TEST_F(RunEngineTest, AnIfStepNotesItsTestAndGoesOnByYesOrNo) {
    struct Case {
        std::string test;
        std::optional<std::string> value;  // nothing: wired from a Folder step
        std::string match;
        std::string note;
        std::string port;
    };
    // "contains" ignores case, and an unknown test acts as "notEmpty". Spaces around either side
    // don't count in "equals", though the note trims only the value and quotes the match as
    // written. The last case has 70 characters, of which the note shows 60.
    const Case cases[] = {
        {"contains", "Hello world", "WORLD", "Yes: \u201CHello world\u201D contains \u201CWORLD\u201D", "yes"},
        {"notEmpty", "", "", "No: empty isn't empty", "no"},
        {"nonsense", "  x  ", "", "Yes: \u201Cx\u201D isn't empty", "yes"},
        {"equals", "  same ", " same", "Yes: \u201Csame\u201D is \u201C same\u201D", "yes"},
        {"notEmpty", std::nullopt, "", "No: empty isn't empty", "no"},
        {"empty", std::string(70, 'a'), "", "No: \u201C" + std::string(60, 'a') + "\u201D is empty", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        nodes.clear();
        edges.clear();
        UUID start = add(NodeKind::manual);
        // For the case without a value the field holds "x". The expected "empty" shows that the
        // wired Folder step, which gives no text, hides that field.
        UUID test = add(NodeKind::check, {{"test", text(c.test)}, {"value", text(c.value.value_or("x"))}, {"match", text(c.match)}});
        UUID yes = add(NodeKind::all);
        UUID no = add(NodeKind::all);
        wire(start, "fire", test, "start");
        wire(test, "yes", yes, "a");
        wire(test, "no", no, "a");
        if (!c.value) {
            UUID folder = add(NodeKind::folder, {{"path", text("/tmp")}});
            wire(folder, "place", test, "value");
        }
        run({start});
        EXPECT_EQ(note(test), c.note);
        // Each And step has one wired input, so it runs only if its port fired. Together they show
        // that one port fired and the other didn't.
        EXPECT_EQ(state(c.port == "yes" ? yes : no)->kind, Kind::done);
        EXPECT_FALSE(state(c.port == "yes" ? no : yes));
    }
}

TEST_F(RunEngineTest, GuardsFailTheStepWithTheirMessageAndPulseFailed) {
    // Only this agent is installed, which makes "codex" in the cases below a missing one.
    host->fakeSessions->agentList = {{"claude", "Claude Code"}};
    struct Case {
        NodeKind kind;
        NodeValues values;
        std::string message;
    };
    // Both clearing cases depend on order. With "/" as the project, the missing folder names are
    // reported first. In the last case /srv passes and the message names the relative path that
    // doesn't.
    const Case cases[] = {
        {NodeKind::shell, {{"command", text(" \n\t")}}, "No command"},
        {NodeKind::agent, {{"prompt", text("  ")}}, "No prompt"},
        {NodeKind::agent, {{"prompt", text("hi")}, {"agent", text("codex")}}, "codex isn't installed"},
        {NodeKind::idle, {}, "No folder wired in, and no project folders in Settings"},
        {NodeKind::clear, {{"folders", text(" , ")}, {"projects", text("/")}}, "No folders named"},
        {NodeKind::clear, {{"projects", text("/srv\nsrc")}}, "Won't clear src"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        nodes.clear();
        edges.clear();
        // Emptied on each round, because the check below expects exactly one failure line.
        host->logLines.clear();
        UUID start = add(NodeKind::manual);
        UUID guarded = add(c.kind, c.values);
        UUID after = add(NodeKind::any);
        wire(start, "fire", guarded, "start");
        wire(guarded, "failed", after, "a");
        RunEngine& ran = run({start});
        EXPECT_EQ(state(guarded), RunEngine::State::failed(c.message));
        EXPECT_EQ(note(guarded), c.message);
        EXPECT_EQ(state(after)->kind, Kind::done);
        EXPECT_EQ(logged("step.fail"), std::vector<std::string>{ran.automation().id.toString() + " " +
                                                                std::string(toString(c.kind)) + ": " + c.message});
        // The run counts as failed even though a step wired to "failed" took over and finished.
        EXPECT_TRUE(ran.failed());
        EXPECT_TRUE(ran.record().failed);
    }
}

TEST_F(RunEngineTest, AFolderThatIsNotThereFailsTheStepsThatRunInIt) {
    for (NodeKind kind : {NodeKind::shell, NodeKind::agent, NodeKind::idle}) {
        SCOPED_TRACE(toString(kind));
        host->fakeSessions->agentList = {{"claude", "Claude Code"}};
        nodes.clear();
        edges.clear();
        UUID start = add(NodeKind::manual);
        UUID folder = add(NodeKind::folder, {{"path", text("~/missing")}});
        // Both fields are filled so that the shell and agent steps get past their checks for an
        // empty command or prompt and reach the folder check.
        UUID step = add(kind, {{"command", text("true")}, {"prompt", text("hi")}});
        wire(start, "fire", step, "start");
        wire(folder, "place", step, "place");
        run({start});
        EXPECT_EQ(state(step), RunEngine::State::failed("Folder not found"));
    }
}

TEST_F(RunEngineTest, TheRecordKeepsTheFirstCharactersOfLongOutputs) {
    UUID start = add(NodeKind::feed);
    // The last letter takes two bytes in UTF-8, so the payload's length in bytes differs from its
    // length in characters. The record keeps the first 20,000 characters.
    RunEngine& ran = run({start}, {{start, std::string(25'000, 'y') + "\u00E9"}});
    std::optional<RunRecord::Step> entry = recorded(start);
    ASSERT_TRUE(entry && entry->output);
    EXPECT_EQ(*entry->output, std::string(20'000, 'y'));
    EXPECT_EQ(ran.record().steps.size(), 1u);
}

}  // namespace
}  // namespace vexo::clockwork
