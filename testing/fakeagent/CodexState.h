#pragma once

// fake-codex's thread index: the table "threads" of "state_5.sqlite" in the Codex home, in
// write-ahead-log mode, one row per thread with the columns the Codex provider reads. The
// connection stays open while the agent runs, as the CLI's does.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::fakeagent {

struct CodexThreadRow {
    std::string id;
    std::string rollout;
    std::string cwd;
};

class CodexState {
public:
    // Opens (making) the database; throws std::runtime_error when it cannot.
    explicit CodexState(const std::filesystem::path& home);
    ~CodexState();
    CodexState(const CodexState&) = delete;
    CodexState& operator=(const CodexState&) = delete;

    void insert(const CodexThreadRow& row, std::int64_t nowMilliseconds);
    std::optional<CodexThreadRow> find(const std::string& id);
    // A turn began with `prompt`: the thread was updated, and its first message is kept once.
    void touch(const std::string& id, const std::string& prompt, std::int64_t nowMilliseconds);
    // Whether a thread of that id was there to archive.
    bool archive(const std::string& id);

private:
    void run(const char* sql);
    sqlite3* db_ = nullptr;
};

}  // namespace vexo::fakeagent
