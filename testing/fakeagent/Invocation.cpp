// Appending the record of one start of the fake agent.

#include "Invocation.h"

#include <cstdio>
#include <string_view>

#include "AppendFile.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"
#include "Base/Process.h"

namespace vexo::fakeagent {

namespace {

// Builds one JSON object that describes a start of the agent and appends it as a line to a log
// under the configuration home. recordInvocation gathers the fields in order; the helpers it calls
// push a key only when there is a value, so a missing key means an option that was not given or a
// file that could not be read. Environment variables pass a name filter before they are recorded,
// and appendInvocation does the writing. The functions outside the anonymous namespace take their
// file, answer or filter as a parameter, so another record can be put together from the same
// pieces.
bool recordedVariable(std::string_view name) {
    return name.starts_with("VEXO") || name == "CLAUDE_CONFIG_DIR" || name == "TERM" || name == "PATH";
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

void addInstructions(base::JsonObject& record, const std::filesystem::path& file) {
    try {
        std::string text = base::readTextFile(file);
        // Without a line break find gives npos and substr takes the whole text. "Be brief\r\nMore"
        // is recorded as "Be brief"; an empty file still gets the key, with an empty string.
        std::string first = text.substr(0, text.find('\n'));
        if (first.ends_with('\r')) first.pop_back();
        record.push_back({"instructions", std::move(first)});
    } catch (const base::FileError&) {
        // No instructions: the key is left out.
    }
}

bool answersVersion(int argc, char** argv, std::string_view answer) {
    // argc counts the program name, so 2 means exactly one argument; "--version" followed by
    // anything else is an ordinary start.
    if (argc != 2 || std::string_view(argv[1]) != "--version") return false;
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fputc('\n', stdout);
    return true;
}

base::Json recordedEnvironment(const std::function<bool(std::string_view name)>& recorded) {
    base::JsonObject environment;
    for (const auto& [name, value] : base::inheritedEnvironment()) {
        if (recorded(name)) environment.push_back({name, value});
    }
    return base::Json(std::move(environment));
}

void recordInvocation(const std::filesystem::path& home, const Arguments& arguments, const Invocation& invocation) {
    base::JsonArray all;
    for (const std::string& argument : arguments.all) all.emplace_back(argument);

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
    addInstructions(record, home / "CLAUDE.md");
    record.push_back({"environment", recordedEnvironment(recordedVariable)});
    appendInvocation(home / "fake-claude" / "invocations.jsonl", std::move(record));
}

void appendInvocation(const std::filesystem::path& file, base::JsonObject record) {
    std::filesystem::create_directories(file.parent_path());
    // The line end is part of the same append as the record, which keeps the file at one object
    // per line.
    appendToAgentFile(file, *base::writeJson(base::Json(std::move(record)), {.slash = base::JsonSlash::plain}) + "\n");
}

}  // namespace vexo::fakeagent
