// Clone names, status and message rules, failure details and hidden passwords.

#include "RepoRules.h"

#include "Base/TextShaping.h"

#include <cctype>
#include <optional>
#include <vector>

namespace cuebook {

namespace {

std::vector<std::string_view> pieces(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

// The digits right after the first "<label>", as a number; 0 when there are none.
std::int64_t countAfter(std::string_view rest, std::string_view label) {
    const std::size_t at = rest.find(label);
    if (at == std::string_view::npos) return 0;
    std::int64_t value = 0;
    for (std::size_t i = at + label.size(); i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i)
        value = value * 10 + (rest[i] - '0');
    return value;
}

// Where the password of "scheme://user:password@host..." lies: the ":" before it and the "@" after.
std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::size_t authority = scheme + 3;
    std::size_t end = address.find_first_of("/?#", authority);
    if (end == std::string_view::npos) end = address.size();
    const std::size_t at = address.rfind('@', end);
    if (at == std::string_view::npos || at < authority) return std::nullopt;
    const std::size_t colon = address.find(':', authority);
    if (colon == std::string_view::npos || colon > at) return std::nullopt;
    return std::pair{colon, at};
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string repoName(std::string_view address) {
    const std::vector<std::string_view> parts = pieces(address, "/:");
    std::string name = parts.empty() ? "prompts" : std::string(parts.back());
    if (name.ends_with(".git")) name.resize(name.size() - 4);
    return name.empty() ? "prompts" : name;
}

RepoStatus parseStatus(std::string_view output) {
    RepoStatus status;
    for (std::string_view line : pieces(output, "\n")) {
        if (!line.starts_with("## ")) {
            ++status.changed;
            continue;
        }
        const std::string_view rest = line.substr(3);
        status.branch = std::string(rest.substr(0, rest.find("...")));
        status.ahead = countAfter(rest, "ahead ");
        status.behind = countAfter(rest, "behind ");
    }
    return status;
}

std::string suggestedMessage(std::string_view shortStatus) {
    std::vector<std::string> names;
    for (std::string_view line : pieces(shortStatus, "\n")) {
        std::string name(line.size() > 3 ? line.substr(3) : std::string_view());
        const std::size_t slash = name.rfind('/');
        const std::size_t dot = name.rfind('.');
        // The extension of the last component only; a leading dot names a file, not an extension.
        const std::size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
        if (dot != std::string::npos && dot > lastStart) name.resize(dot);
        if (!name.empty()) names.push_back(std::move(name));
    }
    if (names.empty()) return "Update prompts";
    std::string message = "Update ";
    for (std::size_t i = 0; i < names.size() && i < 4; ++i) message += (i ? ", " : "") + names[i];
    if (names.size() > 4) message += ", and " + std::to_string(names.size() - 4) + " more";
    return message;
}

std::string failureDetail(const vexo::ProcessResult& result) {
    if (result.launchError) return *result.launchError;
    const std::string_view error = vexo::base::text::trimmed(result.error);
    if (!error.empty()) return std::string(error);
    return std::string(vexo::base::text::trimmed(result.output));
}

std::string withoutPassword(std::string_view address) {
    std::string shown(address);
    if (auto span = passwordSpan(address)) shown.erase(span->first, span->second - span->first);
    return shown;
}

std::string hidingPassword(std::string text, std::string_view address) {
    const auto span = passwordSpan(address);
    if (!span) return text;
    replaceAll(text, address, withoutPassword(address));
    // git may quote the password part alone, or percent-decoded parts of the address around it.
    replaceAll(text, address.substr(span->first, span->second - span->first + 1), "@");
    return text;
}

}  // namespace cuebook
