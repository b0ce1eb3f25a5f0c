// Where the notes live and how a notes file is read.

#include "NotesFiles.h"

#include "Kit/PluginScope.h"

#include "Base/FileIO.h"
#include "Base/Utf8Repair.h"

#include <system_error>

namespace jotter {

std::filesystem::path notesFolder(vexo::PluginScope& scope) {
    if (std::optional<vexo::URL> folder = scope.dataFolder()) return folder->filePath();
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return (error ? std::filesystem::path("/tmp") : temporary) / "vexo-notes";
}

std::string readNote(const std::filesystem::path& file) {
    std::string text;
    try {
        text = vexo::base::readTextFile(file);
    } catch (const std::exception&) {
        return {};  // a note that cannot be read shows as empty until the person edits it
    }
    // Text that is not UTF-8 shows as empty rather than repaired, so no edit saves a changed copy.
    return vexo::base::repairUtf8(text) == text ? text : std::string();
}

}  // namespace jotter
