#pragma once

// Opening files as documents: each file goes to the first registered document type that claims
// its extension (letter case ignored), the files of one type together in one call, in the order
// given. What no type claims is handed back. Used for files named on `vexo`'s command line and
// files dropped on the main window where no view takes them. Main thread.

#include "Host/ContributionRegistry.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexo::host {

struct DocumentOpening {
    // A failure a document type's closure threw: the type's id and what it said.
    using Failed = std::function<void(const std::string& type, const std::string& message)>;

    // The files no document type claims, in the order given.
    static std::vector<std::filesystem::path> open(const ContributionRegistry& registry,
                                                   const std::vector<std::filesystem::path>& files,
                                                   const Failed& failed);
};

}  // namespace vexo::host
