// The session name and the runtime folder with the socket, lock and log paths of a core session.

#include "CorePaths.h"

#include "CoreFailure.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vexo::core {

namespace {

// Derives a session's file paths from the environment and prepares the folder that holds them.
// fromEnvironment picks session and folder and passes them to at, which builds the names and
// checks the socket's length. Neither touches the disk; prepareRuntimeFolder does that and has to
// run before files are created there.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// "a/b" becomes "a%2Fb" and ".x" becomes "%2Ex". "%" is escaped as well, so two different sessions
// cannot share a stem.
std::string sessionFileStem(const std::string& session) {
    std::string stem;
    for (std::size_t i = 0; i < session.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(session[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || (c == '.' && i > 0);
        if (plain) {
            stem += static_cast<char>(c);
        } else {
            // Room for "%", two digits and the terminator; the unsigned byte keeps the value
            // within two digits.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            stem += hex;
        }
    }
    return stem;
}

CorePaths CorePaths::at(const std::filesystem::path& folder, const std::string& session) {
    std::string stem = sessionFileStem(session);
    CorePaths paths{session, folder, folder / (stem + ".sock"), folder / (stem + ".lock"), folder / (stem + ".log")};
    // Equality is refused too, to leave a byte for the terminator: with Linux's 108 bytes the
    // longest path is 107. CoreClient::connect copies the path relying on this.
    if (paths.socket.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
        throw CoreFailure("bad-environment", "the socket path " + paths.socket.native() + " is too long");
    }
    return paths;
}

CorePaths CorePaths::fromEnvironment() {
    std::string session = environmentValue("MX_SESSION");
    if (session.empty()) session = "default";
    std::string runtime = environmentValue("XDG_RUNTIME_DIR");
    // An empty or relative value is ignored in favour of the folder in /tmp, whose name holds the
    // user id to keep users apart.
    std::filesystem::path folder = !runtime.empty() && runtime.front() == '/'
                                       ? std::filesystem::path(runtime) / "mustr-core"
                                       : std::filesystem::path("/tmp") / ("mustr-core-" + std::to_string(::geteuid()));
    return at(folder, session);
}

void prepareRuntimeFolder(const std::filesystem::path& folder) {
    bool made = ::mkdir(folder.c_str(), 0700) == 0;
    // A runtime folder ($XDG_RUNTIME_DIR) that is missing, though the folder it belongs in is
    // there, is made too (private), as the login would have made it.
    if (!made && errno == ENOENT && folder.has_parent_path() &&
        (::mkdir(folder.parent_path().c_str(), 0700) == 0 || errno == EEXIST)) {
        made = ::mkdir(folder.c_str(), 0700) == 0;
    }
    if (!made && errno != EEXIST) {
        throw CoreFailure("io", "cannot make the folder " + folder.native() + ": " + systemMessage(errno));
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below.
    if (::lstat(folder.c_str(), &info) != 0) {
        throw CoreFailure("io", "cannot examine the folder " + folder.native() + ": " + systemMessage(errno));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        throw CoreFailure("unsafe-folder", folder.native() + " is not a folder of this user");
    }
    // 077 selects the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and is
    // not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw CoreFailure("unsafe-folder", "cannot restrict the folder " + folder.native() + ": " + systemMessage(errno));
    }
}

}  // namespace vexo::core
