#pragma once

// `AgentKeys`: the secrets that let VEXO's own agents through the engine's door. Each agent session
// has one key of 256 random bits, handed only to that session's agent (in its private MCP
// configuration) and kept in a private file of the engine home, so that an agent outlives restarts
// of the application and of the engine and keeps working. The application writes keys as it starts
// agents; the engine reads them to check every request. Any thread; each object on one thread at a
// time. Writers in several processes take the file's lock, so no key another process added is lost.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::base {

class AgentKeys {
public:
    // The key file of an engine home: home/"agent-keys.json".
    static std::filesystem::path fileIn(const std::filesystem::path& engineHome);

    explicit AgentKeys(std::filesystem::path file);

    // The session's key, made and written (the file 0600) when the session has none yet. Throws
    // base::FileError when the file cannot be written.
    std::string keyFor(const std::string& session);

    // Whether `key` is the session's key. The comparison takes the same time whatever the key holds;
    // the file is read again when it changed since it was last read. An unreadable file admits no one.
    bool admits(const std::string& session, std::string_view key);

private:
    void reloadIfChanged();
    std::map<std::string, std::string> readKeys() const;

    std::filesystem::path file_;
    std::map<std::string, std::string> keys_;
    // What the file was when `keys_` was read: its inode, size and change time.
    std::optional<std::tuple<ino_t, off_t, std::int64_t>> readAs_;
};

}  // namespace vexo::base
