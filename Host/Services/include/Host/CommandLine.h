#pragma once

// The `vexo` program's command line and its verbs:
//
//     vexo [--plugins DIR] [--data DIR] [--port N] [--open] [FILE...]
//                                                             runs the host until SIGTERM, SIGINT or a
//                                                             quit, linked to the engine of its home
//                                                             and running agents in the terminal core
//                                                             beside the executable; it first opens
//                                                             the files with the plug-ins' document
//                                                             types, serves the workbench on
//                                                             127.0.0.1 (port N, else any free one),
//                                                             prints its address, and with --open
//                                                             opens it in the browser when a display
//                                                             is present
//     vexo [--plugins DIR] [--data DIR] paths                 prints the folders and files it uses:
//                                                             "data", "plugins" and "log", each with
//                                                             its path, one a line
//     vexo [--plugins DIR] [--data DIR] plugins               lists the plug-ins and their contributions
//     vexo [--plugins DIR] [--data DIR] call TOOL --session S [--args JSON]
//                                                             runs an MCP tool and prints its result
//     vexo [--data DIR] sign-in                               keeps the Forgely token read from
//                                                             standard input and checks it
//     vexo [--data DIR] keychain set SERVICE                  keeps the password read from standard
//                                                             input as the Keychain item of the
//                                                             service (a feed's host name)
//
// One process at a time writes a data folder: while the application runs on it, `call` goes
// through the running application (over its engine), `vexo --open` without files opens the running
// application's workbench in the browser, and the other verbs are refused; a one-shot command waits
// for another one-shot command on the folder to finish.
//
// Exit status: 0 on success; 1 when a tool fails (its error text on standard error); 2 for a
// command line that cannot be used or a tool that no plug-in offers; 3 when the application runs
// on the data folder and the command could not go through it.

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
    enum class Verb { run, plugins, call, signIn, paths, keychainSet };

    Verb verb = Verb::run;
    std::optional<std::filesystem::path> plugins;
    std::optional<std::filesystem::path> data;
    std::optional<std::uint16_t> port;  // the web front's
    bool open = false;                  // the workbench in the browser
    std::string tool;
    std::string session;
    std::string service;  // of `keychain set`
    std::map<std::string, JSONValue> arguments;  // the call's arguments object
    std::vector<std::filesystem::path> files;    // to open as documents when running
};

// Throws UsageError for an unknown option, a missing value, arguments that are not a JSON object,
// a call without a session, or a first word that is neither a verb nor an existing file (then
// every word must name one).
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

// Runs the verb in `programFolder`'s setting (Info.json, default plug-in folder) with this
// process's environment. `run` installs its signal handling itself and returns once a SIGTERM or
// SIGINT arrives, or once the application quits itself; meanwhile it is the application that
// UI/Services/Application.h ends and relaunches (`programFolder`/vexo with the folders given). On
// every way out it unloads the plug-ins and shuts the shared thread pool down (work not yet started
// is cancelled, its threads are joined): call it once per process, as the program's last work.
int runCommandLine(const CommandLine& command, const std::filesystem::path& programFolder,
                   const base::Environment& environment, std::ostream& out, std::ostream& err,
                   std::istream& in);

}  // namespace vexo::host
