// Display rows: grouping of thinking and tool runs, the reply that ends a turn, bubble joins
// around shown and unsent bubbles, and the cache by version and working flag.

#include "Home/BubbleJoin.h"
#include "Home/Row.h"
#include "Home/RowCache.h"

#include "Transcripts/Log.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using transcripts::Entries;
using transcripts::Entry;

// A transcript from a kind letter per entry: u user, a assistant, t thinking, c tool call,
// e event; entry ids are the letter and the position.
Entries transcriptOf(std::string_view kinds) {
    Entries entries;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        Entry entry{.id = std::string(1, kinds[i]) + std::to_string(i), .kind = Entry::Event{"x"}, .at = {}};
        switch (kinds[i]) {
        case 'u': entry.kind = Entry::User{"hello", {}}; break;
        case 'a': entry.kind = Entry::Assistant{"reply"}; break;
        case 't': entry.kind = Entry::Thinking{"hmm"}; break;
        case 'c': entry.kind = transcripts::Tool{.name = "Bash"}; break;
        default: break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Each row as a short text: "u:u0", "a:a3:last", "act:t1,c2", "e:e4".
std::vector<std::string> describe(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) {
        if (const auto* user = std::get_if<Row::User>(&row.kind)) out.push_back("u:" + user->entry->id);
        if (const auto* reply = std::get_if<Row::Reply>(&row.kind))
            out.push_back("a:" + reply->entry->id + (reply->last ? ":last" : ""));
        if (const auto* event = std::get_if<Row::Event>(&row.kind)) out.push_back("e:" + event->entry->id);
        if (const auto* activity = std::get_if<Row::Activity>(&row.kind)) {
            std::string ids;
            for (const auto& entry : activity->entries) ids += (ids.empty() ? "" : ",") + entry->id;
            out.push_back("act:" + ids);
        }
    }
    return out;
}

TEST(Row, BuildsGroupsAndTurnEnds) {
    struct RowCase {
        std::string kinds;
        bool working;
        std::vector<std::string> rows;
    };
    for (const RowCase& c : std::vector<RowCase>{
             {"", false, {}},
             {"utcacca", true, {"u:u0", "act:t1,c2", "a:a3", "act:c4,c5", "a:a6"}},
             {"utcacca", false, {"u:u0", "act:t1,c2", "a:a3", "act:c4,c5", "a:a6:last"}},
             {"ateu", true, {"a:a0:last", "act:t1", "e:e2", "u:u3"}},
             {"cec", false, {"act:c0", "e:e1", "act:c2"}},
             {"ate", true, {"a:a0", "act:t1", "e:e2"}},
             {"ate", false, {"a:a0:last", "act:t1", "e:e2"}},
             {"aa", true, {"a:a0", "a:a1"}},
         }) {
        SCOPED_TRACE(c.kinds + (c.working ? " working" : ""));
        const std::vector<Row> rows = Row::build(transcriptOf(c.kinds), c.working);
        EXPECT_EQ(describe(rows), c.rows);
    }
    const std::vector<Row> rows = Row::build(transcriptOf("utc"), false);
    EXPECT_EQ(rows[1].id(), "act-t1");
    EXPECT_TRUE(rows[0].isUser());
    EXPECT_FALSE(rows[1].isUser());
    EXPECT_EQ(Row{Row::Activity{}}.id(), "act-");
}

TEST(Row, GroupKeepsItsIdAsItGrows) {
    Entries entries = transcriptOf("ut");
    const std::string before = Row::build(entries, true).back().id();
    entries.push_back(Entry{.id = "c9", .kind = transcripts::Tool{.name = "Read"}, .at = {}});
    const std::vector<Row> after = Row::build(entries, true);
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.back().id(), before);
}

std::string joins(const BubbleJoin& join) {
    return std::string(join.above ? "A" : "-") + (join.below ? "B" : "-");
}

TEST(BubbleJoin, JoinsUserRowsAndUnsentBubbles) {
    struct JoinCase {
        std::string name;
        std::string kinds;
        std::size_t from;  // the first shown row
        std::vector<bool> notes;
        bool tail;
        std::vector<std::string> rows;  // per shown row: its join, or "" when it has none
        std::vector<std::string> unsent;
    };
    for (const JoinCase& c : std::vector<JoinCase>{
             {"three users", "uuu", 0, {}, false, {"-B", "AB", "A-"}, {}},
             {"user between replies", "aua", 0, {}, false, {"", "", ""}, {}},
             {"first shown row never joins up", "uuu", 1, {}, false, {"-B", "A-"}, {}},
             {"unsent follow a user row", "au", 0, {false, false}, false, {"", "-B"}, {"AB", "A-"}},
             {"live reply between", "au", 0, {false, false}, true, {"", ""}, {"-B", "A-"}},
             {"a note breaks the group", "a", 0, {true, false}, false, {""}, {"--", "--"}},
             {"a note under the last", "u", 0, {false, true}, false, {"-B"}, {"AB", "A-"}},
             {"empty slice", "u", 1, {false}, false, {}, {"--"}},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> rows = Row::build(transcriptOf(c.kinds), false);
        const auto shown = std::span<const Row>(rows).subspan(c.from);
        const BubbleJoin::Joins result = BubbleJoin::compute(shown, c.notes, c.tail);
        std::vector<std::string> got;
        for (const Row& row : shown) {
            const auto found = result.rows.find(row.id());
            got.push_back(found == result.rows.end() ? "" : joins(found->second));
        }
        EXPECT_EQ(got, c.rows);
        std::vector<std::string> unsent;
        for (const BubbleJoin& join : result.unsent) unsent.push_back(joins(join));
        EXPECT_EQ(unsent, c.unsent);
    }
}

TEST(RowCache, BuildsOncePerVersionAndWorkingFlag) {
    RowCache cache;
    Entries entries = transcriptOf("ut");
    EXPECT_EQ(describe(cache.rows(0, Entries{}, false)), std::vector<std::string>{});
    EXPECT_EQ(cache.buildsForTesting(), 1);

    entries = transcriptOf("uta");
    EXPECT_EQ(describe(cache.rows(1, entries, true)), (std::vector<std::string>{"u:u0", "act:t1", "a:a2"}));
    cache.rows(1, entries, true);
    EXPECT_EQ(cache.buildsForTesting(), 2);
    // The agent stopped: the same transcript, but the last reply now ends the turn.
    EXPECT_EQ(describe(cache.rows(1, entries, false)).back(), "a:a2:last");
    EXPECT_EQ(cache.buildsForTesting(), 3);
    // Only the version counts, not what was passed with it.
    EXPECT_EQ(cache.rows(1, Entries{}, false).size(), 3u);
    EXPECT_EQ(cache.buildsForTesting(), 3);
}

TEST(RowCache, RebuildsOnlyAfterTheLastUserRowWhileTheTranscriptGrows) {
    RowCache cache;
    std::int64_t version = 0;
    Entries entries;
    auto grow = [&](std::string_view kinds) {
        Entries more = transcriptOf(kinds);
        for (std::size_t i = 0; i < more.size(); ++i) {
            Entry entry = more[i];
            entry.id += "-" + std::to_string(entries.size());
            entries.push_back(std::move(entry));
        }
    };
    auto check = [&](bool working) {
        SCOPED_TRACE(describe(Row::build(entries, working)).size());
        EXPECT_EQ(cache.rows(++version, entries, working), Row::build(entries, working));
    };
    grow("uatc");
    check(true);
    grow("a");  // the reply before it no longer ends the turn
    check(true);
    grow("cuat");
    check(false);
    // An entry before the last user message changes (a tool call gets its result): all rows again.
    Entry changed = entries[5];
    changed.kind = transcripts::Tool{.name = "Read"};
    entries.replace(5, changed);
    check(false);
    grow("eua");
    check(true);
}

}  // namespace
}  // namespace vexo::parley
