#pragma once

// `ShellEnvironment`: the environment a login shell of the user would have. Programs started from
// a background process miss what the user's shell start-up files set (the search path above all,
// and the agents' homes); a capture runs the user's login shell with markers around a dump of its
// environment and keeps the result in a process-wide cache. The engine prints a capture for
// "VEXOEngine --shell-env", and the reaper reads single values through `value`. The module also
// carries the shell snippets that load a capture, run a script in the login shell and load a
// folder's mise and direnv environment.
//
// Every function may be called from any thread; one lock guards the cache, and concurrent first
// callers of `current` wait for one capture instead of starting several.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wire::ShellEnvironment {

using Variables = std::map<std::string, std::string>;

struct Capture {
    Variables vars;
    std::string flags;  // the shell options that worked: "-l -i" or "-l"
    bool operator==(const Capture&) const = default;
};

// How long one capture may take before its shell is ended.
inline constexpr std::chrono::milliseconds captureLimit{5000};

// The script the shell runs, and the markers framing its dump.
inline constexpr std::string_view captureScript =
    "echo __VEXO_ENV__; /usr/bin/env -0; echo; echo __VEXO_ENV_END__";
inline constexpr std::string_view beginMarker = "__VEXO_ENV__\n";
inline constexpr std::string_view endMarker = "\n__VEXO_ENV_END__";

// Loads a folder's mise and direnv environment when those programs exist (ends with a space).
inline constexpr std::string_view directory =
    "command -v mise >/dev/null 2>&1 && eval \"$(mise env -s bash 2>/dev/null)\"; "
    "command -v direnv >/dev/null 2>&1 && eval \"$(direnv export bash 2>/dev/null)\"; ";

// Names never taken from a capture.
bool isSkipped(std::string_view name);

// The user's login shell: $SHELL, else the password database's shell, else /bin/bash when it is
// there, else /bin/sh.
std::string shellPath();

// Captures afresh with "-l -i", then once more with "-l" alone; nothing when both fail.
std::optional<Capture> read();
// One capture: the shell run with `options`, "-c" and the capture script, ended after `limit`.
// Nothing when it cannot start, times out, prints no markers or yields no PATH holding "/".
std::optional<Variables> run(const std::string& shell, const std::vector<std::string>& options,
                             std::chrono::milliseconds limit = captureLimit);
// The cached capture, capturing once when there is none; empty when that capture failed.
Variables current();
// Captures afresh; a success replaces the cache, a failure keeps a good cached map.
std::optional<Capture> reload();
// This process's own value when set and not empty, else the captured one when not empty.
std::optional<std::string> value(std::string_view name);

// One single-quoted shell word: each ' inside becomes '\''.
std::string quote(std::string_view text);
// "export NAME='value'\n" for each variable, in name order.
std::string exports(const Variables& vars);
// The snippet that loads the engine's capture into a shell when the engine file is executable.
std::string load(std::string_view engine);
// The argument vector that runs `script` under /bin/sh inside the user's login shell; the script
// travels in a variable, never through the login shell's own quoting.
std::vector<std::string> loginShell(std::string script);

// "--shell-env": leaves any controlling terminal, prints the export lines of a capture (nothing
// when it fails) in one write, and ends the process with status 0.
[[noreturn]] void printExports();

}  // namespace vexo::wire::ShellEnvironment
