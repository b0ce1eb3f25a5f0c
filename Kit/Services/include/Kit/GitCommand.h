#pragma once

// Running git commands for plug-ins (project facts, a thread's folder state, the timeline, idle
// projects). Every command is git started by its fixed path with an argument vector: the guard
// options first (no pager, no signature checks, no signing programs, no file-system monitor, no
// hooks), then "-C" and the folder, then the caller's arguments (a command that shows diffs without
// external diff programs or text conversions); the environment is GitGuard's (no program the
// repository names runs, no inherited git variable redirects the run) with terminal prompts and
// optional locks off; standard input is the null device and standard error is dropped. A run that
// outlives its time limit has its process group ended and counts as failed, like a start failure or
// a non-zero exit.
//
// A plain value; `output` blocks the calling thread while git runs, so it is called off the main
// thread only. Any thread.

#include "Kit/Export.h"

#include "Base/Process.h"
#include "Kit/GitGuard.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

class VEXO_EXPORT GitCommand {
public:
    static constexpr std::string_view defaultProgram = "/usr/bin/git";
    static constexpr std::chrono::seconds defaultLimit{30};

    // The arguments put in front of every command, in order.
    static const std::vector<std::string>& guards();
    // The environment entries set for every command.
    static const std::vector<std::pair<std::string, std::string>>& environment();

    // `program` stands in for git in tests (a shim that counts runs and reads arguments).
    explicit GitCommand(std::string program = std::string(defaultProgram), std::chrono::milliseconds limit = defaultLimit)
        : program_(std::move(program)), limit_(limit) {}

    const std::string& program() const { return program_; }
    std::chrono::milliseconds limit() const { return limit_; }
    // The whole argument vector after the program for a command in `folder`.
    std::vector<std::string> arguments(const std::vector<std::string>& arguments, const std::string& folder) const;
    // The command that runs git so, with its environment and `settings` besides the guard's. Blocks
    // while git reads the repository's drivers for a command that may run them.
    base::ProcessCommand command(const std::vector<std::string>& arguments, const std::string& folder,
                                 const GitSettings& settings = {}) const;

    // Git's standard output (UTF-8, invalid sequences replaced) when it exits with 0 in time;
    // otherwise nothing.
    std::optional<std::string> output(const std::vector<std::string>& arguments, const std::string& folder) const;
    // `output`, with nothing as the empty text.
    std::string read(const std::vector<std::string>& arguments, const std::string& folder) const;

private:
    std::string program_;
    std::chrono::milliseconds limit_;
};

}  // namespace vexo
