// The engine home, its derived names, the probe for a running engine, the program file identity
// and the terminal core's environment.

#include "Wire/EngineHome.h"

#include "Base/Fnv1a.h"
#include "Base/Graphemes.h"
#include "Base/UserFolders.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vexo::wire {

namespace {

// A variable set to the empty string counts as unset.
std::optional<std::string> nonEmpty(const base::Environment& environment, const std::string& name) {
    auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// "." and ".." resolved lexically, no trailing slash (links are not followed).
std::string standardized(const std::filesystem::path& path) {
    // Normalizing keeps a trailing slash, so "/a/b/../c/" becomes "/a/c/" and the loop then cuts
    // it to "/a/c". The size test keeps the root "/" from becoming empty.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::size_t maxSocketPathLength() {
    // One byte is reserved for the terminating zero; on Linux, where `sun_path` has 108 bytes,
    // this gives 107.
    return sizeof(sockaddr_un::sun_path) - 1;
}

std::string EngineHome::socket() const { return (home / "engine.sock").string(); }
std::string EngineHome::port() const { return (home / "engine.port").string(); }
std::filesystem::path EngineHome::approvals() const { return home / "devices.json"; }

// The log lies in the state folder, not in the home, so variant and instance go into its name to
// keep logs apart. Variant "dev" with instance "a" gives "dev-a-engine.jsonl"; a release without
// an instance gives plain "engine.jsonl".
std::filesystem::path EngineHome::log() const {
    std::string name;
    if (variant != "release") name += variant + "-";
    if (instance) name += *instance + "-";
    name += "engine.jsonl";
    return base::stateHome() / "VEXO" / name;
}

bool EngineHome::isDefault() const {
    return standardized(home) == standardized(defaultHome(variant));
}

std::string EngineHome::core() const {
    if (isDefault()) {
        const std::string name = variant == "release" ? "vexo" : "vexo-" + variant;
        // The cut at 16 graphemes leaves room for "vexo-" and the first 11 of the variant.
        return std::string(base::graphemePrefix(name, 16));
    }
    char hex[16];
    // Any other home is told apart by a hash of its standardized path, so "/x/home" and "/x/home/"
    // get the same name. The variant plays no part here. At most eight hex digits are written,
    // without padding, which fits the buffer.
    std::snprintf(hex, sizeof hex, "%x", base::fnv1a32(standardized(home)));
    return std::string("vexo-") + hex;
}

EngineHome EngineHome::forVariant(std::string_view variant, const base::Environment& environment) {
    // VEXO_HOME replaces the default home for every variant, and a relative path is resolved
    // against the current directory. VEXO_INSTANCE is read only in this branch and has no effect
    // without VEXO_HOME.
    if (auto path = nonEmpty(environment, "VEXO_HOME")) {
        return EngineHome{std::filesystem::absolute(*path), std::string(variant),
                          nonEmpty(environment, "VEXO_INSTANCE")};
    }
    return EngineHome{defaultHome(variant), std::string(variant), std::nullopt};
}

std::filesystem::path EngineHome::defaultHome(std::string_view variant) {
    std::filesystem::path folder = base::dataHome() / "VEXO";
    if (variant == "release") return folder;
    return folder / std::string(variant);
}

// On success the caller owns the descriptor and must close it. Every failure gives nullopt, with
// the socket already closed.
std::optional<int> EngineHome::connect(const std::string& path) {
    if (path.size() > maxSocketPathLength()) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero terminator is not copied: `address` starts zeroed and the length check above leaves
    // at least one byte after the path.
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

namespace Binary {

// Replacing the file by a rename changes the inode, and rewriting it in place changes the
// modification time, so either shows as a new identity. The nanoseconds are not padded; compare
// the text for equality only.
std::optional<std::string> identity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::to_string(info.st_ino) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace Binary

namespace CleanEnvironment {

base::Environment forMX(std::string_view session, base::Environment environment) {
    // `environment` is a copy, so the caller's map keeps these entries. With VEXO_HOME gone,
    // `forVariant` given this result falls back to the default home.
    std::erase_if(environment, [](const auto& entry) {
        const std::string& name = entry.first;
        return name.starts_with("CLAUDE") || name == "VEXO_SESSION" || name == "VEXO_HOME";
    });
    environment.insert_or_assign("MX_SESSION", std::string(session));
    return environment;
}

base::Environment forMX(std::string_view session) {
    return forMX(session, base::inheritedEnvironment());
}

}  // namespace CleanEnvironment

}  // namespace vexo::wire
