#pragma once

// The command lines of the fake agents: options that take a value ("--name value", "--name=value"),
// flags, and plain words ("--" ends the options); each value kept as given. `parseOptions` reads
// any agent's table of options; `parseArguments` is Claude Code's, with at most one prompt.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::fakeagent {

class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An agent's options: each name (aliases included) with the key its value or flag is kept under.
struct OptionTable {
    std::map<std::string, std::string, std::less<>> values;
    std::map<std::string, std::string, std::less<>> flags;
};

struct ParsedOptions {
    std::vector<std::string> all;                              // argv[1...] as given
    std::map<std::string, std::vector<std::string>> values;  // by key, in the order given
    std::set<std::string> flags;
    std::vector<std::string> words;  // everything not an option, in order

    // The last value given for the key.
    std::optional<std::string> value(const std::string& key) const;
    bool flag(const std::string& key) const { return flags.contains(key); }
};

// Throws ArgumentError with the text to print for an unknown option or a missing value.
ParsedOptions parseOptions(std::span<char* const> arguments, const OptionTable& table);

struct Arguments {
    std::vector<std::string> all;  // argv[1...] as given
    std::optional<std::string> sessionId;
    std::optional<std::string> resume;
    std::optional<std::string> mcpConfig;
    std::optional<std::string> settings;
    std::optional<std::string> model;
    std::optional<std::string> permissionMode;
    std::optional<std::string> appendSystemPrompt;
    bool skipPermissions = false;
    bool verbose = false;
    std::optional<std::string> prompt;
};

// Claude Code's options and one prompt. Throws ArgumentError with the text to print.
Arguments parseArguments(std::span<char* const> arguments);

}  // namespace vexo::fakeagent
