#pragma once

// Reading and writing the host's own JSON files. Reading is tolerant: a file that is missing reads
// as empty, and one that cannot be read as what it should hold is kept aside under a new name,
// never overwritten, so nothing a person might want back is lost. Writing is atomic. Main thread.

#include "Base/Dates.h"
#include "Base/Json.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::host {

// What happened to a file that could not be read: why, and where it now lies (nothing when it
// could not be moved either).
struct SetAside {
    std::string reason;
    std::optional<std::filesystem::path> movedTo;

    // "<file>: <reason>; kept as <moved to>" or "...; could not be moved".
    std::string describe(const std::filesystem::path& file) const;
};

// The JSON value in `file`, or nothing when the file is missing. A file that cannot be read or
// parsed, or whose value `accept` refuses, is renamed to "<name>.corrupt-<time>" (with "-2", "-3"
// ... when that name is taken), `setAside` is told, and the result is nothing.
std::optional<base::Json> readJsonFile(const std::filesystem::path& file, base::Date now,
                                       const std::function<bool(const base::Json&)>& accept,
                                       const std::function<void(const SetAside&)>& setAside);

// Writes the value compactly and atomically, creating the folder when missing. Throws
// base::FileError; a value holding a number that is not finite throws std::invalid_argument.
void writeJsonFile(const std::filesystem::path& file, const base::Json& value);
// The same for JSON text already made. Throws base::FileError.
void writeJsonText(const std::filesystem::path& file, std::string_view text);

}  // namespace vexo::host
