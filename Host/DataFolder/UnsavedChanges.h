#pragma once

// What the host tells the person about plug-ins' settings and stored values that could not be
// written: a notice in the inbox (and on the desktop) when a write of a plug-in's file fails, taken
// back once a later write of it succeeds, besides a log line either way. It counts the failed
// writes of each plug-in, so that a tool call can tell whether its own writes were kept. Main
// thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vexo::host {

class UnsavedChanges {
public:
    using Log = std::function<void(const std::string& event, const std::string& message)>;

    explicit UnsavedChanges(Log log);

    // After a write of a plug-in's file of a kind ("settings" or "storage"): nothing when it was
    // saved, else why not.
    void written(const std::string& kind, const std::string& plugin, const std::optional<std::string>& failure);
    // How many writes of the plug-in's files have failed in this process.
    std::uint64_t failures(const std::string& plugin) const;
    // Why the plug-in's last write failed, while any of its files holds unsaved changes.
    std::optional<std::string> reason(const std::string& plugin) const;

private:
    Log log_;
    std::map<std::string, std::uint64_t> failures_;
    std::map<std::pair<std::string, std::string>, std::string> unsaved_;  // (kind, plugin) to why
};

}  // namespace vexo::host
