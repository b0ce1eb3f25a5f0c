#pragma once

// What tests keep for a person to look at after the run (gallery pages, their screenshots): the
// build's test-artifacts folder.

#include "TestSupport/BuildFolders.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vexo::testing {

// The folder, made when missing.
inline std::filesystem::path artefactFolder() {
    const std::filesystem::path folder = detail::buildFolder() / "test-artifacts";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes the file of the name among the artefacts, replacing an earlier one; returns its path.
inline std::filesystem::path writeArtefact(const std::string& name, std::string_view text) {
    const std::filesystem::path file = artefactFolder() / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
}

}  // namespace vexo::testing
