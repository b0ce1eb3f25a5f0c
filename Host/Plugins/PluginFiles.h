#pragma once

// One JSON file per plug-in in a folder, each an object of key to value: what the settings and
// storage stores keep their values in. Another process may write the same files (a one-shot
// `vexo` command, a second host on the folder), so nothing is rewritten from memory alone: every
// change is made under the folder's lock to the file as it is on disk then, key by key
// (PluginFile; the writer starts from what it wrote last only while the file is still that
// version), and a read notices when the file changed on disk and reads it again.
//
// Changes are written off the main thread, by one writer per store, in order: a change is read
// back at once, and while a plug-in's file is being written its later changes wait and go
// together in the next write, so the latest values win. `flush` writes everything still unsaved
// and waits for it; the host flushes on its way out, and destroying the store flushes too.
//
// A change that cannot be written (a full disk, a read-only folder) is not passed off as saved: it
// stays in memory, marked unsaved and still read back, the failure goes to the `Written` callback
// and to the next `put`, and the write is tried again with the plug-in's next change (or retry()).
// A file that cannot be read is kept aside and logged, and the plug-in starts from no values.
// Main thread.

#include "Plugins/PluginFile.h"

#include "Runtime/MainLoop.h"

#include <functional>
#include <memory>

namespace vexo::rt {
class SerialQueue;
}

namespace vexo::host {

class PluginFiles {
public:
    // Receives the host's own log lines: an event name and a message.
    using Report = std::function<void(const std::string& event, const std::string& message)>;
    // Hears after every write of a plug-in's file: nothing when it was saved, else why not.
    using Written = std::function<void(const std::string& plugin, const std::optional<std::string>& failure)>;

    // `kind` names the files in log events ("<kind>.corrupt") and the writer's thread.
    PluginFiles(std::filesystem::path folder, std::string kind, rt::MainLoop& loop, Report report,
                Written written = {});
    ~PluginFiles();
    PluginFiles(const PluginFiles&) = delete;
    PluginFiles& operator=(const PluginFiles&) = delete;

    std::filesystem::path file(const std::string& plugin) const;

    // The value under the key, an unsaved change included; nothing when absent or when the key
    // holds bytes not yet written (read those with `bytes`). Valid until the next call.
    const base::Json* find(const std::string& plugin, const std::string& key);
    // The bytes under a key kept by `putBytes` or `putParts`, an unsaved change included.
    std::optional<std::vector<std::uint8_t>> bytes(const std::string& plugin, const std::string& key);
    // Sets or (nothing) removes the key and has the plug-in's file written with every change of it
    // not yet saved. Nothing, unless the plug-in's last write failed and none has succeeded since:
    // then why (the change is kept, unsaved, and written with a later one).
    std::optional<std::string> put(const std::string& plugin, const std::string& key, std::optional<base::Json> value);
    // The same for bytes, kept in their stored form (StoredBytes), made so by the writer.
    std::optional<std::string> putBytes(const std::string& plugin, const std::string& key,
                                        std::optional<std::vector<std::uint8_t>> value);
    // The same for bytes handed over in pieces: the writer joins them, so a change copies none of
    // the value here.
    std::optional<std::string> putParts(const std::string& plugin, const std::string& key, StoredParts parts);
    // Whether the plug-in has changes not written yet: waiting, being written or refused.
    bool unsaved(const std::string& plugin) const;
    // Whether a write of the plug-in's file is waiting or under way.
    bool writing(const std::string& plugin) const;
    // Calls `done` once no write of the plug-in's file is waiting or under way (at once when none is).
    void whenWritten(const std::string& plugin, std::function<void()> done);
    // The same, handing `done` how the writes ended: nothing when the plug-in's values are saved,
    // else why the last write failed.
    void whenSaved(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done);
    // Tries once more to write every plug-in's unsaved changes.
    void retry();
    // Writes every unsaved change and waits until the writes are done and their outcomes told.
    void flush();
    // Waits until no write is queued or under way. Their outcomes are not taken in here: the main
    // loop takes them in, or `flush`.
    void waitForWrites();

    struct Shared;

private:
    struct Values {
        std::optional<std::optional<PluginFileStamp>> read;  // the version read last (nothing: no file); unset: never read
        PluginFileValues onDisk;
        PluginChanges unsaved;  // each change until a write of it succeeds
        bool writing = false;   // a write is queued or running
        bool again = false;     // changed while being written: written again after
        std::optional<std::string> failure;  // why the last write failed, until one succeeds
        std::vector<std::function<void()>> whenWritten;
    };

    // The plug-in's values as the file holds them now, read again when it changed (not while this
    // process writes it: what it writes is taken from the writer).
    Values& current(const std::string& plugin);
    std::optional<std::string> change(const std::string& plugin, const std::string& key, PluginValue value);
    void write(const std::string& plugin);
    // Takes in the outcomes of finished writes.
    void deliver();
    // Takes in one outcome; the values it held are swapped for the ones they replace.
    void apply(const std::string& plugin, const PluginChanges& written, PluginFileWritten& outcome);

    std::filesystem::path folder_;
    std::string kind_;
    rt::MainLoop& loop_;
    Report report_;
    Written written_;
    std::map<std::string, Values> values_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<rt::SerialQueue> writer_;
};

}  // namespace vexo::host
