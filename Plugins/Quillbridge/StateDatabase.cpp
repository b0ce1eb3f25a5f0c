// The read-only reader of the Codex CLI's state database.

#include "StateDatabase.h"

#include "Base/PercentEncoding.h"
#include "Base/TextShaping.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <system_error>

namespace vexo::quillbridge::StateDatabase {
namespace {

// Reads thread rows from the Codex CLI's SQLite file. threads() and thread() differ only in their
// SQL and bound values; both pass these to queryStateDatabase(), which opens a connection by way
// of uri(), prepares, binds, and turns each result into a Row. Both statements must select the
// same eight columns in the same order, because the rows are read by column number. The connection
// and the statement are owned by handles, so each return path releases them.
constexpr std::string_view databaseName = "state_5.sqlite";
constexpr std::size_t firstPromptLength = 400;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool databaseFileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

DatabaseHandle openStateDatabase(const std::filesystem::path& home) {
    std::optional<std::string> text = uri(home);
    if (!text) return nullptr;
    sqlite3* raw = nullptr;
    int status = sqlite3_open_v2(text->c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Owned before the status is checked, because SQLite usually hands out a connection even when
    // opening fails, and that one must be closed too.
    DatabaseHandle db(raw);
    if (status != SQLITE_OK) return nullptr;
    // Waits up to 500 ms for a lock held by another process, such as the running CLI, before a
    // step gives up.
    sqlite3_busy_timeout(db.get(), 500);
    return db;
}

// The view points into SQLite's memory and holds only until the next step, so callers copy what
// they keep. NULL reads as empty text.
std::string_view columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// NULL and empty text both become none, so a thread with an empty name counts as unnamed.
std::optional<std::string> optionalColumnText(sqlite3_stmt* statement, int column) {
    std::string_view text = columnText(statement, column);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

base::Date dateFromMilliseconds(std::int64_t milliseconds) {
    return base::Date(std::chrono::duration_cast<base::Date::duration>(std::chrono::milliseconds(milliseconds)));
}

std::optional<std::vector<Row>> queryStateDatabase(const std::filesystem::path& home, const char* sql,
                                                   const std::function<void(sqlite3_stmt*)>& bind) {
    DatabaseHandle db = openStateDatabase(home);
    if (!db) return std::nullopt;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;
    // Declared after db and so destroyed before it: sqlite3_close() refuses a connection that
    // still has an unfinalized statement.
    StatementHandle statement(raw);
    bind(statement.get());

    std::vector<Row> rows;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        sqlite3_stmt* s = statement.get();
        std::string_view id = columnText(s, 0);
        std::string_view rollout = columnText(s, 1);
        // Rows without an id or whose rollout file is gone are left out here, which upholds what
        // Row promises. The SQL limit counts them all the same, so fewer rows than the limit may
        // come back.
        if (id.empty() || rollout.empty() || !databaseFileExists(std::filesystem::path(rollout))) continue;
        Row row{.id = std::string(id),
                .rollout = std::string(rollout),
                .created = dateFromMilliseconds(sqlite3_column_int64(s, 2)),
                .updated = dateFromMilliseconds(sqlite3_column_int64(s, 3)),
                .source = std::string(columnText(s, 4)),
                .cwd = std::string(columnText(s, 5)),
                .name = optionalColumnText(s, 6),
                .firstPrompt = optionalColumnText(s, 7)};
        if (row.firstPrompt) row.firstPrompt = std::string(base::text::prefix(*row.firstPrompt, firstPromptLength));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::optional<std::string> uri(const std::filesystem::path& home) {
    std::filesystem::path database = home / databaseName;
    if (!databaseFileExists(database)) return std::nullopt;
    // Encoded because a "?" or "#" in the path would otherwise end the file name within the URI.
    std::string text = "file:" + base::percentEncodePath(database.string());
    // An immutable database is read without its write-ahead log, so this is used only when there
    // is none; otherwise changes still in the log would be missed.
    if (!databaseFileExists(database.string() + "-wal")) text += "?immutable=1";
    return text;
}

std::optional<std::vector<Row>> threads(const std::filesystem::path& home, base::Date since, std::int64_t limit) {
    const char* sql =
        "select id, rollout_path, created_at_ms, updated_at_ms, source, cwd, name, first_user_message from threads "
        "where archived = 0 and source in ('cli', 'vscode') and updated_at_ms >= ? "
        "order by updated_at_ms desc limit ?";
    // The column holds milliseconds since the epoch, so 1,700,000,000 s is bound as
    // 1,700,000,000,000.
    auto sinceMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
    return queryStateDatabase(home, sql, [&](sqlite3_stmt* statement) {
        // Parameters are numbered from 1, while result columns are numbered from 0.
        sqlite3_bind_int64(statement, 1, sinceMilliseconds);
        sqlite3_bind_int64(statement, 2, limit);
    });
}

std::optional<std::vector<Row>> thread(const std::filesystem::path& home, std::string_view id) {
    const char* sql =
        "select id, rollout_path, created_at_ms, updated_at_ms, source, cwd, name, first_user_message from threads "
        "where id = ?";
    return queryStateDatabase(home, sql, [&](sqlite3_stmt* statement) {
        // The length is passed because a string_view need not end in a NUL; SQLITE_TRANSIENT makes
        // SQLite take its own copy.
        sqlite3_bind_text(statement, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    });
}

}  // namespace vexo::quillbridge::StateDatabase
