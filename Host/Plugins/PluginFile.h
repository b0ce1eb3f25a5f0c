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

// The file's values, or none when it is missing. A file that cannot be read as an object is kept
// aside (SetAside) and `setAside` hears where.
std::map<std::string, base::Json> readPluginFile(const std::filesystem::path& file, base::Date now,
                                                 std::vector<std::string>& setAside);

struct PluginFileWritten {
    std::optional<std::string> failure;  // nothing: written
    std::map<std::string, base::Json> values;  // all of the file's values once written
    std::optional<PluginFileStamp> stamp;      // the version written
    std::vector<std::string> setAside;         // files kept aside while reading, described
};

// Applies the changes to the file as it is on disk now, under the folder's lock.
PluginFileWritten writePluginFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  base::Date now, const PluginChanges& changes);

}  // namespace vexo::host
