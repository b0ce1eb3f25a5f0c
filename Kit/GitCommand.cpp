// The guarded git run for plug-ins.

#include "Kit/GitCommand.h"

#include "Base/Process.h"

namespace vexo {

std::vector<std::string> GitCommand::arguments(const std::vector<std::string>& arguments,
                                               const std::string& folder) const {
    // These options come before the caller's arguments because git reads -C and -c only ahead of
    // the subcommand, and a -c setting outranks the configuration files. With {"log"} and /r the
    // list starts with -C /r and ends with log.
    std::vector<std::string> all{"-C", folder, "--no-pager", "-c", "log.showSignature=false",
                                 "-c", "gpg.program=/usr/bin/false", "-c", "gpg.ssh.program=/usr/bin/false",
                                 "-c", "gpg.x509.program=/usr/bin/false", "-c", "core.fsmonitor=false",
                                 "-c", "core.hooksPath=/dev/null"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

std::optional<std::string> GitCommand::output(const std::vector<std::string>& arguments,
                                              const std::string& folder) const {
    base::Environment environment = base::inheritedEnvironment();
    // Makes git fail instead of waiting for someone to type credentials.
    environment["GIT_TERMINAL_PROMPT"] = "0";
    environment["GIT_OPTIONAL_LOCKS"] = "0";
    base::RunRequest request;
    request.command = {program, this->arguments(arguments, folder), std::nullopt, std::move(environment)};
    request.timeout = limit;
    request.killGrace = std::chrono::milliseconds(500);
    base::RunResult result = base::runProcess(request);
    // Any status but 0 gives no output, even where git uses it as an answer, as diff --exit-code
    // does.
    if (!result.started || result.timedOut || result.status != 0) return std::nullopt;
    return result.outputText();
}

}  // namespace vexo
