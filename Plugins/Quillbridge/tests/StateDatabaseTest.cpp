// Tests of reading the Codex CLI's state database: decoding rows, the two statements' filters,
// and following a write-ahead log that a running Codex has not yet folded in.

#include "StateDatabase.h"

#include "TestSupport/ScratchFolder.h"
#include "tests/CodexHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vexo::quillbridge {
namespace {

using namespace std::chrono_literals;

// Checks the reader on databases written by the fixture: how a row is decoded, which rows each of
// the two queries lets through, and how the database is opened. The listing takes an earliest
// update time and a limit and returns the newest first; the lookup takes an id. The URI used for
// opening depends on whether a write-ahead log lies beside the database. A database that cannot be
// read gives no result, which is different from an empty list of rows. Tests write times as plain
// milliseconds, turned into dates here.
base::Date at(std::int64_t milliseconds) { return base::Date(std::chrono::milliseconds(milliseconds)); }

// No result and an empty list look the same here, so tests that must tell them apart compare with
// nullopt directly.
std::vector<std::string> idsOf(const std::optional<std::vector<Row>>& rows) {
    std::vector<std::string> ids;
    if (rows) for (const Row& row : *rows) ids.push_back(row.id);
    return ids;
}

TEST(StateDatabase, DecodesRows) {
    testing::ScratchFolder folder;
    CodexStateFixture db(folder.path());
    db.insert({.id = "t1", .name = nullptr, .firstMessage = ""});
    // Updated at ...999 against the default ...456, so this row is listed first.
    db.insert({.id = "t2", .updated = 1'765'000'000'999, .name = "Named", .firstMessage = std::string(1000, 'q')});

    auto rows = StateDatabase::threads(folder.path(), at(0), 10);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    const Row& named = rows->at(0);
    EXPECT_EQ(named.id, "t2");
    EXPECT_EQ(named.name, "Named");
    // Of the 1000 characters stored, the first 400 are kept.
    EXPECT_EQ(named.firstPrompt, std::string(400, 'q'));
    EXPECT_EQ(named.cwd, "/work/app");
    EXPECT_EQ(named.source, "cli");
    EXPECT_EQ(named.rollout, (folder / "sessions/rollout-t2.jsonl").string());
    const Row& plain = rows->at(1);
    EXPECT_EQ(plain.created, at(1'765'000'000'123));
    EXPECT_EQ(plain.updated, at(1'765'000'000'456));
    EXPECT_EQ(plain.name, std::nullopt);
    // The message was stored as empty text, not null, and still reads as no prompt.
    EXPECT_EQ(plain.firstPrompt, std::nullopt);
}

TEST(StateDatabase, RecentThreadsLeaveOutArchivedOtherSourcesOldAndLostRollouts) {
    testing::ScratchFolder folder;
    CodexStateFixture db(folder.path());
    db.insert({.id = "cli", .updated = 3000});
    db.insert({.id = "vscode", .updated = 2000, .source = "vscode"});
    db.insert({.id = "exec", .updated = 2500, .source = "exec"});
    db.insert({.id = "archived", .updated = 2600, .archived = 1});
    db.insert({.id = "old", .updated = 999});
    // Its time is well within range, so only the missing rollout file keeps it out.
    db.insert({.id = "lost", .updated = 2700, .rolloutExists = false});

    EXPECT_EQ(idsOf(StateDatabase::threads(folder.path(), at(1000), 10)), (std::vector<std::string>{"cli", "vscode"}));
    // The limit keeps the newest row: 3000 comes before 2000.
    EXPECT_EQ(idsOf(StateDatabase::threads(folder.path(), at(1000), 1)), (std::vector<std::string>{"cli"}));
    // Looking up by id ignores source, archiving and age, so a thread that the listing leaves out
    // can still be found.
    for (std::string id : {"exec", "archived", "old"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(idsOf(StateDatabase::thread(folder.path(), id)), (std::vector<std::string>{id}));
    }
    // The lookup still demands a rollout file.
    EXPECT_EQ(idsOf(StateDatabase::thread(folder.path(), "lost")), std::vector<std::string>{});
    // The id is matched as plain text. Pasted into the statement, it would make the condition true
    // for every row.
    EXPECT_EQ(idsOf(StateDatabase::thread(folder.path(), "x' or '1'='1")), std::vector<std::string>{});
}

TEST(StateDatabase, FollowsTheWriteAheadLogOfARunningWriter) {
    testing::ScratchFolder folder;
    // These characters have a meaning in a URI: unescaped, "?" would start the query and "#" the
    // fragment, cutting the path short.
    std::filesystem::path home = folder.folder("code x?#%");
    // Automatic checkpoints are off and the writer stays open, so the new row stays in the log.
    CodexStateFixture db(home, /*wal=*/true);
    db.insert({.id = "fresh"});
    ASSERT_TRUE(std::filesystem::exists(home / "state_5.sqlite-wal"));

    // There is no immutable flag here, because SQLite would then ignore the log and miss the row.
    EXPECT_EQ(StateDatabase::uri(home), "file:" + folder.path().string() + "/code%20x%3F%23%25/state_5.sqlite");
    EXPECT_EQ(idsOf(StateDatabase::threads(home, at(0), 10)), (std::vector<std::string>{"fresh"}));
}

TEST(StateDatabase, WithoutALogReadsImmutable) {
    testing::ScratchFolder folder;
    {
        // The inner block closes the writer before reading. This database does not use a
        // write-ahead log, so the file alone is complete and can be opened as immutable.
        CodexStateFixture db(folder.path());
        db.insert({.id = "settled"});
    }
    EXPECT_EQ(StateDatabase::uri(folder.path()), "file:" + folder.path().string() + "/state_5.sqlite?immutable=1");
    EXPECT_EQ(idsOf(StateDatabase::threads(folder.path(), at(0), 10)), (std::vector<std::string>{"settled"}));
}

TEST(StateDatabase, MissingDatabaseOrChangedSchemaGivesNoResult) {
    testing::ScratchFolder folder;
    EXPECT_EQ(StateDatabase::uri(folder.path()), std::nullopt);
    EXPECT_EQ(StateDatabase::threads(folder.path(), at(0), 10), std::nullopt);
    {
        CodexStateFixture db(folder.path());
        // The file is still a valid database, but a statement that names cwd can no longer be
        // prepared, so both queries give no result instead of an empty list.
        db.run("alter table threads rename column cwd to folder");
    }
    EXPECT_EQ(StateDatabase::threads(folder.path(), at(0), 10), std::nullopt);
    EXPECT_EQ(StateDatabase::thread(folder.path(), "x"), std::nullopt);
}

}  // namespace
}  // namespace vexo::quillbridge
