#pragma once

// Which GitHub repository a project is: its owner and name as read from a git remote address, and
// the web page of its open pull requests. A plain value, any thread.

#include "Kit/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo::mergeway {

struct GitHubRepo {
    static constexpr std::string_view webHost = "github.com";

    std::string owner;
    std::string name;  // without a trailing ".git"

    // The repository a remote address names: "https://github.com/acme/site.git",
    // "git@github.com:acme/site.git", "ssh://git@github.com/acme/site"; nothing for any other host
    // or a path that is not exactly owner and name.
    static std::optional<GitHubRepo> fromRemote(std::string_view remote);

    // https://github.com/<owner>/<name>/pulls; nothing when the owner or name holds a character
    // that GitHub never puts in either, so no link is offered for it.
    std::optional<URL> pulls() const;

    friend bool operator==(const GitHubRepo&, const GitHubRepo&) = default;
};

}  // namespace vexo::mergeway
