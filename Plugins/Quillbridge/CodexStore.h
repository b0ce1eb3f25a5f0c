#pragma once

// The Codex provider's view of the Codex CLI's files and of its own link folder: which Codex
// threads exist and how they are titled, which thread belongs to a host session (binding new
// threads to sessions by folder and creation time), the agent's last reply and whether a turn is
// running; renaming, and deleting through the CLI's own "archive". One per activation, shared by
// the provider's closures; every member may be called from any thread and blocks on files, the
// database and, for delete, the CLI.

#include "Row.h"
#include "Tail.h"

#include "Kit/Sessions.h"
#include "Transcripts/CodexLink.h"

#include <filesystem>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::quillbridge {

class CodexStore {
public:
    using Link = transcripts::CodexLink;

    // Absent folders: $CODEX_HOME (else ~/.codex) and the data folder's "VEXO/Codex".
    explicit CodexStore(std::optional<std::filesystem::path> home = std::nullopt,
                        std::optional<std::filesystem::path> links = std::nullopt);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& links() const { return links_; }
    std::filesystem::path linkURL(std::string_view name) const { return links_ / name; }

    std::optional<Link> readLink(std::string_view name) const;
    // Writes the link unless a bound one exists under that name.
    void link(std::string_view name, const std::optional<std::string>& thread, std::string_view folder);
    std::map<std::string, Link> allLinks() const;

    // Before a launch: a session named after a Codex thread resumes it; any other new session
    // gets an unbound link for its folder.
    void prepare(std::string_view session, std::string_view folder);

    std::vector<Row> rows();
    void invalidate();
    // Binds the unbound links of the map to new "cli" threads among `rows`, rewriting their files.
    void bind(std::map<std::string, Link>& links, const std::vector<Row>& rows);

    std::optional<std::string> thread(std::string_view key);
    std::optional<std::string> rollout(std::string_view key);

    std::vector<AgentThread> list(Date since, std::int64_t limit);
    std::map<std::string, std::string> titles() const;
    bool relevant(const std::vector<std::string>& paths);

    // The rollout's summary, computed again only when its size or modification time changed.
    Tail summary(const std::string& rollout);

    std::optional<std::string> lastReply(std::string_view key);
    SessionActivity activity(std::string_view key);

    void rename(std::string_view key, const std::string& title);
    // Archives the thread with the program at `binary` (none runs nothing), forgets the link;
    // the exit status, none when nothing ran, it could not start or it outlasted its time.
    std::optional<int> remove(std::string_view key, const std::optional<std::string>& binary);

private:
    // Binds all links against all recent rows under linksLock_; the links after binding.
    std::map<std::string, Link> boundLinks(const std::vector<Row>& rows);
    std::optional<Row> lookupRow(std::string_view id);

    std::filesystem::path home_;
    std::filesystem::path links_;
    std::mutex lock_;       // cachedRows_ and the titles file's read-modify-write
    std::mutex linksLock_;  // reading, binding and writing links as one step
    std::optional<std::vector<Row>> cachedRows_;

    struct CachedTail {
        std::uint64_t size = 0;
        Date modified;
        Tail tail;
    };
    std::map<std::string, CachedTail> tails_;  // by rollout path; guarded by lock_
};

}  // namespace vexo::quillbridge
