#pragma once

// A core session for tests: a temporary folder with its own home and runtime folder, the real
// `mustr-core` program run against it, clients connected to its server, and bounded waits for
// screens and events. The destructor stops the session's server, waits until it has gone and
// checks its log for sanitizer reports, then removes the folder.

#include "Client/CoreClient.h"
#include "CorePaths.h"

#include "Base/Json.h"
#include "Base/Process.h"

#include "TestSupport/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::core::testing {

using namespace std::chrono_literals;

// How long a wait for what must come lasts before the test gives up as hung: long, since a loaded
// machine may take seconds to run a program.
constexpr std::chrono::milliseconds kGiveUp = 60s;

struct VerbRun {
    int status = -1;
    std::string output;
    std::string error;
    bool outputHeldOpen = false;  // something outlived the program with its output still open
    base::Json json() const;  // the output's first line as JSON (null when it is none)
    // The `kind` and `message` of a failure reply in the output ("" when there is none).
    std::string errorKind() const;
    std::string errorMessage() const;
};

class CoreSession {
public:
    CoreSession();
    ~CoreSession();
    CoreSession(const CoreSession&) = delete;
    CoreSession& operator=(const CoreSession&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
    const CorePaths& paths() const { return paths_; }
    static std::string program();
    // This process's environment with the session's HOME, XDG_RUNTIME_DIR and MX_SESSION.
    base::Environment environment() const;

    // Runs `mustr-core` with the arguments (and standard input, when given) to its end.
    VerbRun run(const std::vector<std::string>& arguments, std::optional<std::string> input = std::nullopt) const;
    // Starts the session's server; fails the test when it does not start.
    void startServer() const;

    CoreClient client() const;
    // Starts a terminal through a fresh client and returns its record.
    base::Json startTerminal(base::Json params) const;

    // Waits until the terminal's screen lines satisfy `done` (checked after each output) and
    // returns them; fails the test with the screen after `timeout`.
    std::vector<std::string> waitForScreen(const std::string& terminal,
                                           const std::function<bool(const std::vector<std::string>&)>& done,
                                           std::chrono::milliseconds timeout = kGiveUp) const;
    // Waits until a screen line contains `text`.
    std::vector<std::string> waitForText(const std::string& terminal, std::string_view text,
                                         std::chrono::milliseconds timeout = kGiveUp) const;

private:
    // In /tmp: the server's unix socket lies in it.
    vexo::testing::ScratchFolder root_{vexo::testing::ScratchPlace::sockets};
    CorePaths paths_;
};

// The next "event" notice on a subscribed client (other notices are skipped); null on time-out.
base::Json nextEvent(CoreClient& client, std::chrono::milliseconds timeout = kGiveUp);
// A string member of a JSON object, or "" when there is none.
std::string text(const base::Json& value, std::string_view key);

}  // namespace vexo::core::testing
