// Parsing the fake agents' command lines.

#include "Arguments.h"

#include <string_view>

namespace vexo::fakeagent {

// Sorts a command line into option values, flags and words by a table, then copies them into named
// fields. The table maps aliases to one key, so their values collect in one list in the order
// given, and a lookup takes the last: "-r a --resume b" resumes b. Errors are thrown at the first
// argument that does not fit, so no partial result is returned.
std::optional<std::string> ParsedOptions::value(const std::string& key) const {
    auto found = values.find(key);
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

ParsedOptions parseOptions(std::span<char* const> arguments, const OptionTable& table) {
    ParsedOptions out;
    // All arguments are copied before the scan, so the references taken into out.all below stay
    // valid.
    for (char* argument : arguments) out.all.emplace_back(argument);

    bool optionsEnded = false;
    for (std::size_t i = 0; i < out.all.size(); ++i) {
        const std::string& argument = out.all[i];
        // An empty argument and a lone "-" count as words, as does everything after "--", even if
        // it starts with a dash.
        if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-") {
            out.words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" divides: "--model=a=b" gives the name "--model" and the value "a=b".
        // Without one, equals is npos and substr takes the whole argument as the name.
        std::size_t equals = argument.find('=');
        std::string_view name = std::string_view(argument).substr(0, equals);
        if (auto value = table.values.find(name); value != table.values.end()) {
            if (equals != std::string::npos) {
                out.values[value->second].push_back(argument.substr(equals + 1));
            } else if (i + 1 < out.all.size()) {
                // The next argument is taken whatever it looks like, so "--model --verbose" sets
                // the model to "--verbose". Advancing i keeps it from being read again as an
                // option.
                out.values[value->second].push_back(out.all[++i]);
            } else {
                // Reached only when the option is the last argument and has no "=".
                throw ArgumentError("error: option '" + std::string(name) + "' argument missing");
            }
        } else if (auto flag = table.flags.find(name); flag != table.flags.end() && equals == std::string::npos) {
            out.flags.insert(flag->second);
        } else {
            // A flag given a value, such as "--verbose=1", also ends up here, because flags match
            // only without "=".
            throw ArgumentError("error: unknown option '" + argument + "'");
        }
    }
    return out;
}

Arguments parseArguments(std::span<char* const> arguments) {
    // Built once, on the first call. The keys on the right must match those looked up below.
    static const OptionTable claude{
        .values = {{"--session-id", "session-id"},
                   {"--resume", "resume"},
                   {"-r", "resume"},
                   {"--mcp-config", "mcp-config"},
                   {"--settings", "settings"},
                   {"--model", "model"},
                   {"--permission-mode", "permission-mode"},
                   {"--append-system-prompt", "append-system-prompt"}},
        .flags = {{"--dangerously-skip-permissions", "skip-permissions"}, {"--verbose", "verbose"}},
    };
    ParsedOptions parsed = parseOptions(arguments, claude);
    // A prompt with spaces must arrive as one quoted argument; two words are refused and not
    // joined.
    if (parsed.words.size() > 1) throw ArgumentError("error: too many arguments; a prompt is given once");

    Arguments out;
    out.all = std::move(parsed.all);
    out.sessionId = parsed.value("session-id");
    out.resume = parsed.value("resume");
    out.mcpConfig = parsed.value("mcp-config");
    out.settings = parsed.value("settings");
    out.model = parsed.value("model");
    out.permissionMode = parsed.value("permission-mode");
    out.appendSystemPrompt = parsed.value("append-system-prompt");
    out.skipPermissions = parsed.flag("skip-permissions");
    out.verbose = parsed.flag("verbose");
    if (!parsed.words.empty()) out.prompt = parsed.words.front();
    return out;
}

}  // namespace vexo::fakeagent
