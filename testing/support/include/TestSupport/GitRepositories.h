#pragma once

// Real git repositories made by a test or a benchmark in a scratch folder. While a GitSandbox
// lives, git (the sandbox's and the code's under test) reads no configuration of the person:
// HOME and XDG_CONFIG_HOME point into the sandbox, GIT_CONFIG_NOSYSTEM is set, and the author and
// committer come from GIT_AUTHOR_* and GIT_COMMITTER_*. Programs run from an argument vector with
// standard input from the null device; a failing git command throws with its error output.

#include "TestSupport/ScopedEnvironment.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace vexo::testing {

struct ProgramResult {
    int status = -1;  // the exit code; -1 when it did not exit by itself
    std::string output;
    std::string error;
};

// Runs the program (a path, no search) with the arguments in `folder`, adding `environment` to
// this process's own, its standard input from `input` (a file; the null device without one); both
// outputs are captured.
inline ProgramResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                                const std::vector<std::pair<std::string, std::string>>& environment = {},
                                const std::optional<std::filesystem::path>& input = std::nullopt) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : environment) replaced = replaced || text.starts_with(name + "=");
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& arg : argvCopy) args.push_back(arg.data());
    args.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    std::string inputPath = input ? input->string() : "/dev/null";
    ::posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ProgramResult result;
    auto drain = [](int fd, std::string& into) {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            into.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    };
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + argv.front());
    }
    // Error output is small here; read standard output to its end first.
    drain(out[0], result.output);
    drain(err[0], result.error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class GitSandbox {
public:
    explicit GitSandbox(std::filesystem::path root)
        : root_(std::move(root)),
          home_("HOME", (root_ / "home").string()),
          config_("XDG_CONFIG_HOME", (root_ / "home" / ".config").string()),
          noSystem_("GIT_CONFIG_NOSYSTEM", "1"),
          authorName_("GIT_AUTHOR_NAME", "Ada Test"),
          authorEmail_("GIT_AUTHOR_EMAIL", "ada@example.invalid"),
          committerName_("GIT_COMMITTER_NAME", "Ada Test"),
          committerEmail_("GIT_COMMITTER_EMAIL", "ada@example.invalid") {
        std::filesystem::create_directories(root_ / "home" / ".config");
    }

    const std::filesystem::path& root() const { return root_; }

    ProgramResult tryGit(const std::filesystem::path& folder, std::vector<std::string> arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
        arguments.insert(arguments.begin(), "/usr/bin/git");
        return runProgram(arguments, folder, environment);
    }
    std::string git(const std::filesystem::path& folder, std::vector<std::string> arguments,
                    const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
        std::string command;
        for (const std::string& argument : arguments) command += " " + argument;
        ProgramResult result = tryGit(folder, std::move(arguments), environment);
        if (result.status != 0) throw std::runtime_error("git" + command + " failed: " + result.error);
        return result.output;
    }

    // A new repository `name` under the root on `branch`, without commits.
    std::filesystem::path repository(const std::string& name, const std::string& branch = "main") const {
        std::filesystem::path folder = root_ / name;
        std::filesystem::create_directories(folder);
        git(folder, {"init", "-q", "-b", branch});
        return folder;
    }
    static void write(const std::filesystem::path& folder, const std::string& relative, std::string_view content) {
        std::filesystem::path file = folder / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    // Stages everything and commits it, at `seconds` since 1970 when given.
    void commit(const std::filesystem::path& folder, const std::string& message,
                std::optional<long long> seconds = std::nullopt) const {
        git(folder, {"add", "-A"});
        std::vector<std::pair<std::string, std::string>> dates;
        if (seconds) {
            std::string date = "@" + std::to_string(*seconds) + " +0000";
            dates = {{"GIT_AUTHOR_DATE", date}, {"GIT_COMMITTER_DATE", date}};
        }
        git(folder, {"commit", "-q", "--allow-empty", "-m", message}, dates);
    }
    // A repository with one commit of `files` (path, content) on `branch`.
    std::filesystem::path committed(const std::string& name,
                                    const std::vector<std::pair<std::string, std::string>>& files,
                                    const std::string& branch = "main") const {
        std::filesystem::path folder = repository(name, branch);
        for (const auto& [path, content] : files) write(folder, path, content);
        commit(folder, "first");
        return folder;
    }

private:
    std::filesystem::path root_;
    ScopedEnvironment home_;
    ScopedEnvironment config_;
    ScopedEnvironment noSystem_;
    ScopedEnvironment authorName_;
    ScopedEnvironment authorEmail_;
    ScopedEnvironment committerName_;
    ScopedEnvironment committerEmail_;
};

}  // namespace vexo::testing
