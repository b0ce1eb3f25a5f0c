// Appending the record of one start of the fake agent.

#include "Invocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"
#include "Base/Process.h"

namespace vexo::fakeagent {

namespace {

bool recordedVariable(std::string_view name) {
    return name.starts_with("VEXO") || name == "CLAUDE_CONFIG_DIR" || name == "TERM";
}

void addOptional(base::JsonObject& record, std::string_view key, const std::optional<std::string>& value) {
    if (value) record.push_back({std::string(key), *value});
}

void addFileText(base::JsonObject& record, std::string_view key, const std::optional<std::string>& path) {
    if (!path) return;
    try {
        record.push_back({std::string(key), base::readTextFile(*path)});
    } catch (const base::FileError&) {
        // An unreadable file is recorded by its path only.
    }
}

}  // namespace

void recordInvocation(const std::filesystem::path& home, const Arguments& arguments, const Invocation& invocation) {
    base::JsonArray all;
    for (const std::string& argument : arguments.all) all.emplace_back(argument);
    base::JsonObject environment;
    for (const auto& [name, value] : base::inheritedEnvironment()) {
        if (recordedVariable(name)) environment.push_back({name, value});
    }

    base::JsonObject record{{"pid", static_cast<std::int64_t>(invocation.pid)},
                            {"sessionId", invocation.sessionId},
                            {"resumed", invocation.resumed},
                            {"cwd", invocation.cwd},
                            {"arguments", base::Json(std::move(all))}};
    addOptional(record, "mcpConfig", arguments.mcpConfig);
    addFileText(record, "mcpConfigText", arguments.mcpConfig);
    addOptional(record, "settings", arguments.settings);
    addFileText(record, "settingsText", arguments.settings);
    addOptional(record, "model", arguments.model);
    addOptional(record, "permissionMode", arguments.permissionMode);
    addOptional(record, "appendSystemPrompt", arguments.appendSystemPrompt);
    addOptional(record, "prompt", arguments.prompt);
    record.push_back({"environment", base::Json(std::move(environment))});

    std::filesystem::path folder = home / "fake-claude";
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "invocations.jsonl";
    std::string line = *base::writeJson(base::Json(std::move(record)), {.slash = base::JsonSlash::plain}) + "\n";
    int fd;
    do fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw base::FileError("append to", file, errno);
    ssize_t put;
    do put = ::write(fd, line.data(), line.size());
    while (put < 0 && errno == EINTR);
    int error = put < 0 ? errno : 0;
    ::close(fd);
    if (error) throw base::FileError("append to", file, error);
}

}  // namespace vexo::fakeagent
