#pragma once

// Reading whole files, writing them atomically and appending to them whole. Any thread. Failures throw FileError, whose
// message names the operation, the path and the system's reason.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vexo::base {

class FileError : public std::system_error {
public:
    // `action` reads as "Cannot <action> <path>", for example "read" or "write".
    FileError(std::string_view action, const std::filesystem::path& path, int errorNumber);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
std::string readTextFile(const std::filesystem::path& path);

struct AtomicWriteOptions {
    // Permission bits of the written file. Without them an existing file keeps its bits and a new
    // file gets the usual default (0666 less the umask).
    std::optional<mode_t> mode;
};

// Writes the bytes to a temporary file in the same folder (Base/TemporaryFiles.h), flushes them to
// disk and renames the file over `path`, so a reader sees the old content or the new, never a
// part. On failure the temporary file is removed and `path` is untouched. A symbolic link at
// `path` is replaced by the file, not followed.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         AtomicWriteOptions options = {});
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteOptions options = {});

struct AppendOptions {
    // For files of lines: when the file does not end in a line feed (its last line was cut short,
    // by a writer killed in the middle), a line feed goes first, so the cut line is never continued.
    bool onNewLine = false;
};

// Appends the bytes at the end of the existing file at `path` (never making one), each write
// landing after whatever another writer has appended by then. All of the bytes land or none: after
// a short or failed write (a full disk) the file is cut back to where the bytes began, unless
// another writer has appended after them meanwhile. Throws FileError("append to", ...), with ENOENT
// when there is no file.
void appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, AppendOptions options = {});
void appendToFile(const std::filesystem::path& path, std::string_view bytes, AppendOptions options = {});

// Moves `from` to `to` on the same file system unless something (a file, a folder, a dangling link)
// is already at `to`, tested and moved in one step so no file that appears meanwhile is lost.
// Returns false when something is there; throws FileError("move", from, ...) on any other failure.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The points of an atomic write where a test acts, to kill the process there or to fill its disk.
enum class AtomicWriteStep {
    written,  // every byte is in the temporary file and flushed; `path` still holds the old content
    renamed,  // the new content is in place
};
// Runs the hook at each step of every atomic write of the process, with the path written;
// nothing resets it. For tests only.
void setAtomicWriteHookForTesting(std::function<void(AtomicWriteStep, const std::filesystem::path&)> hook);

}  // namespace vexo::base
