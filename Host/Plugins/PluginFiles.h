#pragma once

// One JSON file per plug-in in a folder, each an object of key to value: what the settings and
// storage stores keep their values in. Another process may write the same files (a one-shot
// `vexo` command, a second host on the folder), so nothing is rewritten from memory alone: every
// change is made under the folder's lock file (".lock") to the file as it is on disk then, key by
// key, and a read notices when the file changed on disk and reads it again.
//
// A change that cannot be written (a full disk, a read-only folder) is not passed off as saved: it
// stays in memory, marked unsaved and still read back, the failure goes to the `Written` callback
// and to the caller, and the write is tried again with the plug-in's next change (or retry()).
// A file that cannot be read is kept aside and logged, and the plug-in starts from no values.
// Main thread.

#include "Base/Json.h"
#include "Runtime/Clock.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class PluginFiles {
public:
    // Receives the host's own log lines: an event name and a message.
    using Report = std::function<void(const std::string& event, const std::string& message)>;
    // Hears after every write of a plug-in's file: nothing when it was saved, else why not.
    using Written = std::function<void(const std::string& plugin, const std::optional<std::string>& failure)>;

    // `kind` names the files in log events: "<kind>.corrupt".
    PluginFiles(std::filesystem::path folder, std::string kind, std::shared_ptr<rt::Clock> clock, Report report,
                Written written = {});

    std::filesystem::path file(const std::string& plugin) const;

    // The value under the key, an unsaved change included; nothing when absent. Valid until the
    // next call.
    const base::Json* find(const std::string& plugin, const std::string& key);
    // Sets or (nothing) removes the key and writes the plug-in's file with every change of it not
    // yet saved. Nothing when saved, else why not (the change is kept, unsaved).
    std::optional<std::string> put(const std::string& plugin, const std::string& key, std::optional<base::Json> value);
    // Whether the plug-in has changes that could not be written yet.
    bool unsaved(const std::string& plugin) const;
    // Tries once more to write every plug-in's unsaved changes.
    void retry();

private:
    // What identifies one version of a file on disk.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    struct Values {
        std::optional<std::optional<Stamp>> read;  // the version read last (nothing: no file); unset: never read
        std::map<std::string, base::Json> onDisk;
        std::map<std::string, std::optional<base::Json>> unsaved;  // nothing: removed
    };

    std::optional<Stamp> stamp(const std::string& plugin) const;
    // The plug-in's values as the file holds them now, read again when it changed.
    Values& current(const std::string& plugin);
    std::optional<std::string> write(const std::string& plugin);

    std::filesystem::path folder_;
    std::string kind_;
    std::shared_ptr<rt::Clock> clock_;
    Report report_;
    Written written_;
    std::map<std::string, Values> values_;
};

}  // namespace vexo::host
