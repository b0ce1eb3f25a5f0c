#pragma once

// The command line of the fake agent: the options of the agent program that sessions use, each
// value kept as given, and at most one prompt.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::fakeagent {

class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

// Reads "--name value" and "--name=value"; "--" ends the options. Throws ArgumentError with the
// text to print.
Arguments parseArguments(std::span<char* const> arguments);

}  // namespace vexo::fakeagent
