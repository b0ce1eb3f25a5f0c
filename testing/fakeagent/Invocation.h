#pragma once

// A record of how a fake agent was started, for tests to check what a session launched with:
// one JSON line per start, appended to "fake-claude/invocations.jsonl" in the configuration home.
// Keys: "pid", "sessionId", "resumed", "cwd", "arguments" (argv[1...]), "mcpConfig", "settings",
// "model", "permissionMode", "appendSystemPrompt", "prompt" (each when given), "mcpConfigText" and
// "settingsText" (the files' contents, when they can be read), "instructions" (the first line of
// the global instructions the agent loads, when there are any), and "environment": the variables
// whose names begin with "VEXO", and CLAUDE_CONFIG_DIR, TERM and PATH (never anything else, so no
// credential of the environment lands in the file).

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Arguments.h"
#include "Base/Json.h"

namespace vexo::fakeagent {

struct Invocation {
    pid_t pid;
    std::string sessionId;
    bool resumed;
    std::string cwd;
};

void recordInvocation(const std::filesystem::path& home, const Arguments& arguments, const Invocation& invocation);

// The shared part of every fake agent's record: appends one compact JSON line to `file` (making
// its folder). Throws base::FileError.
void appendInvocation(const std::filesystem::path& file, base::JsonObject record);

// Adds "instructions": the first line of the agent's global instructions file (without its line
// end), as the agent would load it at the start; nothing when the file cannot be read.
void addInstructions(base::JsonObject& record, const std::filesystem::path& file);

// Answers "--version" as the agent does, `answer` and a line end on standard output, when that is
// the one argument; then the caller exits with 0.
bool answersVersion(int argc, char** argv, std::string_view answer);

// The inherited variables whose names `recorded` accepts, as a JSON object.
base::Json recordedEnvironment(const std::function<bool(std::string_view name)>& recorded);

}  // namespace vexo::fakeagent
