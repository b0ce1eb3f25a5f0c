// The terminal core health check: status, the login and program file checks, and the restart.

#include "Terminals/Core.h"

#include "Log.h"
#include "Terminals/ProcessStart.h"

#include "Wire/JSON.h"

#include "Base/JsonError.h"

#include <sys/stat.h>

#include <limits>

namespace vexo::engine::Core {

namespace {

std::string_view text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Nothing both when the program fails and when its reply can't be decoded; callers can't tell the
// two apart.
std::optional<Status> status(const MX::Program& program) {
    MX::Result result = MX::run(program, {"server", "status", "--json"});
    if (!result.ok) return std::nullopt;
    return Status::decode(text(result.stdout));
}

// The program file's own modification date (a symbolic link is not followed).
std::optional<base::Date> modified(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return base::Date(std::chrono::duration_cast<base::Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Learns the new process id by asking for the status again after a successful restart. If either
// step fails the id is absent, and the event is logged with a null core_pid.
std::optional<pid_t> restart(const Checks& checks, std::string_view reason) {
    std::optional<pid_t> pid;
    if (MX::run(checks.program, {"server", "restart"}).ok) {
        if (std::optional<Status> after = status(checks.program)) pid = after->pid;
    }
    wire::JSON::Object fields{{"reason", reason}, {"core_pid", nullptr}};
    if (pid) fields["core_pid"] = *pid;
    Log::event("core.restart", std::move(fields));
    return pid;
}

}  // namespace

std::optional<Status> Status::decode(std::string_view bytes) {
    try {
        const wire::JSON value = wire::JSON::decode(bytes);
        if (!value.asObject()) return std::nullopt;
        Status result;
        if (const wire::JSON* pid = value["pid"]; pid && !pid->isNull()) {
            const std::optional<std::int64_t> number = pid->asInt();
            if (!number) return std::nullopt;
            // An out-of-range number leaves only the pid absent and the status still counts,
            // whereas a pid that isn't a whole number rejects the whole reply. So {"pid": 0} gives
            // a status without a pid.
            if (*number > 0 && *number <= std::numeric_limits<pid_t>::max()) result.pid = static_cast<pid_t>(*number);
        }
        if (const wire::JSON* uptime = value["uptime_ms"]; uptime && !uptime->isNull()) {
            result.uptime_ms = uptime->asDouble();
            if (!result.uptime_ms) return std::nullopt;
        }
        return result;
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

Checks Checks::engine() {
    return {MX::Program::engine(), systemLoginRecord(), processStartTime, rt::Clock::real()};
}

// Two checks for a stale server, by login and then by program file. Each returns straight from its
// restart, which is what keeps it to one restart per call.
std::optional<pid_t> ensure(const Checks& checks) {
    const std::optional<Status> current = status(checks.program);
    const std::optional<base::Date> fileDate = modified(checks.program.path);
    // No status means no server to judge, so nothing is restarted.
    if (!current) return std::nullopt;

    if (current->pid) {
        const std::optional<base::Date> started = checks.startTime(*current->pid);
        const std::optional<base::Date> login = checks.logins->earliestLogin();
        // When either time is unknown this check is skipped rather than taken as stale, and the
        // file check below still runs.
        if (started && login && *started < *login) return restart(checks, earlierLogin);
    }
    if (current->uptime_ms && fileDate) {
        // The server started uptime before now; that is earlier than the file date exactly when the
        // uptime exceeds the file's age (compared as numbers, so no uptime can overflow a date).
        const double fileAge = std::chrono::duration<double, std::milli>(checks.clock->wallNow() - *fileDate).count();
        // With a file replaced 60,000 ms ago, an uptime of 90,000 ms means the server started
        // before the replacement and is restarted; one of 30,000 ms is left running.
        if (*current->uptime_ms > fileAge) return restart(checks, newerBinary);
    }
    // May be absent even though a status was read, when the reply had no usable pid.
    return current->pid;
}

std::optional<pid_t> ensure() {
    return ensure(Checks::engine());
}

std::optional<base::Date> loginTime() {
    return systemLoginRecord()->earliestLogin();
}

}  // namespace vexo::engine::Core
