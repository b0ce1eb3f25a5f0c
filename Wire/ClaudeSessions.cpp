// Counting the live Claude Code sessions from their registration files.
#include "LoadReaders.h"

#include "Base/JsonError.h"
#include "Wire/JSON.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <system_error>

namespace vexo::wire::loadreaders {

namespace {

struct Registered {
    std::optional<std::int32_t> pid;
    std::optional<std::string> status;
};

// A JSON object whose `pid`, when present and not null, is a 32-bit integer and whose `status`
// is a string; other keys are not read.
std::optional<Registered> decodeRegistered(std::string_view text) {
    JSON value;
    try {
        value = JSON::decode(text);
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
    if (!value.asObject()) return std::nullopt;
    Registered registered;
    if (const JSON* pid = value["pid"]; pid && !pid->isNull()) {
        std::optional<std::int64_t> number = pid->asInt();
        if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
            *number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        registered.pid = static_cast<std::int32_t>(*number);
    }
    if (const JSON* status = value["status"]; status && !status->isNull()) {
        if (!status->asString()) return std::nullopt;
        registered.status = *status->asString();
    }
    return registered;
}

}  // namespace

std::filesystem::path sessionRegistryFolder(const char* configDir, const std::filesystem::path& home) {
    if (configDir && *configDir) return std::filesystem::path(configDir) / "sessions";
    if (home.empty()) return {};
    return home / ".claude" / "sessions";
}

// Signal 0 only asks whether the process exists. Ids of 0 and below name process groups, never one
// session, so they are not live.
bool processIsLive(std::int32_t pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

SessionCount countSessions(const std::filesystem::path& folder, const std::function<bool(std::int32_t)>& isLive) {
    SessionCount counted;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return counted;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const std::filesystem::path& path = entries->path();
        if (!path.filename().string().ends_with(".json")) continue;
        std::optional<std::string> text = readQuietly(path);
        if (!text) continue;
        std::optional<Registered> registered = decodeRegistered(*text);
        if (!registered || !registered->pid || !isLive(*registered->pid)) continue;
        ++counted.count;
        if (registered->status == "busy") ++counted.busy;
    }
    return counted;
}

}  // namespace vexo::wire::loadreaders
