// The agents' homes, the transcript folder key, transcript paths and the Codex link folder.

#include "Base/TranscriptFolder.h"

#include "Base/Graphemes.h"
#include "Base/UserFolders.h"

#include <algorithm>
#include <cstdlib>

namespace vexo::base {

namespace {

// Works out where an agent's files lie: each home comes from its environment variable when that is
// set and not empty, else from a dot folder in the user's home. A transcript path joins a home,
// the key made from the working folder and the thread's ID, which is checked first.
bool isASCIIAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::filesystem::path claudeHome() {
    if (const char* dir = std::getenv("CLAUDE_CONFIG_DIR"); dir && dir[0] != '\0') return dir;
    return homeFolder() / ".claude";
}

std::filesystem::path codexHome() {
    if (const char* dir = std::getenv("CODEX_HOME"); dir && dir[0] != '\0') return dir;
    return homeFolder() / ".codex";
}

std::filesystem::path codexLinkFolder() { return dataHome() / "VEXO" / "Codex"; }

// Each character that is not an ASCII letter or digit becomes one dash, so "/a/b.c" gives
// "-a-b-c". Different folders can share a key: "/a-b" and "/a/b" both give "-a-b".
std::string transcriptFolderKey(std::string_view folder) {
    std::string key;
    key.reserve(folder.size());
    bool ascii = std::none_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii) {
        // In ASCII only a CR LF pair joins two bytes into one character.
        for (std::size_t i = 0; i < folder.size(); ++i) {
            char c = folder[i];
            if (c == '\r' && i + 1 < folder.size() && folder[i + 1] == '\n') ++i;
            key.push_back(isASCIIAlphanumeric(c) ? c : '-');
        }
        return key;
    }
    // Counting by grapheme gives a character of several bytes one dash, not one per byte.
    for (std::string_view character : graphemes(folder))
        key.push_back(character.size() == 1 && isASCIIAlphanumeric(character[0]) ? character[0] : '-');
    return key;
}

// The ID becomes part of a file name, so it must not add a path level or cut the C string short.
bool isPlainThreadID(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> transcriptPath(std::string_view id, std::string_view folder,
                                                    const std::filesystem::path& home) {
    if (!isPlainThreadID(id)) return std::nullopt;
    return home / "projects" / transcriptFolderKey(folder) / (std::string(id) + ".jsonl");
}

}  // namespace vexo::base
