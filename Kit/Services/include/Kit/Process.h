#pragma once

// Running command-line programs for plug-ins. PluginScope::run takes a `ProcessRequest`, runs the
// program off the main thread with both output streams read in full, an optional time-out and
// optional input, and gives a `ProcessResult`; disposing the scope or cancelling the calling task
// stops it, and the result still comes back (run never throws). A program is an executable with arguments (never a shell) or a command line for the
// user's login shell ($SHELL, else /bin/bash, else /bin/sh, with "-l -c"). Stopping a program ends
// its whole process group: SIGTERM, then SIGKILL after a grace period.
//
// `startProcess` launches a program whose streams the caller drives itself and gives a
// `ProcessExit` to wait on.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include "Base/Process.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo {

struct ProcessRequest {
    // Run this executable with these arguments; no shell is involved.
    struct Executable {
        URL file;
        std::vector<std::string> arguments;
    };
    // Run this command line in the user's login shell, which sets PATH itself.
    struct Shell {
        std::string command;
    };
    using Program = std::variant<Executable, Shell>;

    Program program;
    std::optional<URL> directory;                    // working folder; nothing: the application's own
    std::map<std::string, std::string> environment;  // added to the inherited one, replacing names
    std::optional<Data> input;                       // written to standard input, then closed; nothing: the null device
    std::optional<double> timeout;                   // seconds; nothing: no limit
    // A session of its own (no controlling terminal) instead of only a process group of its own.
    base::ProcessGroup group = base::ProcessGroup::newGroup;

    static Program executable(URL file, std::vector<std::string> arguments) {
        return Executable{std::move(file), std::move(arguments)};
    }
    static Program shell(std::string command) { return Shell{std::move(command)}; }
    // "/usr/bin/env" with the name and the arguments (so the name is looked up on the inherited
    // PATH), in the folder, with nothing else.
    VEXO_EXPORT static ProcessRequest command(const std::string& name, const std::vector<std::string>& arguments,
                                              std::optional<URL> in = std::nullopt);
};

struct ProcessResult {
    std::optional<std::int32_t> status;  // the exit status when the program exited by itself
    std::string output;                  // standard output as UTF-8, each invalid sequence as U+FFFD
    std::string error;                   // standard error, likewise
    bool timedOut = false;
    std::optional<std::string> launchError;  // why it did not start; "Cancelled" when stopped before

    // Exited with 0 and not stopped by the time-out.
    bool succeeded() const { return status == 0 && !timedOut; }
    // The output followed by the error, trimmed of white space and line breaks at both ends.
    VEXO_EXPORT std::string combined() const;
    // The result of a run of the platform's runner, read so.
    VEXO_EXPORT static ProcessResult from(const base::RunResult& run);

    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

// The end of a started program: wait for it on any thread, or await it in a task. The program is
// reaped on a thread of its own; the termination handler given to `startProcess` runs there first.
class VEXO_EXPORT ProcessExit : public std::enable_shared_from_this<ProcessExit> {
public:
    ~ProcessExit();

    pid_t pid() const { return pid_; }
    // Blocks until the program has ended (at once when it has).
    void wait();
    // Blocks at most `timeout` seconds of real time; whether the program ended within them.
    bool wait(double timeout);
    // How it ended, once it has.
    std::optional<base::ExitStatus> status() const;
    // Suspends until the program has ended.
    rt::Task<base::ExitStatus> exited();
    // Sends a signal to the program alone (never to a process that took its pid); false once it
    // has been reaped.
    bool signal(int sig);

    // Made by startProcess only (its state is private to the kit).
    struct State;
    ProcessExit(std::shared_ptr<State> state, pid_t pid) : state_(std::move(state)), pid_(pid) {}

private:
    std::shared_ptr<State> state_;
    pid_t pid_;
};

// A program started by `startProcess`: its exit, and this side of each stream set up as a pipe
// (-1 otherwise), owned by the caller, who closes them.
struct StartedProcess {
    std::shared_ptr<ProcessExit> exit;
    int input = -1;
    int output = -1;
    int error = -1;
};

// Launches the command in a process group of its own. The termination handler, when given, runs
// on the reaping thread before waiters are released. Throws base::SpawnError when it cannot start.
VEXO_EXPORT StartedProcess startProcess(const base::ProcessCommand& command, const base::SpawnOptions& options = {},
                                        std::function<void(const base::ExitStatus&)> terminationHandler = {});

// On the way out of the process, before static destructors run: stops every program that
// PluginScope::run still runs and kills every program started by `startProcess` still going, and
// joins the threads that ran and reaped them. Runs and starts asked for later are stopped at once.
VEXO_EXPORT void shutdownProcessThreads();

// The login shell: $SHELL when set and not empty, else /bin/bash when present, else /bin/sh.
VEXO_EXPORT std::string loginShell();

}  // namespace vexo
