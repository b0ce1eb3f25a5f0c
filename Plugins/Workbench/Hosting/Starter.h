#pragma once

// The starter files of a new project: a README and a one-page site, and for a hosted project the
// two files that tell the hosting service what the repository publishes and where.

#include <string>

namespace vexo::workbench {

struct Starter {
    // Makes `folder` with its missing parents and writes the files, each atomically, replacing a
    // file of the same name. Throws std::filesystem::filesystem_error (or the ULID's error) at the
    // first failure; files written before stay.
    static void write(const std::string& folder, const std::string& name, const std::string& slug, bool hosted);
};

}  // namespace vexo::workbench
