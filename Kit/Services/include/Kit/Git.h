#pragma once

// Running git for the plug-ins that change repositories and talk to the code-hosting service
// (making projects, deploying, publishing). Every run is git by its fixed path with hooks off and
// "-C" the folder, under the kit's GitGuard (no program the repository or its includes name
// runs, no transport but http and https, no inherited git variable counts); only the folder's own
// repository counts (the search stops at the folder); standard input is the null device and
// terminal prompts are off; a slow transfer is given up by git itself and every run has an overall
// limit, after which its process group is ended. An access token reaches git's HTTP transport
// through this one process's environment only, never its arguments, as a header git sends only to
// the address the token is for (no redirect followed), and never comes back in a message. A failure
// is a GitError naming the sub-command and git's complaint; callers that show their own error type
// carry its message over.
//
// A local remote (a path or a file: address, such as a bare repository on this machine) is refused
// like every other transport, unless the value was made `withLocalRemotes`: then the local transport
// is allowed for that run, the programs it starts on the remote's side are this git's own upload-pack
// and receive-pack given on the command line (so a remote.*.uploadpack or receivepack of the
// repository never counts) with the remote repository's hooks, monitor, automatic maintenance and
// work-tree update off, and submodules are not followed.
//
// A plain value; the run happens off the main thread and the awaiting task resumes on its loop.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/Process.h"

#include "Base/Process.h"
#include "Runtime/Task.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// A git run that failed: "git " + the sub-command + ": " + git's complaint (or how it ended).
class VEXO_EXPORT GitError : public std::runtime_error {
public:
    explicit GitError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

class VEXO_EXPORT Git {
public:
    static constexpr std::string_view defaultProgram = "/usr/bin/git";
    static constexpr std::chrono::milliseconds defaultLimit = std::chrono::minutes(10);
    // Git gives up a transfer slower than this many bytes a second for this many seconds.
    static constexpr std::string_view lowSpeedLimit = "1000";
    static constexpr std::string_view lowSpeedTime = "60";

    // `program` stands in for git in tests (a shim that logs its arguments).
    explicit Git(std::string program = std::string(defaultProgram), std::chrono::milliseconds limit = defaultLimit)
        : program_(std::move(program)), limit_(limit) {}

    const std::string& program() const { return program_; }
    // The same runner, with local remotes allowed (see above).
    Git withLocalRemotes() const;

    // An access token and the one address (a repository's clone URL) it may be sent to.
    struct Access {
        std::string token;
        std::string url;
    };

    // The whole argument vector after the program for a command in `folder`.
    std::vector<std::string> arguments(const std::vector<std::string>& arguments, const std::string& folder) const;
    // The command that runs git so, with its environment (the token's header only when given).
    // Blocks while git reads the repository's drivers for a command that may run them.
    base::ProcessCommand command(const std::vector<std::string>& arguments, const std::string& folder,
                                 const std::optional<Access>& access) const;

    // Standard output of one run; throws GitError on a failed start, a non-zero exit or the limit.
    rt::Task<Data> exec(std::vector<std::string> arguments, std::string folder, std::optional<Access> access) const;
    // One run whose failure is the caller's to read: the whole result (exit status, both streams as
    // UTF-8, whether the limit ended it), never thrown. git runs in a session of its own, with no
    // terminal to ask on. Cancelling the awaiting task ends git.
    rt::Task<ProcessResult> attempt(std::vector<std::string> arguments, std::string folder) const;
    // `exec` as UTF-8 text (invalid sequences replaced), trimmed at both ends.
    rt::Task<std::string> run(std::vector<std::string> arguments, std::string folder,
                              std::optional<Access> access = std::nullopt) const;
    // A gzip-compressed tar of the tree of HEAD in `folder`, without the top-level ".github",
    // written to the descriptor `into` (kept open by the caller until the task ends).
    rt::Task<void> archive(std::string folder, int into) const;
    // The arguments of `archive` after the prefix.
    static const std::vector<std::string>& archiveArguments();

    // The header value git sends with a token: Basic authentication as "x" with the token.
    static std::string authorization(const std::string& token);
    // `text` with every copy of the token and of its Basic credential cut out.
    static std::string redacted(std::string text, const std::optional<std::string>& token);

private:
    // `attempt` on a copy, so a task of a temporary runner holds all it needs.
    static rt::Task<ProcessResult> attemptWith(Git git, std::vector<std::string> arguments, std::string folder);
    rt::Task<Data> execTo(std::vector<std::string> arguments, std::string folder, std::optional<Access> access,
                          std::optional<int> outputTo) const;

    std::string program_;
    std::chrono::milliseconds limit_;
    bool localRemotes_ = false;
};

}  // namespace vexo
