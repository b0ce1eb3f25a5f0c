// Preparing a Copilot CLI session's instructions folder.

#include "Instructions.h"

#include "Base/FileIO.h"
#include "Base/Uuid.h"

#include <exception>
#include <string>
#include <system_error>

namespace vexo::wingman {

// Builds one session's instructions file under the support folder and returns the folder above
// .github, the one that program() adds to COPILOT_CUSTOM_INSTRUCTIONS_DIRS.
std::optional<std::filesystem::path> instructionsFolder(const std::filesystem::path& support, std::string_view id,
                                                        std::string_view text) {
    if (!base::Uuid::fromString(id)) return std::nullopt;
    std::filesystem::path folder = support / "instructions" / id;
    std::filesystem::path file = folder / ".github/instructions/vexo.instructions.md";
    std::string content = "---\napplyTo: \"**\"\n---\n\n" + std::string(text) + "\n";

    std::error_code error;
    // Folders that already exist are no error, so a repeated call gets through.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return std::nullopt;
    try {
        // An equal file is left untouched and keeps its modification time.
        if (base::readTextFile(file) == content) return folder;
    } catch (const std::exception&) {
        // No readable file yet: write it.
    }
    try {
        base::writeFileAtomically(file, content);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace vexo::wingman
