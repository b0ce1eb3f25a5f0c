#pragma once

// The Copilot provider's view of the Copilot CLI's session files and of the few files the system
// keeps beside them: the recent sessions as agent threads (title, folder, prompts, last change and
// the process holding each), whether a changed path concerns them, titles given in the system,
// deleting a session to the Trash, per-session instruction folders, and each session's summary
// (cached by its log's size and modification time). The CLI's own files are only read. One per
// activation, shared by the provider's closures; every member may be called from any thread.
//
// Session ids reach a path only in UUID form, the form the CLI names its session folders in.

#include "Summary.h"

#include "Kit/Sessions.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wingman {

class CopilotStore {
public:
    // One session as the scan of the session-state folder finds it.
    struct Row {
        std::string id;
        std::filesystem::path events;
        Date mtime;
        std::optional<std::string> title;  // the workspace's name
        std::optional<std::int32_t> pid;   // the live process holding the session

        friend bool operator==(const Row&, const Row&) = default;
    };

    // Absent folders: $COPILOT_HOME (else ~/.copilot) and the data folder's "VEXO/Copilot".
    explicit CopilotStore(std::optional<std::filesystem::path> home = std::nullopt,
                          std::optional<std::filesystem::path> support = std::nullopt);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& support() const { return support_; }
    std::filesystem::path state() const { return home_ / "session-state"; }
    // The session's events file; none for an id that is no UUID.
    std::optional<std::filesystem::path> events(std::string_view id) const;

    // The sessions changed since the date, newest first, at most `limit`; non-interactive ones
    // are left out but use up their place.
    std::vector<AgentThread> list(Date since, std::int64_t limit);
    // Whether a path lies inside the session-state folder; drops the row cache when one does.
    bool relevant(const std::vector<std::string>& paths);
    void rename(std::string_view id, const std::string& title);
    // Moves the session's folder to the Trash and removes its instructions folder; the stored
    // title stays.
    void remove(std::string_view id);
    // The folder prepared with the instructions for the session; none on failure.
    std::optional<std::filesystem::path> instructionsFolder(std::string_view id, std::string_view text);
    std::optional<std::int32_t> holder(std::string_view id) const;
    std::map<std::string, std::string> titles() const;
    void invalidate();

    // The summary of an events file, read again only when its size or modification time changed.
    Summary summary(const std::filesystem::path& events);
    std::optional<std::string> lastReply(std::string_view id);
    SessionActivity activity(std::string_view id);

    // The path with symbolic links resolved; unchanged when that fails.
    static std::filesystem::path real(const std::filesystem::path& path);

private:
    std::vector<Row> rows();
    std::vector<Row> scan(Date since, std::size_t limit) const;

    struct CachedSummary {
        std::uint64_t size = 0;
        Date modified;
        Summary summary;
    };

    std::filesystem::path home_;
    std::filesystem::path support_;
    std::mutex lock_;  // cachedRows_, summaries_, and the titles file's read-change-write
    std::optional<std::vector<Row>> cachedRows_;
    std::map<std::string, CachedSummary> summaries_;  // by events-file path
};

}  // namespace vexo::wingman
