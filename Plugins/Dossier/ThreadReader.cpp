// Reading one thread: its transcript located and folded, its live session, and the pictures and
// files of it that exist now.

#include "ThreadReader.h"

#include "TranscriptFolds.h"

#include "Runtime/SerialQueue.h"

#include "Base/TranscriptFolder.h"
#include "Base/UserFolders.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace vexo::dossier {
namespace {

namespace fs = std::filesystem;

// The overload with an error code does not throw. A path that cannot be examined, for instance for
// lack of permission, counts as missing.
bool readerExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

// The parameter is moved into home_, so the folders below must be built from the member. That
// relies on home_ being declared before them.
ThreadReader::ThreadReader(fs::path home, fs::path pasted)
    : home_(std::move(home)),
      projects_(home_ / "projects"),
      registry_(home_ / "sessions"),
      folds_(std::make_unique<TranscriptFolds>(std::move(pasted))),
      gitQueue_(std::make_unique<rt::SerialQueue>("vexo.thread-details.git")),
      queue_(std::make_unique<rt::SerialQueue>("vexo.thread-details.read")) {}

ThreadReader::ThreadReader() : ThreadReader(base::claudeHome(), base::cacheHome() / "VEXO" / "thread-details" / "pasted") {}

// Scheduled reads use `this` and the folds, so their queue goes first, while every member is still
// alive. Resetting here rather than leaving it to member destruction keeps that order explicit.
ThreadReader::~ThreadReader() {
    queue_.reset();
    gitQueue_.reset();
}

void ThreadReader::read(std::string id, std::optional<std::string> folder, std::optional<fs::path> known,
                        std::function<void(Snapshot)> done) {
    queue_->execute([this, id = std::move(id), folder = std::move(folder), known = std::move(known),
                     done = std::move(done)] { done(readNow(id, folder, known)); });
}

void ThreadReader::git(std::string folder, std::function<void(std::optional<GitStatus>)> done) {
    gitQueue_->execute([folder = std::move(folder), done = std::move(done)] { done(GitStatus::read(folder)); });
}

// For "/p/app/.lane/trees/fix/src/a.ts" the text before the marker is "/p/app" and the text after
// it "fix/src/a.ts"; cutting at the first slash drops the worktree's name "fix" and leaves
// "/src/a.ts" to append. The worktree folder itself has no slash after its name and gives
// "/p/app".
std::optional<std::string> ThreadReader::mergedPath(std::string_view path) {
    constexpr std::string_view marker = "/.lane/trees/";
    const std::size_t at = path.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view before = path.substr(0, at);
    const std::string_view after = path.substr(at + marker.size());
    const std::size_t slash = after.find('/');
    if (slash == std::string_view::npos) return std::string(before);
    return std::string(before) + std::string(after.substr(slash));
}

// Goes from cheapest to dearest: the file an earlier read found, then the one expected for the
// folder, then a search of all project folders. The known path is accepted if it exists, without
// comparing it with the id.
std::optional<fs::path> ThreadReader::locate(std::string_view id, const std::optional<std::string>& folder,
                                             const std::optional<fs::path>& known) const {
    if (known && readerExists(*known)) return known;
    // Ids come from tab states and agents: only a plain one reaches a path.
    if (!base::isPlainThreadID(id)) return std::nullopt;
    // A miss here is not final: the transcript may lie under another project folder, which the
    // search below covers.
    if (folder) {
        if (auto path = base::transcriptPath(id, *folder, home_); path && readerExists(*path)) return path;
    }
    std::vector<std::string> names;
    std::error_code error;
    // A missing projects folder sets the error and the loop does not run. An error midway ends the
    // listing, and the names gathered so far are still searched.
    for (fs::directory_iterator entry(projects_, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    // The listing's order, made the same on every read.
    std::sort(names.begin(), names.end());
    const std::string file = std::string(id) + ".jsonl";
    // When several project folders hold a file for this id, the first name in byte order wins; the
    // sort keeps that choice stable.
    for (const std::string& name : names) {
        if (fs::path path = projects_ / name / file; readerExists(path)) return path;
    }
    return std::nullopt;
}

ThreadReader::Snapshot ThreadReader::readNow(std::string_view id, const std::optional<std::string>& folder,
                                             const std::optional<fs::path>& known) {
    Snapshot s;
    s.transcript = locate(id, folder, known);
    if (s.transcript) s.detail = folds_->fold(*s.transcript);
    // Looked up whether or not a transcript was found, so a running session shows even before
    // there is anything to fold.
    s.live = Live::find(id, registry_);
    if (s.detail) {
        for (const std::string& image : s.detail->images) {
            // Only existing pictures count towards the limit: of 20 listed with the first 5 gone,
            // the 6th to the 17th are kept.
            if (s.images.size() == shownImages) break;
            if (readerExists(image)) s.images.push_back(image);
        }
        // Holds the paths as shown, after any mapping, because two entries can end up as one file:
        // a removed worktree's "/p/app/.lane/trees/fix/src/a.ts" and "/p/app/src/a.ts". The first
        // entry stays and the later one is dropped, not merged into it.
        std::set<std::string> taken;
        for (const Transcript::File& file : s.detail->files) {
            Transcript::File shown = file;
            if (!readerExists(file.path)) {
                std::optional<std::string> merged = mergedPath(file.path);
                // Gone from both the worktree and the folder it was made from, so the file is not
                // listed.
                if (!merged || !readerExists(*merged)) continue;
                shown.path = std::move(*merged);
            }
            if (taken.insert(shown.path).second) s.files.push_back(std::move(shown));
        }
    }
    // The working folder the transcript recorded goes before the caller's, which serves when there
    // is no summary or it has no folder.
    s.filesFolder = s.detail && s.detail->cwd ? s.detail->cwd : folder;
    if (s.filesFolder && !readerExists(*s.filesFolder)) {
        // Mapped like the files above, so that their new paths still lie below this folder. The
        // result is not checked for existence; a missing folder outside a worktree stays as it is.
        if (auto merged = mergedPath(*s.filesFolder)) s.filesFolder = std::move(merged);
    }
    return s;
}

}  // namespace vexo::dossier
