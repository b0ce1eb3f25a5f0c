#pragma once

// The `vexo` program's command line and its verbs:
//
//     vexo [--plugins DIR] [--data DIR] [--port N] [--open]   runs the host until SIGTERM or SIGINT,
//                                                             linked to the engine of its home and
//                                                             running agents in the terminal core
//                                                             beside the executable; it serves the
//                                                             workbench on 127.0.0.1 (port N, else
//                                                             any free one), prints its address, and
//                                                             with --open opens it in the browser
//                                                             when a display is present
//     vexo [--plugins DIR] [--data DIR] paths                 prints the folders and files it uses:
//                                                             "data", "plugins" and "log", each with
//                                                             its path, one a line
//     vexo [--plugins DIR] [--data DIR] plugins               lists the plug-ins and their contributions
//     vexo [--plugins DIR] [--data DIR] call TOOL --session S [--args JSON]
//                                                             runs an MCP tool and prints its result
//     vexo [--data DIR] sign-in                               keeps the Forgely token read from
//                                                             standard input and checks it
//
// Exit status: 0 on success; 1 when a tool fails (its error text on standard error); 2 for a
// command line that cannot be used or a tool that no plug-in offers.

#include "Base/Process.h"
#include "Kit/JSONValue.h"

#include <filesystem>
#include <iosfwd>
#include <istream>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::host {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    enum class Verb { run, plugins, call, signIn, paths };

    Verb verb = Verb::run;
    std::optional<std::filesystem::path> plugins;
    std::optional<std::filesystem::path> data;
    std::optional<std::uint16_t> port;  // the web front's
    bool open = false;                  // the workbench in the browser
    std::string tool;
    std::string session;
    std::map<std::string, JSONValue> arguments;  // the call's arguments object
};

// Throws UsageError for an unknown option or verb, a missing value, arguments that are not a JSON
// object, or a call without a session.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

// Runs the verb in `programFolder`'s setting (Info.json, default plug-in folder) with this
// process's environment. `run` installs its signal handling itself and returns once a SIGTERM or
// SIGINT arrives.
int runCommandLine(const CommandLine& command, const std::filesystem::path& programFolder,
                   const base::Environment& environment, std::ostream& out, std::ostream& err,
                   std::istream& in);

}  // namespace vexo::host
