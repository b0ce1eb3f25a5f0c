#pragma once

// The one observable object behind the details panel's two sidebar sections: which thread the
// panel shows (the focused thread tab's, else the stage's), the newest snapshot the reader gave of
// it, its folder's git state, a cache of the 24 threads shown last so switching back is instant,
// and the panel groups the person expanded (stored under "expanded"). It re-reads when the
// thread's transcript or the agents' session registrations change, one read at a time, and keeps
// only answers for the thread still shown. The actions the views call (open, pictures, reveal,
// copy, reference, resume command) are in DetailsActions.cpp.
//
// Made by the plug-in's activation and held through std::shared_ptr; every callback it starts
// holds it weakly. Main thread only.

#include "GitStatus.h"
#include "ThreadReader.h"

#include "Kit/Forward.h"
#include "Kit/TabInfo.h"

#include "Runtime/Clock.h"
#include "Runtime/Observable.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vexo {
class FolderWatch;
}

namespace vexo::dossier {

class DetailsModel : public std::enable_shared_from_this<DetailsModel> {
public:
    using Snapshot = ThreadReader::Snapshot;

    // The thread on display and the tab it was found in.
    struct Shown {
        std::string thread;
        std::optional<std::string> folder;
        std::string title;
        UUID tab;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    static constexpr std::string_view sessionType = "vexo.session";
    static constexpr std::string_view chatType = "chat.chat";
    static constexpr std::string_view previewType = "preview.preview";
    static constexpr std::chrono::seconds gitInterval{3};
    static constexpr std::size_t recentLimit = 24;
    // inotify watches only folders that exist: while the watched transcript folder or the session
    // registry is missing, the shown thread is read again this often, so the agent making them is
    // noticed.
    static constexpr std::chrono::seconds missingFolderRetry{2};

    // Reads the stored "expanded" set at once. `reader` defaults to the agent's own folders.
    static std::shared_ptr<DetailsModel> make(std::shared_ptr<PluginScope> scope,
                                              std::shared_ptr<ThreadReader> reader = nullptr);
    DetailsModel(std::shared_ptr<PluginScope> scope, std::shared_ptr<ThreadReader> reader);
    ~DetailsModel();
    DetailsModel(const DetailsModel&) = delete;
    DetailsModel& operator=(const DetailsModel&) = delete;

    // Observed fields.
    const rt::Observable<std::optional<Shown>>& shown() const { return shown_; }
    const rt::Observable<Snapshot>& snapshot() const { return snapshot_; }
    // True once a read of the shown thread was accepted, or the cache held it.
    const rt::Observable<bool>& loaded() const { return loaded_; }
    const rt::Observable<std::optional<GitStatus>>& git() const { return git_; }
    const rt::Observable<std::set<std::string>>& expanded() const { return expanded_; }
    // Stores the set (sorted) under "expanded" on every call; observers hear only of a change.
    void setExpanded(std::set<std::string> keys);

    // Nothing once the plug-in's scope is gone.
    std::shared_ptr<PluginScope> pluginScope() const { return scope_.lock(); }
    ThreadReader& reader() const { return *reader_; }

    // Shows the thread of the focused tab (nothing: no tab has focus), else the stage's thread.
    void focus(const std::optional<TabInfo>& tab);
    // Reads the shown thread again; while a read is under way, any number of calls make one more.
    void reload();
    // Stops and drops the folder watch.
    void stop();

    // Actions (DetailsActions.cpp).

    // A web link (http, https) or a file URL: in the focused pane when the host opens it there and
    // Option is not held, else with the system. Any other scheme opens nothing.
    void open(const URL& url);
    // The picture in a preview tab that steps through the thread's existing pictures: a new pane
    // to the right when `newPane` (nothing: Command held), else the picture pane in use.
    // Option held (and `newPane` nothing) opens it with the system.
    void openImage(const std::string& path, std::optional<bool> newPane = std::nullopt);
    // Opens an existing folder in the file manager; anything else opens nothing.
    void revealFolder(const std::string& path);
    // The uncommitted changes of the folder whose git state is shown, written as one diff file and
    // opened in the focused pane as the project page opens them; nothing while no git state is known.
    void openChanges();
    // "<agent> session ... (id ...): title. Folder: ... Transcript: ...", the agent's title as the
    // threads list knows the thread ("Claude Code" when it does not); nothing when no thread is shown.
    std::optional<std::string> reference() const;
    // "cd <folder> && <the thread's agent's resume command>"; nothing when no thread is shown.
    std::optional<std::string> resumeCommand() const;
    // Replaces the general pasteboard's contents with the text.
    static void copy(const std::string& text);
    // A file URL whose extension names a picture.
    static bool isImage(const URL& url);

private:
    struct Remembered {
        Snapshot snapshot;
        std::optional<GitStatus> git;
    };

    void show(std::optional<Shown> next);
    void didRead(Snapshot read, std::uint64_t generation);
    void remember();
    void watchTranscript(const std::optional<std::filesystem::path>& transcript);
    // Reads again after missingFolderRetry unless both watched folders exist.
    void retryWhileMissing(bool allThere);
    void changed(const std::vector<std::string>& paths);
    void refreshGit();
    // The folder a reference and the resume command name: the transcript's, else the tab's.
    std::optional<std::string> threadFolder() const;
    std::optional<UUID> imagePane() const;

    rt::Observable<std::optional<Shown>> shown_;
    rt::Observable<Snapshot> snapshot_;
    rt::Observable<bool> loaded_{false};
    rt::Observable<std::optional<GitStatus>> git_;
    rt::Observable<std::set<std::string>> expanded_;

    // Held weakly: the host's window keeps the panel's views, which hold the model, and the scope
    // holds the host.
    std::weak_ptr<PluginScope> scope_;
    std::shared_ptr<ThreadReader> reader_;
    std::shared_ptr<FolderWatch> watch_;
    std::optional<std::filesystem::path> watching_;
    bool watchingAll_ = false;  // both folders existed when the watch began
    Off missingRetry_;
    std::uint64_t generation_ = 0;
    bool reading_ = false;
    bool readAgain_ = false;

    std::optional<std::string> gitFolder_;
    bool gitRunning_ = false;
    bool gitAgain_ = false;
    std::optional<rt::Clock::MonotonicTime> lastGit_;  // nothing: long ago
    Off gitDelay_;

    std::map<std::string, Remembered> recent_;
    std::deque<std::string> recentOrder_;  // least recently remembered first
};

}  // namespace vexo::dossier
