#pragma once

// The folder of the system's instructions for one Copilot CLI session, which the CLI reads at
// start: support/instructions/<id>/.github/instructions/vexo.instructions.md, applying to every
// file. Only a session id in UUID form names a folder. Any thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vexo::wingman {

// Writes the instructions file unless it already holds exactly this text; the folder, or none
// when the id is no UUID or the file cannot be written.
std::optional<std::filesystem::path> instructionsFolder(const std::filesystem::path& support, std::string_view id,
                                                        std::string_view text);

}  // namespace vexo::wingman
