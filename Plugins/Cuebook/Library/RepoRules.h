#pragma once

// The text rules of library repositories: a clone's folder name, git's short status, the suggested
// commit message, a failed command's detail, and the address as it may be shown (without the
// password a person typed into it). Pure functions; any thread.

#include "Kit/Process.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cuebook {

struct RepoStatus {
    std::int64_t changed = 0;
    std::int64_t ahead = 0;
    std::int64_t behind = 0;
    std::string branch;

    friend bool operator==(const RepoStatus&, const RepoStatus&) = default;
};

// The last piece of the address split at "/" and ":", without ".git"; "prompts" when none is left.
std::string repoName(std::string_view address);

// Reads `git status --porcelain=v1 --branch`: the "## " line gives the branch and the counts ahead
// and behind, every other line is one change.
RepoStatus parseStatus(std::string_view output);

// "Update " and the first four changed names without their extension, ", and N more" past four;
// "Update prompts" when nothing changed. Reads `git status --porcelain=v1`.
std::string suggestedMessage(std::string_view shortStatus);

// Why the command failed: the launch error, else its trimmed error output, else its trimmed output.
std::string failureDetail(const vexo::ProcessResult& result);

// The address with any password in its user part left out ("https://ann:secret@host/x" gives
// "https://ann@host/x"); other addresses unchanged.
std::string withoutPassword(std::string_view address);
// The text with every appearance of the address's password part removed, as `withoutPassword`
// does, for git's messages that quote the address.
std::string hidingPassword(std::string text, std::string_view address);

}  // namespace cuebook
