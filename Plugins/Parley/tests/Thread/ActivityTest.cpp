// The words of activity groups and tool rows: summary lines, the call still waited on, the
// present-tense line of a running call, tool symbols and titles, denials and status words.

#include "Activity/ActivityGroup.h"
#include "Activity/ToolRow.h"

#include "Transcripts/Entry.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using transcripts::Entry;
using transcripts::Tool;

// Checks the wording of activity groups and tool rows on values built by hand, with nothing
// rendered. The helpers below make calls and put them into groups; the tests then compare the
// summary line, the running line, the icon, the title and the status word. A call's state is read
// from its fields: no result means it is still waited on, and a failed call whose result reads
// like a refusal counts as denied.
const std::string denial = "The user doesn't want to proceed with this tool use.";

// The defaults describe a call that finished well. Passing std::nullopt as the result makes it
// unanswered, which is not the same as an empty result.
Tool call(std::string name, std::string summary = {}, std::optional<std::string> result = "ok", bool failed = false) {
    return Tool{.name = std::move(name), .summary = std::move(summary), .result = std::move(result), .failed = failed};
}

// Path and summary are set apart, so a test can show which of them tells two reads apart.
Tool readOf(std::optional<std::string> path, std::string summary) {
    Tool tool = call("Read", std::move(summary));
    tool.path = std::move(path);
    return tool;
}

SharedEntry entryOf(std::string id, Entry::Kind kind) {
    return std::make_shared<const Entry>(Entry{.id = std::move(id), .kind = std::move(kind), .at = {}});
}

// Thinking entries come first as t0, t1 and so on, then the calls as c0, c1 in the order given.
// Tests that mark calls as stopped rely on these ids.
ActivityGroup groupOf(std::vector<Tool> tools, int thinking = 0) {
    ActivityGroup group;
    for (int i = 0; i < thinking; ++i) group.entries.push_back(entryOf("t" + std::to_string(i), Entry::Thinking{"hmm"}));
    for (std::size_t i = 0; i < tools.size(); ++i) group.entries.push_back(entryOf("c" + std::to_string(i), tools[i]));
    return group;
}

TEST(ActivityGroup, SummaryCountsWhatTheRunDid) {
    struct SummaryCase {
        std::string line;
        ActivityGroup group;
    };
    // Reads count distinct files, by path or, without one, by summary: two reads of /a are one
    // file, while "one" and "two" are two. The parts follow a fixed order and not the order of the
    // calls, so the edit is named before the earlier write. In the last case "user denied" did not
    // fail, so it is an ordinary command: three commands, of which the other two failed.
    const std::vector<SummaryCase> cases{
        {"Ran a command, read a file", groupOf({call("Bash"), readOf("/a", "a"), readOf("/a", "a")})},
        {"Read a file", groupOf({readOf(std::nullopt, "same"), readOf(std::nullopt, "same")})},
        {"Read 2 files", groupOf({readOf(std::nullopt, "one"), readOf(std::nullopt, "two")})},
        {"Edited a file, created a file", groupOf({call("Write", "x"), call("Edit", "x")})},
        {"Thought", groupOf({}, 2)},
        {"Denied 2 requests", groupOf({call("Bash", "", denial, true), call("Edit", "", "Edit was rejected", true)})},
        {"Searched 3 times", groupOf({call("Grep"), call("Glob"), call("Glob")})},
        {"Searched", groupOf({call("WebSearch")})},
        {"Ran a command, 1 failed", groupOf({call("Bash", "", "boom", true)})},
        {"Fetched 2 pages, ran an agent, asked a question, used a tool",
         groupOf({call("WebFetch"), call("WebFetch"), call("Task"), call("AskUserQuestion"), call("mcp__x__y")})},
        {"Ran 3 commands, 2 failed", groupOf({call("Bash", "", "a", true), call("Bash", "", "user denied", false), call("Bash", "", "", true)})},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.group.summary(), c.line);
    }

    // A stopped call that failed counts only as stopped; one that did not fail counts by its tool.
    ActivityGroup stopped = groupOf({call("Bash"), call("Bash", "", "Interrupted", true), call("Bash", "", denial, true)});
    // Both stopped calls had failed, so neither the interruption nor the denial is counted
    // elsewhere, and two stops still read as a bare "stopped".
    stopped.stopped = {"c1", "c2"};
    EXPECT_EQ(stopped.summary(), "Ran a command, stopped");
    // c0 did not fail, so its mark changes nothing: it and the interrupted c1 make two commands,
    // c1 is the one failure and c2 is the denial.
    stopped.stopped = {"c0"};
    EXPECT_EQ(stopped.summary(), "Ran 2 commands, denied a request, 1 failed");
}

TEST(ActivityGroup, UnansweredCalls) {
    // Not live: the agent waits on the user; the line names the call without an ellipsis.
    EXPECT_EQ(groupOf({call("Bash", "", std::nullopt)}).summary(), "Running a command");
    // A command's own summary takes the place of the general words.
    EXPECT_EQ(groupOf({call("Bash", "npm test", std::nullopt)}).summary(), "npm test");
    // Both reads are answered, so the line goes back to counting; the one without path or summary
    // still counts as a file.
    EXPECT_EQ(groupOf({call("Read"), readOf("/p", "src/a.cpp")}).summary(), "Read 2 files");
    // The unanswered read takes over the whole line, and the finished command goes unmentioned
    // until the group is live.
    ActivityGroup reading = groupOf({call("Bash"), call("Read", "src/a.cpp", std::nullopt)});
    EXPECT_EQ(reading.summary(), "Reading src/a.cpp");
    EXPECT_EQ(groupOf({call("mcp__files__read_text", "", std::nullopt)}).summary(), "Using files \u00b7 read_text");
    EXPECT_EQ(groupOf({call("Lint", "all", std::nullopt)}).summary(), "Lint all");
    ASSERT_NE(reading.running(), nullptr);
    EXPECT_EQ(reading.running()->name, "Read");
    EXPECT_EQ(reading.done().size(), 1u);

    // Live: only finished entries count; a live group with nothing finished says "Worked".
    reading.live = true;
    EXPECT_EQ(reading.summary(), "Ran a command");
    ActivityGroup waiting = groupOf({call("Bash", "", std::nullopt)});
    waiting.live = true;
    EXPECT_EQ(waiting.summary(), "Worked");
    // The icon still comes from the unfinished call, although the summary leaves that call out.
    EXPECT_EQ(waiting.icon(), "terminal");
    EXPECT_EQ(groupOf({}, 1).icon(), "brain");
}

TEST(ActivityGroup, DoingLines) {
    // The command is kept apart from the summary, so a line that showed the word "summary" would
    // give away the wrong source.
    auto bash = [](std::optional<std::string> command) {
        Tool tool = call("Bash", "summary");
        tool.command = std::move(command);
        return tool;
    };
    // Commands are cut after 70 characters: with "yz" added, the line shows the 70 and an ellipsis
    // in their place.
    const std::string long70(70, 'x');
    struct DoingCase {
        Tool tool;
        std::string line;
    };
    // Only the first line with text is used, trimmed, and its backticks become apostrophes because
    // the line itself puts the command in backticks. A web address is cut down to its host,
    // without user, port, path or query; text that is no address falls back to "a page". In an mcp
    // name the part after the server keeps one underscore where it had two, so b__c reads b_c.
    for (const DoingCase& c : std::vector<DoingCase>{
             {bash(std::nullopt), "Running a command\u2026"},
             {bash("\n  git log `x`  \nmore"), "Running `git log 'x'`\u2026"},
             {bash(long70 + "yz"), "Running `" + long70 + "\u2026`\u2026"},
             {bash("   "), "Running a command\u2026"},
             {call("Read"), "Reading a file\u2026"},
             {call("Read", "a.md"), "Reading a.md\u2026"},
             {call("Write", "b.md"), "Writing b.md\u2026"},
             {call("NotebookEdit"), "Editing a file\u2026"},
             {call("Grep"), "Searching\u2026"},
             {call("Glob", "*.`h`"), "Searching for `*.'h'`\u2026"},
             {call("WebSearch", "swift"), "Searching the web for \u201cswift\u201d\u2026"},
             {call("WebSearch"), "Searching the web\u2026"},
             {call("WebFetch", "https://user@docs.rs:443/a?b"), "Reading docs.rs\u2026"},
             {call("WebFetch", "not a url"), "Reading a page\u2026"},
             {call("WebFetch"), "Reading a page\u2026"},
             {call("Task", "review"), "Running an agent: review\u2026"},
             {call("TodoWrite", "x"), "Updating the to-do list\u2026"},
             {call("AskUserQuestion"), "Asking you a question\u2026"},
             {call("ExitPlanMode"), "Presenting the plan\u2026"},
             {call("Skill", "pdf"), "Using the pdf skill\u2026"},
             {call("mcp__a__b__c", "x"), "Using a \u00b7 b_c\u2026"},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ActivityGroup::doing(c.tool), c.line);
    }
}

TEST(ToolRow, SymbolsTitlesAndStatus) {
    struct NameCase {
        std::string name, symbol, title;
    };
    // Names match by case, so "bash" gets the symbol for unknown tools. An mcp name without a tool
    // part, such as mcp__solo, keeps its raw form as the title.
    for (const NameCase& c : std::vector<NameCase>{
             {"Bash", "terminal", "Bash"},
             {"MultiEdit", "pencil", "MultiEdit"},
             {"ToolSearch", "magnifyingglass", "ToolSearch"},
             {"TaskUpdate", "checklist", "TaskUpdate"},
             {"bash", "wrench.and.screwdriver", "bash"},
             {"mcp__files__read_text", "puzzlepiece.extension", "files \u00b7 read_text"},
             {"mcp__a__b__c", "puzzlepiece.extension", "a \u00b7 b_c"},
             {"mcp__solo", "puzzlepiece.extension", "mcp__solo"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolRow::symbol(c.name), c.symbol);
        EXPECT_EQ(ToolRow::title(c.name), c.title);
    }

    // A denial needs both the failed flag and the refusal's words: the first call has only the
    // words, the second only the flag.
    EXPECT_FALSE(ActivityGroup::isDenied(call("Bash", "", denial, false)));
    EXPECT_FALSE(ActivityGroup::isDenied(call("Bash", "", std::nullopt, true)));
    EXPECT_TRUE(ActivityGroup::isDenied(call("Bash", "", "user denied it", true)));
    // Stopped wins over denied when both fit. A plain failure has no word, and neither has a
    // stopped call that did not fail.
    EXPECT_EQ((ToolRow{call("Bash", "", denial, true), true}.statusWord()), "Stopped");
    EXPECT_EQ((ToolRow{call("Bash", "", denial, true), false}.statusWord()), "Denied");
    EXPECT_EQ((ToolRow{call("Bash", "", "boom", true), false}.statusWord()), "");
    EXPECT_EQ((ToolRow{call("Bash"), true}.statusWord()), "");
}

}  // namespace
}  // namespace vexo::parley
