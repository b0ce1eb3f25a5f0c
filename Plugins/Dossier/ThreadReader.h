#pragma once

// The details panel's reader of one thread's files, off the main thread: it finds the thread's
// transcript, folds what the transcript gained since the last read, looks up the thread's live
// session, and hands everything back as one `Snapshot`. Reads run one at a time on the reader's
// own serial queue; `done` is called there, once per read.

#include "GitStatus.h"
#include "Live.h"
#include "Transcript.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::rt {
class SerialQueue;
}

namespace vexo::dossier {

class TranscriptFolds;

class ThreadReader {
public:
    static constexpr std::size_t shownImages = 12;  // pictures one snapshot carries at most
    static constexpr std::size_t shownFiles = 30;   // files the changes view lists before summing up

    struct Snapshot {
        std::optional<std::filesystem::path> transcript;
        std::optional<Transcript> detail;
        std::optional<Live> live;
        std::vector<std::string> images;         // existing pictures, at most shownImages
        std::vector<Transcript::File> files;     // touched files that exist now, each path once
        std::optional<std::string> filesFolder;  // the folder file paths are shown relative to
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // `home` is the agent's configuration folder ("projects" and "sessions" inside), `pasted`
    // where transcript pictures are saved.
    ThreadReader(std::filesystem::path home, std::filesystem::path pasted);
    // $CLAUDE_CONFIG_DIR (else ~/.claude), and "VEXO/thread-details/pasted" in the cache folder.
    ThreadReader();
    // Waits for the read under way.
    virtual ~ThreadReader();
    ThreadReader(const ThreadReader&) = delete;
    ThreadReader& operator=(const ThreadReader&) = delete;

    // Schedules one read and returns at once. `known` is the transcript an earlier read found.
    virtual void read(std::string id, std::optional<std::string> folder, std::optional<std::filesystem::path> known,
                      std::function<void(Snapshot)> done);

    // The read itself, on the calling thread; used by `read` on the reader's queue.
    Snapshot readNow(std::string_view id, const std::optional<std::string>& folder,
                     const std::optional<std::filesystem::path>& known);

    // Schedules one git status run of the folder (GitStatus::read) on the reader's git queue, apart
    // from transcript reads; `done` is called there, once.
    virtual void git(std::string folder, std::function<void(std::optional<GitStatus>)> done);

    const std::filesystem::path& projects() const { return projects_; }
    const std::filesystem::path& registry() const { return registry_; }

    // A path inside a removed lane worktree, as in the folder it was made from:
    // "/p/app/.lane/trees/fix/src/a.ts" gives "/p/app/src/a.ts"; nothing without "/.lane/trees/".
    static std::optional<std::string> mergedPath(std::string_view path);

private:
    std::optional<std::filesystem::path> locate(std::string_view id, const std::optional<std::string>& folder,
                                                const std::optional<std::filesystem::path>& known) const;

    std::filesystem::path home_;
    std::filesystem::path projects_;
    std::filesystem::path registry_;
    std::unique_ptr<TranscriptFolds> folds_;
    // Last: joined first, while the folds still exist.
    std::unique_ptr<rt::SerialQueue> gitQueue_;
    std::unique_ptr<rt::SerialQueue> queue_;
};

}  // namespace vexo::dossier
