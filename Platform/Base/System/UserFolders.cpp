// The home folder, the XDG data, state and cache folders, and paths written with a tilde.

#include "Base/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vexo::base {

namespace {

// Finds the user's base folders and converts paths to and from their tilde form. The data, state
// and cache folders each come from a variable holding an absolute path, else from a fixed place
// under the home folder, which itself comes from HOME or the password database. The home folder is
// looked up anew on each call, so a changed environment takes effect at once.
std::filesystem::path fromVariable(const char* name, const char* underHome) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative paths; an empty value counts as unset.
    if (value && value[0] == '/') return value;
    return homeFolder() / underHome;
}

}  // namespace

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry, so the found pointer must be tested as
    // well.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    throw std::runtime_error("Cannot find the home folder: HOME is not set and the user has no password entry");
}

std::filesystem::path dataHome() { return fromVariable("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path stateHome() { return fromVariable("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path cacheHome() { return fromVariable("XDG_CACHE_HOME", ".cache"); }

// Splits "~ann/x" into the user "ann" and the rest "/x"; an empty user means this process's own
// home. An unknown user leaves the path as written.
std::string expandingTilde(const std::string& path) {
    if (!path.starts_with('~')) return path;
    std::size_t slash = path.find('/');
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (user.empty()) return homeFolder().string() + rest;
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return path;
    return std::string(found->pw_dir) + rest;
}

// With no home folder to be found the path comes back unchanged, whereas expanding "~" lets the
// exception through.
std::string abbreviatingHome(const std::string& path) {
    std::string home;
    try {
        home = homeFolder().string();
    } catch (const std::runtime_error&) {
        return path;
    }
    return abbreviatingHome(path, home);
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // The match must end at a slash or the end of the path: with home "/home/ann", "/home/ann/x"
    // becomes "~/x" but "/home/anna" stays whole.
    bool inside = path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/');
    // A home of "/" is never abbreviated.
    if (home.size() > 1 && inside) return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

}  // namespace vexo::base
