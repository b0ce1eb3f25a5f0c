#pragma once

// The notes folder and reading a note: the plain UTF-8 text of one notes file, with no framing.
// Main thread (the folder) and any thread (reading).

#include "Kit/Forward.h"

#include <filesystem>
#include <string>

namespace jotter {

// The plug-in's data folder; without one, "vexo-notes" in the system's temporary folder.
std::filesystem::path notesFolder(vexo::PluginScope& scope);

// The file's whole text; the empty text when it is missing, cannot be read or is not UTF-8.
std::string readNote(const std::filesystem::path& file);

}  // namespace jotter
