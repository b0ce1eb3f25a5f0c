// Parsing the fake agent's command line.

#include "Arguments.h"

#include <string_view>

namespace vexo::fakeagent {

namespace {

std::optional<std::string>* valueOption(Arguments& out, std::string_view name) {
    if (name == "--session-id") return &out.sessionId;
    if (name == "--resume" || name == "-r") return &out.resume;
    if (name == "--mcp-config") return &out.mcpConfig;
    if (name == "--settings") return &out.settings;
    if (name == "--model") return &out.model;
    if (name == "--permission-mode") return &out.permissionMode;
    if (name == "--append-system-prompt") return &out.appendSystemPrompt;
    return nullptr;
}

bool* flagOption(Arguments& out, std::string_view name) {
    if (name == "--dangerously-skip-permissions") return &out.skipPermissions;
    if (name == "--verbose") return &out.verbose;
    return nullptr;
}

}  // namespace

Arguments parseArguments(std::span<char* const> arguments) {
    Arguments out;
    for (char* argument : arguments) out.all.emplace_back(argument);

    bool optionsEnded = false;
    for (std::size_t i = 0; i < out.all.size(); ++i) {
        const std::string& argument = out.all[i];
        if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-") {
            if (out.prompt) throw ArgumentError("error: too many arguments; a prompt is given once");
            out.prompt = argument;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::size_t equals = argument.find('=');
        std::string_view name = std::string_view(argument).substr(0, equals);
        if (std::optional<std::string>* value = valueOption(out, name)) {
            if (equals != std::string::npos) {
                *value = argument.substr(equals + 1);
            } else if (i + 1 < out.all.size()) {
                *value = out.all[++i];
            } else {
                throw ArgumentError("error: option '" + std::string(name) + "' argument missing");
            }
        } else if (bool* flag = flagOption(out, name); flag && equals == std::string::npos) {
            *flag = true;
        } else {
            throw ArgumentError("error: unknown option '" + argument + "'");
        }
    }
    return out;
}

}  // namespace vexo::fakeagent
