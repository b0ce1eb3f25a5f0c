#pragma once

// A Codex home made by a test: the state database laid out as the Codex CLI lays it out, kept
// open as its writer, and rollout files beside it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vexo::quillbridge {

// A state database made the way the Codex CLI lays it out, kept open as its writer.
class CodexStateFixture {
public:
    explicit CodexStateFixture(const std::filesystem::path& home, bool wal = false) : home_(home) {
        std::filesystem::create_directories(home);
        EXPECT_EQ(sqlite3_open((home / "state_5.sqlite").c_str(), &db_), SQLITE_OK);
        if (wal) run("pragma journal_mode=wal; pragma wal_autocheckpoint=0;");
        run("create table threads (id text primary key, rollout_path text, created_at_ms integer, "
            "updated_at_ms integer, source text, cwd text, name text, first_user_message text, "
            "archived integer not null default 0)");
    }
    ~CodexStateFixture() { sqlite3_close(db_); }

    struct ThreadRow {
        std::string id;
        std::int64_t created = 1'765'000'000'123;
        std::int64_t updated = 1'765'000'000'456;
        std::string source = "cli";
        std::string cwd = "/work/app";
        const char* name = nullptr;
        std::string firstMessage;
        int archived = 0;
        bool rolloutExists = true;
        std::string rolloutText = "{}\n";
    };

    // Writes the row and its rollout file; returns the rollout path.
    std::filesystem::path insert(const ThreadRow& row) {
        std::filesystem::path rollout = home_ / "sessions" / ("rollout-" + row.id + ".jsonl");
        if (row.rolloutExists) {
            std::filesystem::create_directories(rollout.parent_path());
            std::ofstream(rollout) << row.rolloutText;
        }
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, "insert into threads values (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(s, 1, row.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, rollout.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, row.created);
        sqlite3_bind_int64(s, 4, row.updated);
        sqlite3_bind_text(s, 5, row.source.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, row.cwd.c_str(), -1, SQLITE_TRANSIENT);
        if (row.name) sqlite3_bind_text(s, 7, row.name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 8, row.firstMessage.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 9, row.archived);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        return rollout;
    }

    void run(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

private:
    std::filesystem::path home_;
    sqlite3* db_ = nullptr;
};

}  // namespace vexo::quillbridge
