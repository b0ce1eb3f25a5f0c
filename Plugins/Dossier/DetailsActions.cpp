// What the details panel's buttons do: open links, files and pictures, reveal folders, copy the
// thread's reference and build the command that resumes it.

#include "DetailsModel.h"

#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/PastedImages.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/ProjectChanges.h"
#include "Kit/Sessions.h"
#include "Kit/ThreadReference.h"
#include "Kit/Threads.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Base/UserFolders.h"
#include "UI/ModifierKeys.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vexo::dossier {

namespace {

namespace fs = std::filesystem;

// The thread's agent as the threads list names it, with its title; Claude Code when the list does
// not know the thread.
AgentInfo agentOf(const std::shared_ptr<PluginScope>& scope, const std::string& thread) {
    AgentInfo agent{"claude", "Claude Code"};
    if (!scope) return agent;
    for (const ThreadSummary& summary : scope->threads()->all())
        if (summary.id == thread) {
            // The id stands in as the title until the loop below finds a better one, so an agent
            // that the sessions do not list still has a name to show.
            agent = {summary.agent, summary.agent};
            break;
        }
    for (const AgentInfo& known : scope->sessions()->agents())
        if (known.id == agent.id) agent.title = known.title;
    return agent;
}

bool actionFileExists(const std::string& path) {
    // The error_code overload does not throw on a file system error; a path that can't be examined
    // counts as missing.
    std::error_code error;
    return fs::exists(path, error);
}

// Reads the keys at the moment of the call, so it has to run while the click is being handled.
bool optionHeld() { return contains(ui::currentModifierKeys(), ui::EventModifiers::option); }

}  // namespace

void DetailsModel::open(const URL& url) {
    // A link of a transcript may name any scheme: only web pages and files reach a tab or the system.
    const std::string scheme = url.scheme();
    if (scheme != "http" && scheme != "https" && scheme != "file") return;
    std::shared_ptr<PluginScope> scope = scope_.lock();
    // The default application is the fallback for three cases: Option is held, the scope is gone,
    // or the workspace declines the URL.
    if (!optionHeld() && scope && scope->workspace()->open(url, TabPlacement::focusedPane)) return;
    openWithDefaultApplication(url);
}

// An explicit `newPane` overrides the modifier keys: true opens a new pane and false reuses one if
// it can. Without it, Option hands the picture to its default application, Command asks for a new
// pane, and a plain click reuses one.
void DetailsModel::openImage(const std::string& path, std::optional<bool> newPane) {
    const URL url = URL::fileURL(path);
    const ui::EventModifiers keys = ui::currentModifierKeys();
    if (!newPane && contains(keys, ui::EventModifiers::option)) {
        openWithDefaultApplication(url);
        return;
    }
    // The gallery starts as an empty list rather than as no list, because the loop below appends
    // through the optional.
    PreviewState state{url, std::nullopt, std::vector<URL>{}};
    for (const std::string& image : snapshot_.peek().images)
        if (actionFileExists(image)) state.gallery->push_back(URL::fileURL(image));
    // A gallery that lacks the opened picture is dropped. If the thread's pictures are a and b and
    // the call names c, then c opens alone.
    if (std::ranges::find(*state.gallery, url) == state.gallery->end()) state.gallery.reset();
    const Data data = state.encoded();

    std::shared_ptr<PluginScope> scope = scope_.lock();
    if (!scope) return;
    std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
    const bool fresh = newPane ? *newPane : contains(keys, ui::EventModifiers::command);
    std::optional<UUID> pane = fresh ? std::nullopt : imagePane();
    if (pane)
        workspace->replaceTab(*pane, std::string(previewType), data);
    else
        workspace->openTab(std::string(previewType), data, TabPlacement::splitRight);

    // Neither call above hands back a tab here, so the tab is found again by its state, which must
    // equal the encoded bytes just passed in. The search runs from the end, so the last match is
    // revealed when several tabs show the same thing.
    std::vector<OpenTab> shown = workspace->shownTabs(std::string(previewType));
    for (auto tab = shown.rbegin(); tab != shown.rend(); ++tab) {
        if (tab->state == data) {
            workspace->revealTab(tab->info.id);
            return;
        }
    }
}

// Chooses the preview tab that a picture may replace. The focused tab wins if it shows an image,
// with or without a gallery; otherwise the first shown tab that has both an image and a gallery is
// taken. An empty result makes openImage() split off a new pane, so a preview of a text file is
// not replaced.
std::optional<UUID> DetailsModel::imagePane() const {
    std::shared_ptr<PluginScope> scope = scope_.lock();
    if (!scope) return std::nullopt;
    std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
    std::vector<std::pair<UUID, PreviewState>> panes;
    for (const OpenTab& tab : workspace->shownTabs(std::string(previewType)))
        if (std::optional<PreviewState> state = PreviewState::decode(tab.state))
            panes.emplace_back(tab.info.id, std::move(*state));
    if (std::optional<TabInfo> focused = workspace->focusedTab()) {
        auto pane = std::ranges::find_if(panes, [&](const auto& entry) { return entry.first == focused->id; });
        if (pane != panes.end() && isImage(pane->second.url)) return pane->first;
    }
    for (const auto& [id, state] : panes)
        if (state.gallery && isImage(state.url)) return id;
    return std::nullopt;
}

// Only file URLs qualify: a picture's web address is not an image here.
bool DetailsModel::isImage(const URL& url) { return url.isFileURL() && PastedImages::isImage(url.filePath()); }

void DetailsModel::revealFolder(const std::string& path) {
    std::error_code error;
    // Relative and empty paths, plain files and folders that no longer exist are ignored without a
    // message.
    if (!path.starts_with('/') || !fs::is_directory(path, error)) return;
    openWithDefaultApplication(URL::fileURL(path));
}

void DetailsModel::openChanges() {
    // The folder git reads for the summary: the transcript's, else the tab's.
    std::optional<std::string> folder = threadFolder();
    std::shared_ptr<PluginScope> scope = scope_.lock();
    // Does nothing until a git status has been read for the shown thread, even when the folder is
    // known.
    if (!git_.peek() || !folder || !scope) return;
    openFolderChanges(scope, GitCommand(), *folder);
}

std::optional<std::string> DetailsModel::reference() const {
    const std::optional<Shown>& current = shown_.peek();
    if (!current) return std::nullopt;
    const Snapshot& read = snapshot_.peek();
    std::optional<std::string> name = read.live ? read.live->name : std::nullopt;
    std::optional<std::string> transcript =
        read.transcript ? std::optional<std::string>(read.transcript->string()) : std::nullopt;
    // The reference uses the agent's title, meant for reading, while resumeCommand() below uses
    // its id.
    return threadReference(agentOf(scope_.lock(), current->thread).title, current->thread, current->title, name,
                           threadFolder(), transcript, base::homeFolder().string());
}

std::optional<std::string> DetailsModel::resumeCommand() const {
    const std::optional<Shown>& current = shown_.peek();
    if (!current) return std::nullopt;
    // The qualification is needed: inside this member, the plain name would find the member itself
    // and not the free function.
    return vexo::resumeCommand(agentOf(scope_.lock(), current->thread).id, current->thread, threadFolder(),
                               base::homeFolder().string());
}

void DetailsModel::copy(const std::string& text) { copyText(text); }

}  // namespace vexo::dossier
