// Opening documents: the working copy or an extraction of the main branch, one extraction at a time
// per cache folder, git archive piped into tar, and the check that a file stays in its folder.

#include "ProjectPage/DocExtraction.h"

#include "ProjectCaches.h"
#include "ProjectFacts.h"

#include "Kit/Opening.h"
#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Base/FolderBounds.h"
#include "Base/PrivateFiles.h"
#include "Base/Process.h"
#include "Runtime/Background.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

namespace vexo::workbench {

// Shows a project document from the working copy or, failing that, from the main branch's "docs"
// folder unpacked into a cache folder. `open` makes that choice and queues a job under the cache
// folder. The job at the front of a queue is the running one and stays there until it ends, which
// marks the folder as busy. `runNext` spawns this coroutine on the main loop; it runs `extract` in
// the background, shows the file, removes the job and starts the next.
rt::Task<void> runExtraction(std::shared_ptr<DocOpener> self, std::filesystem::path folder, DocOpener::Job job);

namespace {

// One end of a pipe, closed when it goes.
class PipeEnd {
public:
    explicit PipeEnd(int fd) : fd_(fd) {}
    ~PipeEnd() { reset(); }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    int get() const { return fd_; }
    // The -1 matters: `extract` resets both ends early, and the destructor must not close the same
    // number again, which may belong to another descriptor by then.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

DocOpener::DocOpener(std::shared_ptr<PluginScope> scope, GitCommand git, std::string tar)
    : scope_(std::move(scope)), git_(std::move(git)), tar_(std::move(tar)), cancel_(std::make_shared<base::ProcessCancel>()) {
    // The hook holds the cancel object, not the opener, so it neither keeps the opener alive nor
    // depends on it.
    scope_->onDispose([cancel = cancel_] { cancel->cancel(); });
}

// Returns the resolved path and tests that one, so a folder or a missing file gives nothing even
// when it lies within bounds.
std::optional<std::filesystem::path> DocOpener::inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    std::optional<std::filesystem::path> resolved = base::FolderBounds(folder).inside(file);
    std::error_code error;
    if (!resolved || !std::filesystem::is_regular_file(*resolved, error)) return std::nullopt;
    return resolved;
}

// Blocks until both children exit, the limit passes or `cancel` fires, so it belongs on a
// background thread. `cancel` may be null.
bool DocOpener::extract(const GitCommand& git, const std::string& tar, const std::string& project, const std::string& branch,
                        const std::filesystem::path& folder, std::chrono::milliseconds limit,
                        const std::shared_ptr<base::ProcessCancel>& cancel) {
    std::error_code error;
    // Emptied first, so files deleted from the branch since the last extraction do not linger.
    std::filesystem::remove_all(folder, error);          // a failure shows when tar writes
    std::filesystem::create_directories(folder, error);  // likewise
    if (cancel && cancel->cancelled()) return false;
    int ends[2];
    // Close-on-exec keeps the spare ends out of the children. If tar inherited the write end, it
    // would never see the end of its input.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    PipeEnd readEnd(ends[0]), writeEnd(ends[1]);
    std::optional<base::ChildProcess> archive, unpack;
    try {
        archive = base::spawnProcess(git.command({"archive", ProjectFacts::mainRef(branch), "--", "docs"}, project),
                                     {.input = base::Stdio::nullDevice(), .output = base::Stdio::descriptor(writeEnd.get()),
                                      .error = base::Stdio::nullDevice()});
        unpack = base::spawnProcess(base::ProcessCommand{tar, {"-x", "-C", folder.string()}, std::nullopt, std::nullopt},
                                    {.input = base::Stdio::descriptor(readEnd.get()), .output = base::Stdio::nullDevice(),
                                     .error = base::Stdio::nullDevice()});
    } catch (const base::SpawnError&) {
        return false;  // a child started already is ended as it goes
    }
    // The parent's copies have to go as well: with the write end open here, tar would wait until
    // the limit, and with the read end open, git would not notice that tar had quit.
    readEnd.reset();
    writeEnd.reset();

    auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
        bool archiveDone = archive->tryWait().has_value();
        bool unpackDone = unpack->tryWait().has_value();
        if (archiveDone && unpackDone) break;
        // Rounds down to whole milliseconds, so less than one millisecond left counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ended = true;
            break;
        }
        pollfd watched[3] = {{archive->pidfd(), POLLIN, 0}, {unpack->pidfd(), POLLIN, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
        // `poll` skips negative descriptors. The descriptor of an exited child stays readable, so
        // leaving it in would make the loop spin while the other child works.
        if (archiveDone) watched[0].fd = -1;
        if (unpackDone) watched[1].fd = -1;
        // Sleeps for a second at most: with 5000 ms left it waits up to 1000, with 250 left up to
        // 250. A timeout or an interrupted call just goes round again.
        int ready = ::poll(watched, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready > 0 && watched[2].revents) ended = true;
    }
    if (ended) {
        archive->terminate();
        unpack->terminate();
        return false;
    }
    // Both must succeed: tar can exit cleanly on a stream that git broke off.
    if (archive->exitStatus()->code != 0 || unpack->exitStatus()->code != 0) return false;
    // tar keeps the archive's modes (or the person's umask); the cache is VEXO's alone.
    base::closeToOthers(folder);
    return true;
}

void DocOpener::open(const std::string& project, const std::string& document, const std::optional<std::string>& branch,
                     const std::optional<std::string>& current) {
    // No branch means that only the working copy can serve. The working copy is also preferred
    // while the main branch is checked out.
    if (!branch || (current && *current == *branch)) {
        if (auto file = inside(project, std::filesystem::path(project) / document)) {
            show(*file);
            return;
        }
        // With a branch known, a file missing from the working copy falls through to the
        // extraction, since the branch may still hold it.
        if (!branch) return;
    }
    std::optional<std::filesystem::path> folder = docsFolder(project, *branch);
    if (!folder) return;
    enqueue(*folder, Job{project, *branch, document});
}

void DocOpener::enqueue(const std::filesystem::path& folder, Job job) {
    auto& queue = queues_[folder];
    queue.push_back(std::move(job));
    // A size of 1 means the folder was idle. A second request makes it 2 and waits;
    // `runExtraction` starts it when the first is done.
    if (queue.size() == 1) runNext(folder);
}

void DocOpener::runNext(const std::filesystem::path& folder) {
    auto found = queues_.find(folder);
    if (found == queues_.end() || found->second.empty()) return;
    // The job is copied into the coroutine while the original stays at the front.
    // `shared_from_this` keeps the opener alive until the run ends.
    rt::spawn(MainThread::loop(), runExtraction(shared_from_this(), folder, found->second.front()));
}

rt::Task<void> runExtraction(std::shared_ptr<DocOpener> self, std::filesystem::path folder, DocOpener::Job job) {
    GitCommand git = self->git_;
    std::string tar = self->tar_;
    std::shared_ptr<base::ProcessCancel> cancel = self->cancel_;
    // Captures copies only and leaves `self` out, so the background work never touches the
    // opener's state.
    auto work = [git, tar, cancel, folder, job] {
        // A run that failed or was ended may have left part of a file behind: open nothing then.
        if (!DocOpener::extract(git, tar, job.project, job.branch, folder, DocOpener::extractionLimit, cancel))
            return std::optional<std::filesystem::path>();
        return DocOpener::inside(folder, folder / job.document);
    };
    std::optional<std::filesystem::path> file = co_await rt::background(std::move(work));
    if (file) self->show(*file);
    // Looked up only now: requests may have been queued during the `co_await`.
    auto& queue = self->queues_[folder];
    // Done after `show`, so the file has been handed over before the next job empties the same
    // folder.
    if (!queue.empty()) queue.pop_front();
    if (queue.empty()) self->queues_.erase(folder);
    else self->runNext(folder);
}

// The stage page is brought up only when the call returns true; otherwise the current page stays.
void DocOpener::show(const std::filesystem::path& file) {
    if (openInTabElseApplication(*scope_->workspace(), URL::fileURL(file.string()), TabPlacement::focusedPane))
        scope_->pages()->show(std::string(PagesID::stage));
}

// Counts running jobs too, as they remain in their queue until they finish.
std::size_t DocOpener::pendingForTesting() const {
    std::size_t count = 0;
    for (const auto& [folder, queue] : queues_) count += queue.size();
    return count;
}

}  // namespace vexo::workbench
