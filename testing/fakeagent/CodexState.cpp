// Writing fake-codex's thread index.

#include "CodexState.h"

#include <stdexcept>

namespace vexo::fakeagent {
namespace {

// One statement with text and integer parameters, bound in order.
class Statement {
public:
    // When preparing fails, SQLite leaves statement_ null, so nothing needs finalizing although
    // the destructor does not run after a throw.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("state database: ") + sqlite3_errmsg(db));
    }
    // Must run before the connection closes; the methods below ensure this by keeping each
    // Statement local.
    ~Statement() { sqlite3_finalize(statement_); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& text(const std::string& value) {
        // SQLite numbers parameters from 1, so the counter is raised before use, and calls must
        // follow the order of the question marks. SQLITE_TRANSIENT makes SQLite copy the text, so
        // value need not outlive the call.
        sqlite3_bind_text(statement_, ++bound_, value.c_str(), -1, SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(std::int64_t value) {
        sqlite3_bind_int64(statement_, ++bound_, value);
        return *this;
    }
    // The step's result code.
    int step() { return sqlite3_step(statement_); }
    // Valid only after step() returned SQLITE_ROW. Columns count from 0, unlike parameters. The
    // text is copied because SQLite's pointer ends with the next step or finalize, and SQL null
    // reads as "".
    std::string column(int index) {
        const unsigned char* value = sqlite3_column_text(statement_, index);
        return value ? reinterpret_cast<const char*>(value) : "";
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

}  // namespace

CodexState::CodexState(const std::filesystem::path& home) {
    // SQLite creates a missing file but not its folder.
    std::filesystem::create_directories(home);
    if (sqlite3_open((home / "state_5.sqlite").c_str(), &db_) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before closing. A failed open can
        // still leave a handle, and the destructor will not run after a throw, so it is closed
        // here.
        std::string message = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        throw std::runtime_error("state database: " + message);
    }
    // Set before the first statement, so that one too waits up to 5 seconds for another
    // connection's lock instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    run("pragma journal_mode=wal");
    // An existing table keeps its rows, so threads from an earlier run can still be found.
    run("create table if not exists threads (id text primary key, rollout_path text not null, "
        "created_at_ms integer not null, updated_at_ms integer not null, source text not null, cwd text not null, "
        "name text, first_user_message text not null default '', archived integer not null default 0)");
}

CodexState::~CodexState() { sqlite3_close(db_); }

void CodexState::run(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because the text SQLite allocated is freed on the next line.
        std::string message = error ? error : "failed";
        sqlite3_free(error);
        throw std::runtime_error("state database: " + message);
    }
}

void CodexState::insert(const CodexThreadRow& row, std::int64_t nowMilliseconds) {
    Statement insert(db_,
                     "insert into threads (id, rollout_path, created_at_ms, updated_at_ms, source, cwd) "
                     "values (?, ?, ?, ?, 'cli', ?)");
    // Both times start out equal, and the columns not named take their defaults. An id already in
    // the table breaks the primary key, so step() does not return SQLITE_DONE and this throws.
    if (insert.text(row.id).text(row.rollout).integer(nowMilliseconds).integer(nowMilliseconds).text(row.cwd).step() !=
        SQLITE_DONE)
        throw std::runtime_error(std::string("state database: ") + sqlite3_errmsg(db_));
}

std::optional<CodexThreadRow> CodexState::find(const std::string& id) {
    Statement select(db_, "select id, rollout_path, cwd from threads where id = ?");
    // One step is enough: id is the primary key, so there is at most one row.
    if (select.text(id).step() != SQLITE_ROW) return std::nullopt;
    return CodexThreadRow{select.column(0), select.column(1), select.column(2)};
}

void CodexState::touch(const std::string& id, const std::string& prompt, std::int64_t nowMilliseconds) {
    // The first message is filled only while it is empty: after prompts "a" and "b" it is still
    // "a", while the time moves on with both. The bindings follow the SQL: time, prompt, id.
    Statement update(db_,
                     "update threads set updated_at_ms = ?, first_user_message = case when first_user_message = '' "
                     "then ? else first_user_message end where id = ?");
    update.integer(nowMilliseconds).text(prompt).text(id).step();
}

bool CodexState::archive(const std::string& id) {
    Statement update(db_, "update threads set archived = 1 where id = ?");
    // An update that matches no row also ends in SQLITE_DONE, so the change count decides. A
    // thread already archived still matches and answers true.
    return update.text(id).step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

}  // namespace vexo::fakeagent
