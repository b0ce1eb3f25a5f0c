#pragma once

// Reading a file that someone else named (a path from a transcript, a registration folder another
// program writes, a picture a page points at): only a regular file is read, never a FIFO, device
// or socket that could block the reader or act on being opened, and never more than a limit of
// bytes. Any thread.

#include "Base/Dates.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vexo::base {

struct ForeignFile {
    std::vector<std::uint8_t> bytes;
    Date modified;  // the last change of the file that was read
};

// The whole file when it is a regular file (links followed) of at most `byteLimit` bytes, checked
// on the opened descriptor, so a path swapped after a first look is checked again; nothing when it
// is missing, unreadable, of another kind or larger (a file that grows past the limit while it is
// read included).
std::optional<ForeignFile> readForeignFile(const std::filesystem::path& path, std::size_t byteLimit);

}  // namespace vexo::base
