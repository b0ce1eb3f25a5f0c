// Reading a GitHub repository from a git remote address.

#include "GitHubRepo.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vexo::mergeway {

namespace {

// Reads an owner and a name from a remote in either URL form or user@host:path form, and builds
// the pull-request page from them. Both forms need the expected host, compared without regard to
// case, and share one path parser; whatever does not fit gives nothing.
bool sameHost(std::string_view host) {
    return std::ranges::equal(host, GitHubRepo::webHost, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::optional<GitHubRepo> fromPath(std::string_view path) {
    std::vector<std::string_view> pieces;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view piece = path.substr(0, slash);
        // Empty pieces are dropped, so "/owner/name.git/" still yields two.
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    if (pieces.size() != 2) return std::nullopt;
    std::string_view name = pieces[1];
    if (name.ends_with(".git")) name.remove_suffix(4);
    // A name that was only ".git" is empty by now.
    if (name.empty()) return std::nullopt;
    return GitHubRepo{std::string(pieces[0]), std::string(name)};
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

}  // namespace

std::optional<GitHubRepo> GitHubRepo::fromRemote(std::string_view remote) {
    while (!remote.empty() && (remote.front() == ' ' || remote.front() == '\t')) remote.remove_prefix(1);
    while (!remote.empty() && (remote.back() == ' ' || remote.back() == '\t')) remote.remove_suffix(1);

    URL address{std::string(remote)};
    if (!address.scheme().empty() && !address.host().empty()) {
        if (!sameHost(address.host())) return std::nullopt;
        return fromPath(address.path());
    }
    // The form without a scheme, such as user@host:owner/name.git, has its host between the "@"
    // and the next colon.
    std::size_t at = remote.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view afterAt = remote.substr(at + 1);
    std::size_t colon = afterAt.find(':');
    if (colon == std::string_view::npos || !sameHost(afterAt.substr(0, colon))) return std::nullopt;
    return fromPath(afterAt.substr(colon + 1));
}

std::optional<URL> GitHubRepo::pulls() const {
    // Parsing does not check characters, so a repository can be read and still have no page. Dot
    // names are refused because URL paths treat them as steps.
    if (!std::ranges::all_of(owner, isNameCharacter) || !std::ranges::all_of(name, isNameCharacter)) return std::nullopt;
    if (owner == "." || owner == ".." || name == "." || name == "..") return std::nullopt;
    return URL("https://" + std::string(webHost) + "/" + owner + "/" + name + "/pulls");
}

}  // namespace vexo::mergeway
