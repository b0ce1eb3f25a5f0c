#pragma once

// Where a core session lives: the session name and the files of its server in a per-user runtime
// folder. The folder is $XDG_RUNTIME_DIR/mustr-core when that variable holds an absolute path,
// else /tmp/mustr-core-<uid>; it is made with mode 0700 and must belong to the user.
// Each session has a socket (<name>.sock, mode 0600), a lock file the running server holds
// (<name>.lock) and the server's log (<name>.log). Any thread.

#include <filesystem>
#include <string>

namespace vexo::core {

struct CorePaths {
    std::string session;  // the session name as given (MX_SESSION)
    std::filesystem::path folder;
    std::filesystem::path socket;
    std::filesystem::path lock;
    std::filesystem::path log;

    // From MX_SESSION (default "default") and XDG_RUNTIME_DIR. Throws CoreFailure when the socket
    // path would not fit a unix socket address.
    static CorePaths fromEnvironment();
    // For `session` in `folder` (used as given).
    static CorePaths at(const std::filesystem::path& folder, const std::string& session);
};

// The file name stem of a session: bytes other than ASCII letters, digits, "-" and "_", and a
// leading ".", are written as %XX, so any session name gives one plain file name.
std::string sessionFileStem(const std::string& session);

// Makes the folder (mode 0700) when it is missing, and its parent too (0700) when only the parent
// is missing, and checks that it is a real folder of this user that no one else can enter; a
// folder of ours with looser permissions is tightened. Throws CoreFailure otherwise.
void prepareRuntimeFolder(const std::filesystem::path& folder);

}  // namespace vexo::core
