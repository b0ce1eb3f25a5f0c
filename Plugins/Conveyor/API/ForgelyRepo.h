#pragma once

// A repository on Forgely: its owner and name, its full name, its API path, and the repository a
// git remote URL names when the remote is on one of the service's hosts. A plain value, any thread.

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::conveyor {

// The text as one path segment of a request; "", "." and ".." stay as they are, for the account's
// address rule to refuse.
std::string segment(std::string_view text);

struct ForgelyRepo {
    std::string owner;
    std::string name;

    // "owner/name".
    std::string fullName() const { return owner + "/" + name; }
    // "/repos/", the owner and the name, each exactly one path segment (percent-encoded).
    std::string path() const;

    // The repository of a remote URL as a git configuration writes it (an URL with a scheme, or the
    // scp form "user@host:owner/name.git"), when its host is one of `hosts` (letter case ignored)
    // and its path holds exactly owner and name; a trailing ".git" (exact case) is dropped once.
    static std::optional<ForgelyRepo> remote(std::string_view text, const std::vector<std::string>& hosts);

    friend auto operator<=>(const ForgelyRepo&, const ForgelyRepo&) = default;
};

}  // namespace vexo::conveyor

template <>
struct std::hash<vexo::conveyor::ForgelyRepo> {
    std::size_t operator()(const vexo::conveyor::ForgelyRepo& repo) const noexcept {
        return std::hash<std::string>()(repo.owner) * 31 + std::hash<std::string>()(repo.name);
    }
};
