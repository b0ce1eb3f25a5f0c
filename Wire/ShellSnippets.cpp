// The shell snippets: quoting, loading the engine's capture, and running a script in the login shell.

#include "Wire/ShellEnvironment.h"

namespace vexo::wire::ShellEnvironment {

namespace {

constexpr std::string_view loginWrapper =
    "export VEXO_SCRIPT=\"$0\"; exec \"${SHELL:-/bin/sh}\" -l -c 'exec /bin/sh -c \"$VEXO_SCRIPT\"'";

}  // namespace

std::string quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string load(std::string_view engine) {
    const std::string path = quote(engine);
    return "[ -x " + path + " ] && eval \"$(" + path + " --shell-env)\"; ";
}

std::vector<std::string> loginShell(std::string script) {
    return {"/bin/sh", "-c", std::string(loginWrapper), std::move(script)};
}

}  // namespace vexo::wire::ShellEnvironment
