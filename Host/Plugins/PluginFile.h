#pragma once

// One plug-in's JSON file of key to value as it is on disk: reading it, and changing it key by key
// under the folder's lock file (".lock") so that another process writing the same folder (a
// one-shot `vexo` command, a second host) keeps its values. Any thread.

#include "Base/Dates.h"
#include "Base/Json.h"

#include "Kit/StoredParts.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::host {

// What identifies one version of a file on disk.
struct PluginFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const PluginFileStamp&) const = default;

    // Nothing when there is no file.
    static std::optional<PluginFileStamp> of(const std::filesystem::path& file);
};

// A key's new value: a JSON value, bytes to keep in their stored form (StoredBytes), bytes handed
// over in pieces and joined by the writer, or nothing, which removes the key. Shared, never changed
// once made.
using PluginValue = std::variant<std::monostate, base::Json, std::vector<std::uint8_t>, StoredParts>;
using PluginChanges = std::map<std::string, std::shared_ptr<const PluginValue>>;

// A file's values by key. Each value is shared and never changed once read or made, so the writer
// and the main thread hold the same values, not copies.
using PluginFileValues = std::map<std::string, std::shared_ptr<const base::Json>>;

// The file's values, or none when it is missing. A file that cannot be read as an object is kept
// aside (SetAside) and `setAside` hears where.
PluginFileValues readPluginFile(const std::filesystem::path& file, base::Date now, std::vector<std::string>& setAside);

struct PluginFileWritten {
    std::optional<std::string> failure;  // nothing: written
    PluginFileValues values;             // all of the file's values once written
    std::optional<PluginFileStamp> stamp;  // the version written
    std::vector<std::string> setAside;     // files kept aside while reading, described
};

// What a writer keeps of a file it wrote: the values with each one's text as written, and the
// version on disk. While the file is still that version, the next write starts from them instead
// of reading and parsing the file again, and writes out again only the keys it changes.
struct PluginFileKept {
    struct Entry {
        std::shared_ptr<const base::Json> value;
        std::shared_ptr<const std::string> text;  // the value's compact JSON text
    };
    std::map<std::string, Entry> entries;
    std::optional<PluginFileStamp> stamp;
};

// Applies the changes to the file as it is on disk now, under the folder's lock, and keeps what
// it wrote in `kept` (left as it was when the write fails).
PluginFileWritten writePluginFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  base::Date now, const PluginChanges& changes, std::optional<PluginFileKept>& kept);

}  // namespace vexo::host
