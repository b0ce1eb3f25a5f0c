// Capturing the login shell's environment, its cache, and the "--shell-env" printer.

#include "Wire/ShellEnvironment.h"

#include "Base/Process.h"
#include "Base/Utf8Repair.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace vexo::wire::ShellEnvironment {

namespace {

// Runs the user's shell with a small environment, cuts the variables out of its output between two
// markers, and hands them on through a process-wide cache or as export lines on standard output.
// Data goes from run() through parse() to read(), which tries an interactive login shell before a
// plain one. current() fills the cache on first use and reload() refreshes it, both with cacheLock
// held while they touch it. printExports() bypasses the cache and ends the process.
constexpr std::array<std::string_view, 12> skippedNames{
    "PWD",         "OLDPWD",      "SHLVL",     "_",          "TERM",       "COLUMNS",
    "LINES",       "VEXO_SESSION", "VEXO_SCRIPT", "VEXO_HOME", "MX_SESSION", "VEXO_TERMINAL",
};

constexpr std::array<const char*, 8> passedNames{
    "HOME", "USER", "LOGNAME", "SHELL", "TMPDIR", "SSH_AUTH_SOCK", "LANG", "__CF_USER_TEXT_ENCODING",
};

constexpr std::size_t maxOutput = 16 * 1024 * 1024;

// Never destroyed: the reaper's thread may still read values while the process exits.
std::mutex& cacheLock = *new std::mutex;
// No value means that no capture was tried yet; an empty map means one failed, which keeps
// current() from starting the shell again on each call.
std::optional<Variables>& cache = *new std::optional<Variables>;

// ASCII letters, digits and underscore, no leading digit. exports() writes names unquoted, so it
// relies on this check.
bool isName(std::string_view name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name.front())) return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// The capturing shell's whole environment: a few of this process's values and a plain PATH.
base::Environment baseEnvironment() {
    base::Environment environment;
    for (const char* name : passedNames) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    environment["PATH"] = "/usr/bin:/bin:/usr/sbin:/sbin";
    // "TERM" is among skippedNames, so this value never reaches the captured variables.
    environment["TERM"] = "dumb";
    return environment;
}

std::optional<Variables> parse(std::string_view output) {
    // Start-up files may print text of their own, so only what lies between the markers counts.
    const std::size_t begin = output.find(beginMarker);
    if (begin == std::string_view::npos) return std::nullopt;
    const std::size_t start = begin + beginMarker.size();
    const std::size_t end = output.find(endMarker, start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view payload = output.substr(start, end - start);

    Variables vars;
    while (!payload.empty()) {
        const std::size_t stop = payload.find('\0');
        const std::string_view piece = payload.substr(0, stop);
        // The last record may lack its NUL. Then stop is npos, and stop + 1 would wrap to 0 and
        // remove nothing, so the loop would never end.
        payload.remove_prefix(stop == std::string_view::npos ? payload.size() : stop + 1);
        // Splits at the first equals sign: "A=b=c" gives the name "A" and the value "b=c".
        const std::size_t equals = piece.find('=');
        if (piece.empty() || equals == std::string_view::npos) continue;
        std::string name = base::repairUtf8(piece.substr(0, equals));
        if (!isName(name) || isSkipped(name)) continue;
        vars.insert_or_assign(std::move(name), base::repairUtf8(piece.substr(equals + 1)));
    }
    // Without a PATH that holds a slash the capture counts as failed, which lets read() go on to
    // its next options.
    auto path = vars.find("PATH");
    if (path == vars.end() || path->second.find('/') == std::string::npos) return std::nullopt;
    return vars;
}

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

}  // namespace

bool isSkipped(std::string_view name) {
    for (std::string_view skipped : skippedNames) {
        if (name == skipped) return true;
    }
    return false;
}

std::string shellPath() {
    if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // The call also returns 0 when the user has no entry, hence the test of found. pw_shell points
    // into buffer, so it is copied into the returned string.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell &&
        *found->pw_shell) {
        return found->pw_shell;
    }
    return executable("/bin/bash") ? "/bin/bash" : "/bin/sh";
}

std::optional<Variables> run(const std::string& shell, const std::vector<std::string>& options,
                             std::chrono::milliseconds limit) {
    base::RunRequest request;
    request.command.executable = shell;
    request.command.arguments = options;
    request.command.arguments.push_back("-c");
    request.command.arguments.emplace_back(captureScript);
    request.command.environment = baseEnvironment();
    request.timeout = limit;
    request.killGrace = std::chrono::milliseconds(500);
    // Ends the run once the end marker has arrived, without waiting for the shell to exit.
    request.stopWhen = [](std::span<const std::uint8_t> output) {
        // Start-up files that print without end cannot fill the memory: a dump is far smaller.
        if (output.size() > maxOutput) return true;
        const std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
        return text.find(endMarker) != std::string_view::npos;
    };
    const base::RunResult result = base::runProcess(request);
    if (!result.started || result.timedOut) return std::nullopt;
    return parse(std::string_view(reinterpret_cast<const char*>(result.output.data()), result.output.size()));
}

std::optional<Capture> read() {
    const std::string shell = shellPath();
    if (auto vars = run(shell, {"-l", "-i"})) return Capture{std::move(*vars), "-l -i"};
    if (auto vars = run(shell, {"-l"})) return Capture{std::move(*vars), "-l"};
    return std::nullopt;
}

// The lock is held while the shell runs, so threads that ask at the same time wait for one capture
// instead of each starting their own.
Variables current() {
    std::lock_guard guard(cacheLock);
    if (!cache) {
        std::optional<Capture> captured = read();
        cache = captured ? std::move(captured->vars) : Variables{};
    }
    return *cache;
}

// Captures before taking the lock, so readers of a filled cache are not held up meanwhile. A
// failed capture leaves earlier values in place and returns nothing.
std::optional<Capture> reload() {
    std::optional<Capture> captured = read();
    std::lock_guard guard(cacheLock);
    if (captured) cache = captured->vars;
    else if (!cache) cache = Variables{};
    return captured;
}

// This process's own non-empty variable wins; an empty one counts as unset on either side. The
// first look-up beyond it may have to wait for a shell run.
std::optional<std::string> value(std::string_view name) {
    const std::string key(name);
    if (const char* own = std::getenv(key.c_str()); own && *own) return std::string(own);
    Variables vars = current();
    auto found = vars.find(key);
    if (found == vars.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::string exports(const Variables& vars) {
    std::string text;
    for (const auto& [name, value] : vars) {
        text += "export ";
        text += name;
        text += '=';
        text += quote(value);
        text += '\n';
    }
    return text;
}

// A failed capture prints nothing and still exits with 0, so the eval built by load() then changes
// nothing.
void printExports() {
    ::setsid();
    std::string text;
    if (std::optional<Capture> captured = read()) text = exports(captured->vars);
    std::string_view left = text;
    while (!left.empty()) {
        // write() may take only part of the text, so the loop goes on with the rest.
        const ssize_t n = ::write(STDOUT_FILENO, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    std::exit(0);
}

}  // namespace vexo::wire::ShellEnvironment
