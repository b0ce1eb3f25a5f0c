// The settings and environment that keep a repository's own programs from running.

#include "Kit/GitGuard.h"

#include <algorithm>
#include <array>
#include <set>

namespace vexo {

namespace {

// Inherited variables git may keep: they name the person, they point at no repository or program.
constexpr std::array<std::string_view, 5> keptVariables{"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME",
                                                        "GIT_COMMITTER_EMAIL", "GIT_CONFIG_NOSYSTEM"};

// Sub-commands that read refs, trees, objects by name or configuration only: no file content of
// theirs passes through a filter or driver.
constexpr std::array<std::string_view, 13> contentFree{"config",     "for-each-ref", "init",       "ls-tree", "merge-base",
                                                        "push",       "remote",       "rev-list",   "rev-parse", "show-ref",
                                                        "symbolic-ref", "update-ref", "var"};

// Sub-commands whose output can hold a diff.
constexpr std::array<std::string_view, 3> showingDiffs{"diff", "log", "show"};

// Of those, the ones that compare recorded objects only: without diff programs (withoutDiffPrograms)
// they pass no content through a filter or driver either.
constexpr std::array<std::string_view, 2> showingRecordedDiffs{"log", "show"};

// Options of git itself that take the next argument as their value.
constexpr std::array<std::string_view, 4> optionsWithValue{"-c", "-C", "--git-dir", "--work-tree"};

// Configuration scopes that belong to the repository (its own files and whatever they include).
bool repositoryScope(std::string_view scope) {
    return scope == "local" || scope == "worktree";
}

bool inList(auto& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

}  // namespace

const GitSettings& GitGuard::programSlots() {
    static const GitSettings settings{
        {"core.fsmonitor", "false"},
        {"core.hooksPath", "/dev/null"},
        {"core.sshCommand", "/usr/bin/false"},
        // An empty ask-pass also passes over SSH_ASKPASS; prompts are off in the environment.
        {"core.askPass", ""},
        // An empty helper empties the list of helpers read before it.
        {"credential.helper", ""},
        {"diff.external", ""},
        // ":" is git's own editor that changes nothing.
        {"core.editor", ":"},
        {"sequence.editor", ":"},
        {"gpg.program", "/usr/bin/false"},
        {"gpg.ssh.program", "/usr/bin/false"},
        {"gpg.x509.program", "/usr/bin/false"},
        {"commit.gpgSign", "false"},
        {"tag.gpgSign", "false"},
        {"push.gpgSign", "false"},
        {"log.showSignature", "false"},
        {"gc.auto", "0"},
        {"maintenance.auto", "false"},
        // Local and ssh transports run programs the configuration names (upload-pack, receive-pack).
        {"protocol.allow", "never"},
        {"protocol.http.allow", "always"},
        {"protocol.https.allow", "always"},
        {"http.saveCookies", "false"},
    };
    return settings;
}

std::string_view GitGuard::subcommand(const std::vector<std::string>& arguments) {
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (inList(optionsWithValue, argument)) {
            ++at;
            continue;
        }
        if (!argument.starts_with('-')) return argument;
    }
    return {};
}

bool GitGuard::mayRunDrivers(const std::vector<std::string>& arguments) {
    std::string_view name = subcommand(arguments);
    return !name.empty() && !inList(contentFree, name) && !inList(showingRecordedDiffs, name);
}

std::vector<std::string> GitGuard::withoutDiffPrograms(std::vector<std::string> arguments) {
    std::string_view name = subcommand(arguments);
    if (!inList(showingDiffs, name)) return arguments;
    auto at = std::ranges::find(arguments, name);
    std::size_t after = static_cast<std::size_t>(at - arguments.begin()) + 1;
    for (std::string_view flag : {"--no-textconv", "--no-ext-diff"})
        if (!inList(arguments, flag)) arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(after), std::string(flag));
    return arguments;
}

GitSettings GitGuard::driverSettings(std::string_view listing) {
    // Records are "scope NUL name NUL"; a name is "section.subsection.key", the subsection free text.
    std::set<std::pair<std::string, std::string>> drivers;
    std::vector<std::string_view> fields;
    while (!listing.empty()) {
        std::size_t end = listing.find('\0');
        fields.push_back(listing.substr(0, end));
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    }
    for (std::size_t at = 0; at + 1 < fields.size(); at += 2) {
        if (!repositoryScope(fields[at])) continue;
        std::string_view name = fields[at + 1];
        std::size_t firstDot = name.find('.');
        std::size_t lastDot = name.rfind('.');
        if (firstDot == std::string_view::npos || lastDot == firstDot) continue;
        std::string section(name.substr(0, firstDot));
        if (section != "filter" && section != "diff" && section != "merge") continue;
        drivers.emplace(std::move(section), std::string(name.substr(firstDot + 1, lastDot - firstDot - 1)));
    }
    GitSettings settings;
    for (const auto& [section, driver] : drivers) {
        std::string prefix = section + "." + driver + ".";
        if (section == "filter") {
            // Empty commands are no filter at all; a required filter without one would fail the run.
            for (const char* key : {"clean", "smudge", "process"}) settings.emplace_back(prefix + key, "");
            settings.emplace_back(prefix + "required", "false");
        } else if (section == "diff") {
            for (const char* key : {"textconv", "command"}) settings.emplace_back(prefix + key, "");
        } else {
            settings.emplace_back(prefix + "driver", "");
        }
    }
    return settings;
}

GitSettings GitGuard::repositoryDrivers(const std::string& program, const std::string& folder,
                                        std::chrono::milliseconds limit) {
    base::RunRequest request;
    request.command = base::ProcessCommand{
        program,
        {"--no-pager", "-C", folder, "config", "--null", "--show-scope", "--name-only", "--get-regexp",
         "^(filter|diff|merge)\\."},
        std::nullopt,
        environment(programSlots())};
    request.timeout = limit;
    base::RunResult result = base::runProcess(request);
    // Exit 1 is "no such entries"; a failure to read leaves nothing to switch off, since git that
    // cannot read the configuration cannot run the command either.
    if (!result.started || result.timedOut || result.cancelled || result.status != 0) return {};
    return driverSettings(std::string_view(reinterpret_cast<const char*>(result.output.data()), result.output.size()));
}

base::Environment GitGuard::environment(const GitSettings& settings) {
    base::Environment variables = base::inheritedEnvironment();
    std::erase_if(variables, [](const auto& entry) {
        return entry.first.starts_with("GIT_") && !inList(keptVariables, entry.first);
    });
    variables["GIT_CONFIG_COUNT"] = std::to_string(settings.size());
    for (std::size_t at = 0; at < settings.size(); ++at) {
        variables["GIT_CONFIG_KEY_" + std::to_string(at)] = settings[at].first;
        variables["GIT_CONFIG_VALUE_" + std::to_string(at)] = settings[at].second;
    }
    return variables;
}

}  // namespace vexo
