// A repository's API path and its reading from git remote URLs.

#include "API/ForgelyRepo.h"

#include "Base/TextCase.h"
#include "Kit/PathSegment.h"
#include "Kit/URL.h"

#include <algorithm>

namespace vexo::conveyor {

namespace {

// An empty host matches nothing, even when the list itself holds an empty entry.
bool sameHost(std::string_view host, const std::vector<std::string>& hosts) {
    std::string lowered = base::lowercased(host);
    return !lowered.empty() &&
           std::ranges::any_of(hosts, [&](const std::string& one) { return base::lowercased(one) == lowered; });
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Empty pieces between slashes are skipped, so "/owner/name.git/" still gives "owner" and "name",
// while "a/b/c" gives three parts and no repository.
std::optional<ForgelyRepo> ownerAndName(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A missing slash puts `end` at the path's size, so the last piece is taken and `start` then
    // passes the size, ending the loop.
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() != 2) return std::nullopt;
    // A name that is just ".git" becomes empty here, which is why emptiness is checked afterwards.
    if (parts[1].ends_with(".git")) parts[1].resize(parts[1].size() - 4);
    if (parts[0].empty() || parts[1].empty()) return std::nullopt;
    return ForgelyRepo{parts[0], parts[1]};
}

}  // namespace

std::string segment(std::string_view text) { return pathSegment(text).value_or(std::string(text)); }

std::string ForgelyRepo::path() const { return "/repos/" + segment(owner) + "/" + segment(name); }

std::optional<ForgelyRepo> ForgelyRepo::remote(std::string_view text, const std::vector<std::string>& hosts) {
    text = trimmedBlanks(text);
    URL url{std::string(text)};
    std::string scheme = url.scheme();
    // "host:path" reads as a scheme too; an URL has "//" and an authority after its scheme.
    if (!scheme.empty() && text.substr(scheme.size()).starts_with("://")) {
        std::string host = url.host();
        if (!host.empty()) {
            // A URL with a host is settled here; falling through could let an "@" and ":" later in
            // its path pass as the scp form of a listed host.
            if (!sameHost(host, hosts)) return std::nullopt;
            return ownerAndName(url.path());
        }
    }
    // In "git@host:owner/name.git" the host is what lies between the first "@" and the next ":".
    // The user before it is not compared, but without an "@" there is no match.
    std::size_t at = text.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t colon = text.find(':', at + 1);
    if (colon == std::string_view::npos) return std::nullopt;
    if (!sameHost(text.substr(at + 1, colon - at - 1), hosts)) return std::nullopt;
    return ownerAndName(text.substr(colon + 1));
}

}  // namespace vexo::conveyor
