#pragma once

// `EngineHome`: the engine home folder and every name derived from it (socket, port file, device
// approvals, log file, terminal core session name), plus the probe that tells whether an engine
// already answers on a socket. Plain value; pure functions of their inputs and the file system;
// any thread.

#include "Base/Process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::wire {

struct EngineHome {
    std::filesystem::path home;           // absolute
    std::string variant;                  // "dev", "release" or another build name
    std::optional<std::string> instance;  // present only when the home came from VEXO_HOME

    bool operator==(const EngineHome&) const = default;

    std::string socket() const;               // home/engine.sock
    std::string port() const;                 // home/engine.port
    std::filesystem::path approvals() const;  // home/devices.json
    // <logs>/VEXO/[variant-][instance-]engine.jsonl, the logs folder being $XDG_STATE_HOME.
    std::filesystem::path log() const;
    // The terminal core session name: "vexo[-variant]" (at most 16 characters) for the variant's
    // default home, else "vexo-" and the FNV-1a hash of the standardized home path in hex.
    std::string core() const;
    // The standardized home equals the standardized default home of the variant.
    bool isDefault() const;

    // VEXO_HOME (relative paths against the current folder) with VEXO_INSTANCE, else the
    // variant's default home without an instance. Empty variables count as unset.
    static EngineHome forVariant(std::string_view variant, const base::Environment& environment);
    // <application data>/VEXO for "release", else <application data>/VEXO/<variant>; the
    // application data folder is $XDG_DATA_HOME.
    static std::filesystem::path defaultHome(std::string_view variant);

    // A connected unix stream socket to `path` (close-on-exec), or nothing when nobody answers
    // there. A path that does not fit a socket address is never cut short: it gives nothing.
    // The caller owns and closes the descriptor.
    static std::optional<int> connect(const std::string& path);
};

// The largest socket path in bytes that fits a unix socket address with its terminating zero.
std::size_t maxSocketPathLength();

namespace Binary {
// "<inode>-<mtime seconds>.<mtime nanoseconds>" of the file (links followed), or nothing when it
// cannot be examined. Replacing or rebuilding the program file changes it.
std::optional<std::string> identity(const std::string& path);
}  // namespace Binary

namespace CleanEnvironment {
// The environment for every run of the terminal core program: `environment` without variables
// whose names begin with "CLAUDE", VEXO_SESSION and VEXO_HOME, with MX_SESSION set to `session`.
base::Environment forMX(std::string_view session, base::Environment environment);
// The same from this process's whole environment.
base::Environment forMX(std::string_view session);
}  // namespace CleanEnvironment

}  // namespace vexo::wire
