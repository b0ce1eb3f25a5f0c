#pragma once

// Reads the Codex CLI's thread index, "state_5.sqlite" in the Codex home, strictly read-only: the
// recent threads and the one-thread lookup. Every call opens, uses and closes a connection of its
// own, so calls may run at once on any threads. None (not an empty list) when the database is
// missing, cannot be opened or the statement cannot be prepared (a changed schema).

#include "Row.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::quillbridge::StateDatabase {

// The URI the database is opened with: its path percent-encoded, read as immutable (no locks)
// unless a write-ahead log lies beside it. None when there is no database file.
std::optional<std::string> uri(const std::filesystem::path& home);

// Threads neither archived nor from another source than "cli" or "vscode", updated at or after
// `since`, newest-updated first, at most `limit`.
std::optional<std::vector<Row>> threads(const std::filesystem::path& home, base::Date since, std::int64_t limit);

// The thread with this id, whatever its state.
std::optional<std::vector<Row>> thread(const std::filesystem::path& home, std::string_view id);

}  // namespace vexo::quillbridge::StateDatabase
