// Building the Copilot CLI command line of a launch.

#include "CopilotCommand.h"

namespace vexo::wingman {
namespace {

// The text for inside double quotes in a POSIX shell.
std::string doubleQuotedContent(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

CopilotPermissions permissions(const std::optional<std::string>& mode) {
    if (mode == "bypassPermissions") return {{"--yolo"}, true};
    if (mode == "acceptEdits") return {{"--allow-tool=write"}, false};
    if (mode == "plan") return {{"--plan"}, false};
    return {};
}

AgentProgram program(const AgentRequest& request, const std::string& binary,
                     const std::optional<std::filesystem::path>& instructions) {
    CopilotPermissions mode = permissions(request.permissionMode);
    std::vector<std::string> words{binary, "--session-id", request.thread.rawValue};
    words.insert(words.end(), mode.arguments.begin(), mode.arguments.end());
    // The configuration holds the key: the CLI reads it from the host's private file, never from
    // the command line.
    if (request.mcpConfig)
        words.insert(words.end(), {"--additional-mcp-config", "@" + request.mcpConfig->string(),
                                   "--allow-all-mcp-server-instructions"});
    if (request.model) words.insert(words.end(), {"--model", *request.model});
    words.insert(words.end(), request.arguments.begin(), request.arguments.end());
    if (request.prompt && !request.prompt->empty()) words.push_back("--interactive=" + *request.prompt);

    AgentProgram result;
    result.command = "export PATH=\"$PATH:$HOME/.local/bin:/opt/homebrew/bin:/usr/local/bin\"; ";
    if (instructions)
        result.command += "export COPILOT_CUSTOM_INSTRUCTIONS_DIRS=\"${COPILOT_CUSTOM_INSTRUCTIONS_DIRS:+"
                          "$COPILOT_CUSTOM_INSTRUCTIONS_DIRS,}" +
                          doubleQuotedContent(instructions->string()) + "\"; ";
    result.command += "exec";
    for (const std::string& word : words) result.command += " " + shellQuote(word);
    if (mode.allowAll) result.environment["COPILOT_ALLOW_ALL"] = "true";
    return result;
}

}  // namespace vexo::wingman
