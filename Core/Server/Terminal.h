#pragma once

// One terminal of the core server: a program on a pseudo-terminal, its screen, and what clients
// know it by (address, name, labels, status, title, time stamps). It reads the program's output,
// writes queued input, and reports how the program ended; the server decides what to announce.
// Owned by the server; used by its one thread.

#include "CoreClock.h"
#include "Server/PtyProcess.h"
#include "Server/Screen.h"

#include "Base/Json.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo::core {

// What a client asks for when it starts a terminal.
struct TerminalOptions {
    std::string name;
    std::vector<std::string> argv;
    std::string cwd;
    std::map<std::string, std::string> environment;  // added to the server's environment
    int rows = 24;
    int cols = 80;
    std::map<std::string, std::string> labels;
    std::optional<std::string> agent;
    std::optional<base::Json> status;  // already checked by checkStatus
    std::optional<std::string> title;
};

enum class TerminalState { live, finished, lost };

std::string_view toString(TerminalState state);

// A status as a client gives it: a non-empty string, or an object with a non-empty string `state`
// and optional strings `kind`, `msg` and `app` (other keys are dropped). Throws CoreFailure.
base::Json checkStatus(const base::Json& status);

// A program whose terminal was ended but which has not been reaped yet.
struct EndingProgram {
    pid_t pid = -1;
    UniqueFd pidfd;
};

// How much input may wait for a program that does not read it.
inline constexpr std::size_t kMaxPendingInput = 1 << 20;

class Terminal {
public:
    Terminal(std::string address, TerminalOptions options, std::int64_t createdMs);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Starts the program with `baseEnvironment` ("NAME=value") plus the terminal's own variables.
    // Throws CoreFailure. Also used to run a finished terminal's command again.
    void launch(const std::vector<std::string>& baseEnvironment);

    const std::string& address() const noexcept { return address_; }
    const std::string& name() const noexcept { return options_.name; }
    TerminalState state() const noexcept { return state_; }
    Screen& screen() noexcept { return screen_; }

    // The full record clients see (the process facts are read at the time of the call).
    base::Json record() const;
    // The foreground process as the record holds it: `argv`, `cwd` and `pid`.
    std::optional<base::Json> foreground() const;

    // Descriptors to wait on: -1 when there is none. The master is not waited on once the
    // terminal side has closed.
    int outputFd() const noexcept { return hungUp_ ? -1 : master_.get(); }
    int pidFd() const noexcept { return pidfd_.get(); }
    bool wantsWrite() const noexcept { return outputFd() >= 0 && !input_.empty(); }

    // Reads what the program wrote (at most one buffer) into `chunk` and feeds the screen.
    // Returns false when the terminal side has closed: no more output will come and `hungUpAt`
    // is set. The master stays open while the program runs: closing it would hang up on a
    // program that merely closed its terminal.
    bool readOutput(std::string& chunk);
    // Writes as much queued input as the terminal takes.
    void writeInput();
    // Queues bytes for the program. Throws CoreFailure when the terminal is not live or the queue
    // is full.
    void queueInput(std::string_view bytes);
    void pressKeys(const std::vector<Key>& keys);
    void resize(int rows, int cols);

    // Reaps the program once its pidfd is readable; it is then finished with its exit status
    // (128 + the signal number when a signal ended it).
    void reap();
    // The terminal side closed while the program still runs: it can no longer be reached.
    void markLost() noexcept { state_ = TerminalState::lost; }
    std::optional<SteadyTime> hungUpAt() const noexcept { return hungUpAt_; }
    void clearHangUp() noexcept { hungUpAt_.reset(); }
    std::optional<int> exitStatus() const noexcept { return exitStatus_; }

    // The title the program set, when it differs from the current one; it becomes current.
    std::optional<std::string> takeTitleChange();
    // The working folders it changed to, in order: the folders the program reported (OSC 7), else,
    // when `titleChanged`, the foreground process's folder. The last becomes current.
    std::vector<std::string> takeDirectoryChanges(bool titleChanged);
    // When another process group has come to the foreground since the last call (a program the
    // shell started, or the shell back; a program that starts no jobs never changes it):
    // {"foreground": the process as `foreground()` gives it, "own": whether it is the terminal's
    // own program}.
    std::optional<base::Json> takeForegroundChange();

    void setStatus(base::Json status, std::int64_t atMs);
    void setTitle(std::string title) { options_.title = std::move(title); }
    void setLabels(std::map<std::string, std::string> labels) { options_.labels = std::move(labels); }
    const std::optional<std::string>& title() const noexcept { return options_.title; }

    // Ends the terminal: hangs up on its programs and closes the master. Returns the program when
    // it has not been reaped yet; the caller reaps it.
    std::optional<EndingProgram> hangUp();

private:
    std::string address_;
    TerminalOptions options_;
    std::int64_t createdMs_;
    std::optional<std::int64_t> statusMs_;
    TerminalState state_ = TerminalState::live;
    pid_t pid_ = -1;
    UniqueFd master_;
    UniqueFd pidfd_;
    Screen screen_;
    std::string input_;
    bool hungUp_ = false;
    std::optional<SteadyTime> hungUpAt_;
    std::optional<int> exitStatus_;
    std::string directory_;  // the working folder as last reported; the start folder at first
    pid_t foregroundGroup_ = -1;  // the foreground process group as last reported
    SteadyTime foregroundSettles_{};                // until when its command is read again
    std::optional<std::string> foregroundCommand_;  // its command as last reported
};

}  // namespace vexo::core
