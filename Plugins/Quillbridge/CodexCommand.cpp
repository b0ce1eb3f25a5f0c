// Building the Codex command line of a launch.

#include "CodexCommand.h"

#include "Base/FileIO.h"
#include "Base/JsonWriter.h"
#include "Base/Regex.h"

#include <exception>

namespace vexo::quillbridge {
namespace {

// Turns an agent request into one shell command and the environment it runs with. program()
// collects the options in a single list, with help from permissionArguments() and instructions(),
// and uses that list for both branches of the command: resuming a thread and starting a new one.
// Each word is quoted for the shell only when the text is put together, so the lists hold plain,
// unquoted words. Apart from reading the Codex configuration, nothing is touched here; the link
// file is read by the shell at launch.
std::string quotedList(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) joined += ' ';
        joined += shellQuote(word);
    }
    return joined;
}

bool configSetsDeveloperInstructions(const std::filesystem::path& home) {
    std::string config;
    try {
        config = base::readTextFile(home / "config.toml");
    } catch (const std::exception&) {
        return false;  // no readable configuration: the instructions go on the command line
    }
    // The caret matches at each line's start, so the setting is found anywhere in the file, while
    // a line that starts with # does not count.
    static const base::Regex assignment(R"(^\s*developer_instructions\s*=)", {.anchorsMatchLines = true});
    try {
        return assignment.search(config);
    } catch (const base::RegexError&) {
        return false;
    }
}

}  // namespace

std::vector<std::string> permissionArguments(const std::optional<std::string>& mode) {
    if (mode == "bypassPermissions") return {"--dangerously-bypass-approvals-and-sandbox"};
    if (mode == "acceptEdits") return {"--sandbox", "workspace-write", "--ask-for-approval", "on-request"};
    if (mode == "plan") return {"--sandbox", "read-only", "--ask-for-approval", "on-request"};
    return {};
}

std::vector<std::string> instructions(const std::optional<std::string>& text, const std::filesystem::path& home) {
    if (!text || text->empty() || configSetsDeveloperInstructions(home)) return {};
    std::string setting = "developer_instructions=";
    // Written as a quoted JSON string, so quotes and line breaks in the text stay inside the one
    // value.
    base::appendJsonString(setting, *text, base::JsonSlash::plain);
    return {"-c", setting};
}

AgentProgram program(const AgentRequest& request, const std::string& binary, const std::filesystem::path& link,
                     const std::filesystem::path& home) {
    std::vector<std::string> arguments{"--no-daemon"};
    for (std::string& argument : permissionArguments(request.permissionMode)) arguments.push_back(std::move(argument));
    if (request.mcp) {
        arguments.insert(arguments.end(), {"-c", "mcp_servers.vexo.url=\"" + request.mcp->string() + "\""});
        // The key stays off the command line: Codex reads it from the variable the setting names.
        if (request.mcpKey)
            arguments.insert(arguments.end(), {"-c", "mcp_servers.vexo.bearer_token_env_var=\"" +
                                                         std::string(mcpKeyVariable) + "\""});
    }
    if (request.model) arguments.insert(arguments.end(), {"-m", *request.model});
    for (std::string& argument : instructions(request.instructions, home)) arguments.push_back(std::move(argument));
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    // The two dashes end the options, so a prompt such as "-m" is taken as text. They must
    // therefore stay last, after the caller's own arguments.
    if (request.prompt && !request.prompt->empty()) arguments.insert(arguments.end(), {"--", *request.prompt});

    std::vector<std::string> fresh{binary};
    fresh.insert(fresh.end(), arguments.begin(), arguments.end());

    AgentProgram result;
    if (request.mcp && request.mcpKey) result.environment[std::string(mcpKeyVariable)] = *request.mcpKey;
    // A missing or empty link file leaves t empty, which selects the new session. The extra
    // folders go after the existing PATH, so programs already found there still win. The thread's
    // name comes before the shared arguments, because after the two dashes it would count as
    // prompt text.
    result.command = "export PATH=\"$PATH:$HOME/.local/bin:/opt/homebrew/bin:/usr/local/bin\"; t=$(head -n1 " +
                     shellQuote(link.string()) + " 2>/dev/null); if [ -n \"$t\" ]; then exec " +
                     quotedList({binary, "resume"}) + " \"$t\" " + quotedList(arguments) + "; else exec " +
                     quotedList(fresh) + "; fi";
    return result;
}

}  // namespace vexo::quillbridge
