#pragma once

// `Core`: the terminal core server's health check. The server outlives the engine and the
// application; one left over from an earlier login, or started before its program file was
// replaced, must not go on serving. `ensure` asks the running server for its status, restarts it
// when it is stale (at most once per call; it never starts a server that is not running) and
// returns the running server's process id for the engine to watch. It runs on the engine's loop
// thread, at start, after the watched core exits and on every application hello; each run of the
// program is bounded by MX's time limits.

#include "Terminals/LoginRecord.h"
#include "Terminals/MX.h"

#include "Runtime/Clock.h"

#include "Base/Dates.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vexo::engine::Core {

// The reply of "server status --json".
struct Status {
    std::optional<pid_t> pid;          // a value that is no process id (not above 0, too large) is absent
    std::optional<double> uptime_ms;

    // Nothing unless the text is a JSON object whose `pid` (when present) is a whole number and
    // whose `uptime_ms` (when present) is a number; other keys are ignored.
    static std::optional<Status> decode(std::string_view text);
};

// What a check reads besides the program's answers.
struct Checks {
    MX::Program program;
    std::shared_ptr<const LoginRecord> logins;
    std::function<std::optional<base::Date>(pid_t)> startTime;
    std::shared_ptr<rt::Clock> clock;

    // The engine's program, the system's login record, /proc and the real clock.
    static Checks engine();
};

inline constexpr std::string_view earlierLogin = "core from an earlier login";
inline constexpr std::string_view newerBinary = "binary newer than core";

// The running server's process id (after a restart, the new one's); nothing when none runs or it
// could not be learned. Logs "core.restart" after every restart attempt.
std::optional<pid_t> ensure(const Checks& checks);
std::optional<pid_t> ensure();

// The start of the user's login session: the earliest login still in the system's record.
std::optional<base::Date> loginTime();

}  // namespace vexo::engine::Core
