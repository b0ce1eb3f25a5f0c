// Reading git's machine-readable status into counts, and the texts the panel shows of them.

#include "GitStatus.h"

#include "Kit/GitCommand.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vexo::dossier {
namespace {

// A decimal integer, or 0 when the text is not one.
std::int64_t gitStatusNumber(std::string_view text) {
    // `from_chars` accepts a leading minus but no plus. The end check refuses trailing text: "12"
    // gives 12, while "12x", an empty text and a number too large for 64 bits give 0.
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

// Goes through the text line by line and skips kinds it does not know. The branch is settled only
// after the last line, so the order of the headers does not matter.
GitStatus GitStatus::parse(std::string_view porcelain) {
    GitStatus status;
    std::optional<std::string> head;
    std::optional<std::string> commit;
    while (!porcelain.empty()) {
        // A last line without a newline makes `find` return npos; both `min` calls then stop at
        // the end of the text.
        const std::size_t end = std::min(porcelain.find('\n'), porcelain.size());
        const std::string_view line = porcelain.substr(0, end);
        porcelain.remove_prefix(std::min(end + 1, porcelain.size()));
        if (line.empty()) continue;
        if (line.starts_with("# branch.head ")) {
            const std::string_view name = line.substr(14);
            // Leaving `head` empty for a detached checkout is what lets the commit stand in at the
            // end.
            head = name == "(detached)" ? std::nullopt : std::optional<std::string>(name);
        } else if (line.starts_with("# branch.oid ")) {
            commit = std::string(line.substr(13, 8));
        } else if (line.starts_with("# branch.ab ")) {
            // For "+2 -1" the pieces are "+2" and "-1", giving ahead 2 and behind 1. Git omits
            // this header without an upstream, and both counts stay 0.
            std::vector<std::string_view> pieces;
            std::string_view rest = line.substr(12);
            while (!rest.empty()) {
                const std::size_t space = std::min(rest.find(' '), rest.size());
                if (space > 0) pieces.push_back(rest.substr(0, space));
                rest.remove_prefix(std::min(space + 1, rest.size()));
            }
            if (pieces.size() == 2) {
                // Drops the sign, since a plus would turn the number into 0. Pieces are never
                // empty, so `substr(1)` stays in range.
                status.ahead = gitStatusNumber(pieces[0].substr(1));
                status.behind = gitStatusNumber(pieces[1].substr(1));
            }
        } else if (line.starts_with("1 ") || line.starts_with("2 ")) {
            // The first letter is the index, the second the working tree, and '.' means unchanged.
            // "MM" therefore counts once as staged and once as modified.
            const std::string_view states = line.substr(2, 2);
            if (states.size() == 2) {
                if (states[0] != '.') ++status.staged;
                if (states[1] != '.') ++status.modified;
            }
        } else if (line.starts_with("u ")) {
            ++status.conflicted;
        } else if (line.starts_with("? ")) {
            ++status.untracked;
        }
    }
    if (head) status.branch = std::move(head);
    else if (commit) status.branch = "detached at " + *commit;
    return status;
}

std::optional<GitStatus> GitStatus::read(const std::string& folder) {
    return read(folder, GitCommand(std::string(GitCommand::defaultProgram), runLimit));
}

std::optional<GitStatus> GitStatus::read(const std::string& folder, const GitCommand& git) {
    // The folder comes from a transcript: a relative one would be taken from git's own folder.
    std::error_code error;
    // The overload with an error code does not throw; a folder that cannot be examined counts as
    // missing.
    if (folder.empty() || folder.front() != '/' || !std::filesystem::exists(folder, error)) return std::nullopt;
    std::optional<std::string> output = git.output({"--no-optional-locks", "status", "--porcelain=v2", "--branch"}, folder);
    if (!output) return std::nullopt;
    return parse(*output);
}

std::string GitStatus::summary() const {
    std::string text;
    // Conflicts come first, and counts of zero are left out.
    for (auto [count, word] : {std::pair{conflicted, " conflicted"}, std::pair{staged, " staged"},
                               std::pair{modified, " modified"}, std::pair{untracked, " untracked"}}) {
        if (count <= 0) continue;
        if (!text.empty()) text += " · ";
        text += std::to_string(count) + word;
    }
    return text.empty() ? "clean" : text;
}

std::optional<std::string> GitStatus::branchLine() const {
    if (!branch) return std::nullopt;
    std::string line = *branch;
    if (ahead > 0) line += " ↑" + std::to_string(ahead);
    if (behind > 0) line += " ↓" + std::to_string(behind);
    return line;
}

}  // namespace vexo::dossier
