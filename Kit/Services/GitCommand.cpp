// Running git with its guards, its environment and a time limit.

#include "Kit/GitCommand.h"

#include "Base/Utf8Repair.h"

namespace vexo {

// These are options of git itself, so arguments() puts them ahead of the subcommand.
const std::vector<std::string>& GitCommand::guards() {
    static const std::vector<std::string> list{
        "--no-pager", "-c", "log.showSignature=false",         "-c", "gpg.program=/usr/bin/false",
        "-c",         "gpg.ssh.program=/usr/bin/false",        "-c", "gpg.x509.program=/usr/bin/false",
        "-c",         "core.fsmonitor=false",                  "-c", "core.hooksPath=/dev/null",
    };
    return list;
}

const std::vector<std::pair<std::string, std::string>>& GitCommand::environment() {
    // With optional locks off, a reading command such as status doesn't take the index lock to
    // save refreshed data, so it can't get in the way of another git at work.
    static const std::vector<std::pair<std::string, std::string>> entries{{"GIT_TERMINAL_PROMPT", "0"},
                                                                          {"GIT_OPTIONAL_LOCKS", "0"}};
    return entries;
}

std::vector<std::string> GitCommand::arguments(const std::vector<std::string>& arguments, const std::string& folder) const {
    std::vector<std::string> all = guards();
    all.push_back("-C");
    all.push_back(folder);
    // Adds the flags that turn off diff programs right after diff, log or show; mayRunDrivers()
    // counts on this when it exempts log and show.
    std::vector<std::string> guarded = GitGuard::withoutDiffPrograms(arguments);
    all.insert(all.end(), guarded.begin(), guarded.end());
    return all;
}

base::ProcessCommand GitCommand::command(const std::vector<std::string>& arguments, const std::string& folder,
                                         const GitSettings& settings) const {
    GitSettings all = GitGuard::programSlots();
    if (GitGuard::mayRunDrivers(arguments)) {
        GitSettings drivers = GitGuard::repositoryDrivers(program_, folder, limit_);
        all.insert(all.end(), drivers.begin(), drivers.end());
    }
    // The caller's settings come last because git takes the last value of a repeated single-valued
    // key.
    all.insert(all.end(), settings.begin(), settings.end());
    base::Environment variables = GitGuard::environment(all);
    // Set after environment() has dropped the inherited git variables, which would otherwise
    // remove these.
    for (const auto& [name, value] : environment()) variables[name] = value;
    return base::ProcessCommand{program_, this->arguments(arguments, folder), std::nullopt, std::move(variables)};
}

// Blocks until git ends. Exit codes other than 0 give nullopt too, even where git uses them for an
// answer, as "config --get" does with 1 for a missing key.
std::optional<std::string> GitCommand::output(const std::vector<std::string>& arguments, const std::string& folder) const {
    base::RunRequest request;
    request.command = command(arguments, folder);
    request.timeout = limit_;
    base::RunResult result = base::runProcess(request);
    if (!result.started || result.timedOut || result.cancelled || result.status != 0) return std::nullopt;
    return base::repairUtf8(result.output);
}

// A failed run and an empty output look the same here; output() tells them apart.
std::string GitCommand::read(const std::vector<std::string>& arguments, const std::string& folder) const {
    return output(arguments, folder).value_or(std::string());
}

}  // namespace vexo
