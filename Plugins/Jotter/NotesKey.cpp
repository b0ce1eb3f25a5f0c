// The notes file a key names, and the keys that name none.

#include "NotesKey.h"

#include <string>

namespace jotter {

bool isNoteKey(std::string_view key) {
    if (key.empty() || key == "." || key == "..") return false;
    return key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> notesFile(const std::filesystem::path& folder, std::string_view key) {
    if (!isNoteKey(key)) return std::nullopt;
    return folder / (std::string(key) + ".md");
}

}  // namespace jotter
