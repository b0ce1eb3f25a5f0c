// Finding the live holder of a Copilot CLI session among its lock entries.

#include "SessionLock.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vexo::wingman {
namespace {

// Walks a session folder and returns the pid from the first entry named like "inuse.4711.lock"
// whose process still exists. Each name goes through lockProcess, which yields a pid or nothing,
// and then through processAlive, which probes it. A folder that cannot be listed ends the same way
// as one without a live lock: no pid.
std::optional<std::int32_t> lockProcess(std::string_view name) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; from <= name.size();) {
        std::size_t end = std::min(name.find('.', from), name.size());
        if (end > from) pieces.push_back(name.substr(from, end - from));
        from = end + 1;
    }
    if (pieces.size() != 3 || pieces[0] != "inuse" || pieces[2] != "lock") return std::nullopt;
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(pieces[1].data(), pieces[1].data() + pieces[1].size(), pid);
    // The whole middle piece must be a number that fits 32 bits: "12x" stops before its end and
    // "99999999999" overflows, so neither is a lock.
    if (error != std::errc() || end != pieces[1].data() + pieces[1].size()) return std::nullopt;
    return pid;
}

bool processAlive(std::int32_t pid) {
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it does but
    // may not be signalled.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::optional<std::int32_t> holder(const std::filesystem::path& sessionFolder) {
    std::error_code error;
    std::filesystem::directory_iterator listing(sessionFolder, error);
    for (std::filesystem::directory_iterator end; !error && listing != end; listing.increment(error)) {
        std::optional<std::int32_t> pid = lockProcess(listing->path().filename().string());
        if (pid && processAlive(*pid)) return pid;
    }
    return std::nullopt;
}

}  // namespace vexo::wingman
