// Where each agent reads its global instructions, and how that file stands.

#include "GlobalTarget.h"

#include "Base/FileIO.h"
#include "Base/TranscriptFolder.h"
#include "Base/UserFolders.h"

#include <cstdlib>
#include <system_error>

namespace cuebook {

namespace fs = std::filesystem;

namespace {

// Finds each agent's instructions file and classifies it against a library's source file. A
// symbolic link that resolves to the source is settled first, then a missing file, and only then
// are contents compared, by type and size before any bytes are read. Errors never leave the
// comparison: they count as a difference.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(a, error)) || !fs::is_regular_file(b, error)) return false;
    if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
    try {
        return vexo::base::readFile(a) == vexo::base::readFile(b);
    } catch (const vexo::base::FileError&) {
        return false;  // unreadable: not the same file as far as anyone can tell
    }
}

}  // namespace

std::string_view displayName(GlobalTarget::Agent agent) {
    switch (agent) {
    case GlobalTarget::Agent::claude: return "Claude Code";
    case GlobalTarget::Agent::codex: return "Codex";
    case GlobalTarget::Agent::copilot: return "Copilot CLI";
    }
    return {};
}

std::string GlobalTarget::id() const { return std::string(displayName(agent)); }

std::vector<std::pair<GlobalTarget::Agent, fs::path>> GlobalTarget::paths() {
    const char* copilot = std::getenv("COPILOT_HOME");
    // A variable that is set but empty counts as unset, so the folder falls back to the one under
    // home.
    const fs::path copilotHome =
        copilot && *copilot ? fs::path(copilot) : vexo::base::homeFolder() / ".copilot";
    return {
        {Agent::claude, vexo::base::claudeHome() / "CLAUDE.md"},
        {Agent::codex, vexo::base::codexHome() / "AGENTS.md"},
        {Agent::copilot, copilotHome / "copilot-instructions.md"},
    };
}

GlobalTarget::State GlobalTarget::stateOf(const fs::path& path, const fs::path& source) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        std::error_code unresolved;
        // canonical follows the whole chain of links, so source must be resolved too or the two
        // paths would not match.
        const fs::path resolved = fs::canonical(path, unresolved);
        if (!unresolved && resolved == source) return State::linked;
    }
    // status follows links, so a dangling link counts as missing. A link to some other file ends
    // as differs even with equal bytes, since sameBytes wants a regular file at the path itself.
    if (!fs::exists(fs::status(path, error))) return State::missing;
    return sameBytes(path, source) ? State::same : State::differs;
}

}  // namespace cuebook
