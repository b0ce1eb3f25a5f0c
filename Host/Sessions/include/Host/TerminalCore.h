#pragma once

// The host's side of the terminal core program `mustr-core`: every verb runs the program with an
// argument vector (the verb, and "-" so the parameters object travels on standard input, however
// large; "kill" takes the terminal named by the parameters' "terminal" as its argument), in the core session the host uses (MX_SESSION) and an environment without the agent's
// variables (names beginning with "CLAUDE", VEXO_SESSION and VEXO_HOME), as the engine runs it.
// A verb's answer is its JSON line; a failure is a CoreError with the program's kind and message.
//
// `run` puts the blocking program on the thread pool and resumes on the main loop, so the main
// loop never waits for the core. Made on the main thread; `setSession` there too.

#include "Base/Json.h"
#include "Base/Process.h"
#include "Runtime/Task.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::host {

class CoreWatch;

class CoreError : public std::runtime_error {
public:
    // `kind` as the program names it ("not-running", "not-found", "gone" ...); "unavailable" when
    // the program could not be run or gave no answer.
    CoreError(std::string kind, const std::string& message) : std::runtime_error(message), kind_(std::move(kind)) {}
    const std::string& kind() const noexcept { return kind_; }

private:
    std::string kind_;
};

// The core's verbs the host runs, as named values: GCC 12 miscompiles string literals made inside a
// co_await expression, so callers pass these instead.
namespace CoreVerb {
inline const std::string start = "start";
inline const std::string get = "get";
inline const std::string kill = "kill";
inline const std::string write = "write";
inline const std::string keys = "keys";
inline const std::string screen = "screen";
inline const std::string resize = "resize";
}  // namespace CoreVerb

class TerminalCore {
public:
    struct Options {
        std::filesystem::path program;  // the mustr-core executable
        std::string session;            // the core session (MX_SESSION)
        base::Environment environment;  // this process's environment, cleaned for the core
        std::chrono::milliseconds timeout{15000};
    };

    explicit TerminalCore(Options options);

    std::string session() const;
    // How long one verb may take before it counts as unanswered.
    std::chrono::milliseconds timeout() const { return timeout_; }
    // The engine told which core session it serves.
    void setSession(std::string session);

    // `mustr-core VERB -` (the parameters go on standard input), or `mustr-core kill NAME`.
    base::ProcessCommand command(const std::string& verb, const base::Json& params) const;
    // `mustr-core connect`, for the event stream.
    base::ProcessCommand connectCommand() const;

    // The verb's answer; throws CoreError. Blocks: never on the main loop.
    base::Json runBlocking(const std::string& verb, const base::Json& params) const;
    // The same off the main loop.
    rt::Task<base::Json> run(std::string verb, base::Json params) const;
    // `mustr-core server start`: starts the session's server unless one runs and waits until it
    // answers; its status. Throws CoreError.
    rt::Task<base::Json> startServer() const;

private:
    base::Environment environment() const;

    std::filesystem::path program_;
    base::Environment environment_;
    std::chrono::milliseconds timeout_;
    mutable std::mutex mutex_;
    std::string session_;
};

// Runs one verb of the command, with the parameters on standard input when its last argument is
// "-"; throws CoreError. Blocks.
base::Json runVerb(const base::ProcessCommand& command, const std::string& verb, const base::Json& params,
                   std::chrono::milliseconds timeout);

// The environment for the core: `environment` less the agent's variables, with MX_SESSION set.
base::Environment coreEnvironment(base::Environment environment, const std::string& session);

// Whether the error says the terminal is not there (removed, unknown, or its program gone).
bool isGone(const CoreError& error);

// The parameters that name one terminal (a name or an "@N" address), and the same with one more key.
base::Json forTerminal(const std::string& terminal);
base::Json forTerminal(const std::string& terminal, const char* key, base::Json value);

// One terminal to start in the core.
struct TerminalStart {
    std::string name;
    std::vector<std::string> argv;
    std::optional<std::string> cwd;                  // nothing: the core's home folder
    std::map<std::string, std::string> environment;  // added to the core's
    std::map<std::string, std::string> labels;
    std::optional<std::string> agent;
    std::optional<std::string> title;
};

// The `start` verb's parameters for it, on a screen of 40 rows and 120 columns.
base::Json startParams(const TerminalStart& start);

struct StartedTerminal {
    base::Json record;     // the core's record of the terminal
    bool adopted = false;  // a live terminal of that name ran already and was kept
};

// Starts the terminal, once a server runs and the watch follows it, so none of the terminal's events
// is missed. When one of that name exists, a live one is kept as it is and a finished one is
// removed (by its address) to make room. Throws CoreError.
rt::Task<StartedTerminal> startTerminal(std::shared_ptr<const TerminalCore> core, std::shared_ptr<CoreWatch> watch,
                                        TerminalStart start);

}  // namespace vexo::host
