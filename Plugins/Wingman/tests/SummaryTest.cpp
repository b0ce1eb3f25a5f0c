// Tests of summarising a Copilot CLI session's event log, and of the store's summary cache.

#include "CopilotStore.h"
#include "Summary.h"

#include "Base/Dates.h"
#include "tests/CopilotHome.h"

#include <gtest/gtest.h>

namespace vexo::wingman {
namespace {

// Writes small event logs into a scratch folder, summarises them and compares the fields of the
// result. Most tests call summarize directly, which reads the file on each call; the last goes
// through the store, whose cache decides whether the file is read at all. The logs are built in
// append order, so a later event stands for a newer one.
Date at(std::string_view text) { return base::parseISO8601(text).value(); }

TEST(CopilotSummary, TheNewestTurnBoundaryDecidesWhetherATurnRuns) {
    struct Case {
        std::string name;
        std::string log;
        bool busy;
    };
    const std::string start = copilotEvent("assistant.turn_start");
    // A start counts as running until a turn end, an abort or a shutdown follows it. Messages are
    // no boundaries: in the last case the reply after the start leaves the turn running, and a log
    // with just a prompt is not busy.
    const std::vector<Case> cases{
        {"started", copilotEvent("assistant.turn_end") + start, true},
        {"ended", start + copilotEvent("assistant.turn_end"), false},
        {"aborted", start + copilotEvent("abort"), false},
        {"shut down", start + copilotEvent("session.shutdown"), false},
        {"no boundary", copilotMessage("user.message", "hi"), false},
        {"started after a reply", copilotMessage("assistant.message", "ok") + start +
                                      copilotMessage("assistant.message", "working on it"), true},
    };
    testing::ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summarize(folder.file("events.jsonl", c.log)).busy, c.busy);
    }
}

TEST(CopilotSummary, PromptsRepliesFolderAndTurnTime) {
    testing::ScratchFolder folder;
    // Mixes usable events with ones to pass over: a folder that is a number, prompts starting with
    // a tag, blank texts, a message without data, unreadable times and a last line cut off in the
    // middle of writing.
    std::string log = copilotEvent("session.start", R"({"context":{"cwd":7}})") +
                      copilotEvent("session.resume", R"({"context":{"cwd":"/work/app"}})") +
                      copilotEvent("session.start", R"({"context":{"cwd":"/elsewhere"}})") +
                      copilotMessage("user.message", "<reminder>added by the CLI</reminder>") +
                      copilotMessage("user.message", "  \n ") +
                      copilotMessage("user.message", "  first task\n", "2026-12-01T10:00:00Z") +
                      copilotMessage("assistant.message", "\nearlier reply\n\n", "2026-12-01T10:00:05.250Z") +
                      copilotMessage("user.message", "second task", "2026-12-01T10:01:00.5Z") +
                      copilotMessage("assistant.message", " \n\t") +
                      copilotMessage("user.message", "<system>later</system>") + copilotEvent("user.message") +
                      copilotMessage("assistant.message", "untimed") +
                      copilotMessage("assistant.message", "stamped garbage", "yesterday") +
                      "{\"type\":\"assistant.message\",\"data\":{\"content\":\"half wri";
    Summary summary = summarize(folder.file("events.jsonl", log));
    // The numeric cwd is skipped, the resume event supplies the first usable one, and the later
    // start doesn't replace it.
    EXPECT_EQ(summary.cwd, "/work/app");
    // The tagged and the blank prompt before it don't count, and the surrounding spaces and line
    // break are trimmed.
    EXPECT_EQ(summary.firstPrompt, "first task");
    // Neither the tagged prompt nor the event without content that follow may replace it.
    EXPECT_EQ(summary.lastPrompt, "second task");
    // The newest complete reply wins even though its time is unreadable; the half-written line
    // after it is ignored.
    EXPECT_EQ(summary.reply, "stamped garbage");
    // The two last replies give no usable time, so the turn keeps that of the second prompt, which
    // is later than the earlier reply's 10:00:05.250.
    EXPECT_EQ(summary.turn, at("2026-12-01T10:01:00.5Z"));
    EXPECT_FALSE(summary.headless);

    // Without the newer untimed replies the older reply keeps its blank lines; its time is the turn's.
    log = copilotMessage("user.message", "task", "2026-12-01T10:00:00Z") +
          copilotMessage("assistant.message", "\nearlier reply\n\n", "2026-12-01T10:00:05.250Z") +
          copilotMessage("assistant.message", " \n\t");
    // The blank reply at the end replaces neither the text nor the time of the one before it.
    summary = summarize(folder.file("events.jsonl", log));
    EXPECT_EQ(summary.reply, "\nearlier reply\n\n");
    EXPECT_EQ(summary.turn, at("2026-12-01T10:00:05.250Z"));
}

TEST(CopilotSummary, FirstPromptFallsBackToTheLastBeyondTheHead) {
    testing::ScratchFolder folder;
    // Over 200,000 bytes of other events push both prompts out of the part read from the start of
    // the log. The first prompt then takes the value of the last, so "late" shows up nowhere.
    std::string padding;
    while (padding.size() < 200'000) padding += copilotMessage("tool.output", std::string(1000, 'x'));
    Summary summary = summarize(folder.file("events.jsonl", padding + copilotMessage("user.message", "late") +
                                                                copilotMessage("user.message", "latest")));
    EXPECT_EQ(summary.firstPrompt, "latest");
    EXPECT_EQ(summary.lastPrompt, "latest");
}

TEST(CopilotSummary, NonInteractiveModeMarksTheSessionHeadless) {
    testing::ScratchFolder folder;
    std::string log = copilotMessage("system.message", "You are running in non-interactive mode; do not ask.") +
                      copilotMessage("user.message", "go");
    EXPECT_TRUE(summarize(folder.file("events.jsonl", log)).headless);
    // The word "interactive" alone must not mark the session.
    EXPECT_FALSE(summarize(folder.file("events.jsonl", copilotMessage("system.message", "interactive"))).headless);
    // A missing log gives an empty summary and doesn't throw.
    EXPECT_EQ(summarize(folder / "missing.jsonl"), Summary{});
}

TEST(CopilotSummary, CachedUntilTheLogsSizeOrTimeChanges) {
    testing::ScratchFolder folder;
    CopilotStore store(folder / "home", folder / "support");
    std::filesystem::path events = folder.file("events.jsonl", copilotMessage("assistant.message", "one"));
    // Taken before the rewrite below, which would otherwise change the time. "one" and "two" are
    // equally long, so with the time put back the cache can't tell the two files apart.
    auto modified = std::filesystem::last_write_time(events);
    EXPECT_EQ(store.summary(events).reply, "one");

    // Same size and time: the file is not read again.
    folder.file("events.jsonl", copilotMessage("assistant.message", "two"));
    std::filesystem::last_write_time(events, modified);
    EXPECT_EQ(store.summary(events).reply, "one");

    // Appending changes the size, so the cached entry is dropped even if the file system's clock
    // is too coarse to show a new time.
    std::ofstream(events, std::ios::app) << copilotMessage("assistant.message", "three");
    EXPECT_EQ(store.summary(events).reply, "three");

    std::filesystem::remove(events);
    // A deleted log gives an empty summary, not the cached "three".
    EXPECT_EQ(store.summary(events), Summary{});
}

}  // namespace
}  // namespace vexo::wingman
