#pragma once

// Claude Code's session registrations: one JSON file per running agent process in the "sessions"
// folder of its configuration home, naming the thread it runs and what it is doing. Only the
// registrations of live processes count: a pid above 0 whose process exists (or belongs to another
// user) and did not start after the registration was last written, so a reused pid does not count.
// Pure reads of the folder and the process table; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::transcripts {

struct SessionRegistration {
    std::int32_t pid = 0;
    std::string sessionId;
    std::optional<std::string> status;  // "busy", "shell", "waiting", "idle", ...
    std::optional<std::string> name;
    std::optional<std::string> entrypoint;
};

// The registrations of live processes, in the order of their file names (".json" files only). A
// file that is not a registration (no 32-bit "pid" or string "sessionId", or a "status", "name" or
// "entrypoint" that is neither a string nor null) is passed over. With `sessionId`, only that
// thread's registrations are given, and only their processes are looked up.
std::vector<SessionRegistration> liveSessionRegistrations(const std::filesystem::path& registry,
                                                          std::optional<std::string_view> sessionId = std::nullopt);

}  // namespace vexo::transcripts
