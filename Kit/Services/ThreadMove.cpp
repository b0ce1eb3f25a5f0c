// Claude Code transcript files and their moves, the note told to a moved agent, and the items of
// the "move to project" menu.

#include "Kit/ThreadMove.h"

#include "Kit/Dialogs.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "UI/Menus.h"
#include "UI/Views.h"

#include "Base/Collation.h"
#include "Base/TranscriptFolder.h"
#include "Base/UserFolders.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace vexo {

namespace fs = std::filesystem;

namespace {


// Moves an agent's transcript file to the place that belongs to another project folder and builds
// the menu that starts such a move. The menu lists the shown projects or opens a folder panel;
// both ways end in a task that calls the thread service and shows an alert on failure. The file
// operations check every obstacle first, then rename the transcript and afterwards its companion
// folder. A separate note tells the agent about its new working directory.
fs::path withoutExtension(const fs::path& transcript) {
    fs::path companion = transcript;
    return companion.replace_extension();
}

// The folder holding `path`, with the home folder written as "~".
std::string abbreviatedParent(const std::string& path) {
    // Trailing slashes go first, or the cut would remove only an empty last part. "/srv/work/app/"
    // gives "/srv/work", "/app" gives "/", and a name without a slash gives an empty parent.
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    std::size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "" : slash == 0 ? "/" : parent.substr(0, slash);
    return base::abbreviatingHome(parent);
}

// The arguments are taken by value because the coroutine may still be suspended after its caller
// has returned. The strong scope pointer keeps the scope object alive until the move ends.
rt::Task<void> moveAndReport(std::shared_ptr<PluginScope> scope, std::string thread, std::string title,
                             std::string path) {
    std::string informative;
    try {
        std::shared_ptr<ThreadsAccess> threads = scope->threads();
        std::string report = co_await threads->move(thread, path);
        scope->log("thread.move", thread + " → " + path + ": " + report);
        co_return;
    } catch (const rt::CancelledError&) {
        // Cancelling isn't a failed move, so it passes on without an alert. This handler has to
        // stand before the general one.
        throw;
    } catch (const std::exception& error) {
        informative = error.what();
    }
    // Only the default button; the alert belongs to no scope, like the move.
    ui::Dialogs::shared().alert({"Couldn't move " + title, informative, {}}, [](std::size_t) {});
}

}  // namespace

URL ClaudeThreadFiles::home() { return URL::fileURL(base::claudeHome().string()); }

std::string ClaudeThreadFiles::dir(std::string_view folder) { return base::transcriptFolderKey(folder); }

std::optional<URL> ClaudeThreadFiles::transcript(std::string_view id, std::string_view folder, const URL& home) {
    std::optional<fs::path> path = base::transcriptPath(id, folder, fs::path(home.filePath()));
    if (!path) return std::nullopt;
    return URL::fileURL(path->string());
}

// All checks come before the first change on disk, so a refused move leaves the files as they
// were.
URL ClaudeThreadFiles::relocate(const URL& current, std::string_view id, std::string_view folder, const URL& home) {
    std::optional<fs::path> destination = base::transcriptPath(id, folder, fs::path(home.filePath()));
    if (!destination) throw ThreadMoveError("\"" + std::string(id) + "\" isn't a thread id.");
    fs::path source = current.filePath();
    // Compares the paths as text, without resolving links: "/t/./a" equals "/t/a". It has to come
    // before the test for an occupied destination, which would otherwise report the thread's own
    // file as an obstacle.
    if (source.lexically_normal() == destination->lexically_normal())
        throw ThreadMoveError("It's already filed under " + std::string(folder) + ".");
    std::error_code error;
    // With an error code the test doesn't throw; a path that can't be examined counts as missing.
    if (!fs::exists(source, error)) throw ThreadMoveError("Its transcript isn't at " + source.string() + ".");
    // symlink_status() looks at the link itself, so even a dangling link counts as occupied. A
    // rename could otherwise replace it silently.
    if (fs::exists(fs::symlink_status(*destination, error)))
        throw ThreadMoveError(destination->string() + " is already there.");

    // The rename needs an existing parent folder. Both calls throw on failure, so the companion is
    // touched only once the transcript has moved.
    fs::create_directories(destination->parent_path());
    fs::rename(source, *destination);
    URL moved = URL::fileURL(destination->string());
    moveCompanion(current, moved);
    return moved;
}

// The companion is the folder named like the transcript without its extension: "/t/a.jsonl" goes
// with "/t/a". Errors are dropped here because the transcript has already moved and the companion
// is secondary.
void ClaudeThreadFiles::moveCompanion(const URL& current, const URL& moved) {
    fs::path oldCompanion = withoutExtension(current.filePath());
    fs::path newCompanion = withoutExtension(moved.filePath());
    std::error_code error;
    if (fs::is_directory(oldCompanion, error) && !fs::exists(fs::symlink_status(newCompanion, error))) {
        fs::rename(oldCompanion, newCompanion, error);
        // Leaves a link at the old place so that paths into the old folder still resolve. After a
        // failed rename the real folder is still there, so no link is made.
        if (!error) fs::create_directory_symlink(newCompanion, oldCompanion, error);
    }
}

std::string ClaudeThreadFiles::note(const std::optional<std::string>& from, const std::string& to) {
    std::string text = "[VEXO] This thread was moved to the " + lastPathComponent(to) +
                       " project. Your working directory is now " + to + ".";
    // The sentence about the old folder is added only when one is known and it really differs.
    if (from && *from != to)
        text += " It was " + *from + ". Relative paths now resolve against " + to + "; absolute paths under " + *from +
                " still point at the old folder, so only work there if asked.";
    return text + " Reply with one short line confirming where you are now.";
}

MoveToProjectItems::MoveToProjectItems(std::shared_ptr<PluginScope> scope, std::string thread, std::string title,
                                       std::optional<std::string> folder)
    : scope_(std::move(scope)), thread_(std::move(thread)), title_(std::move(title)), folder_(std::move(folder)) {}

std::vector<MoveToProjectItems::Entry> MoveToProjectItems::entries() const {
    // The items hold the scope weakly, so an open menu doesn't keep it alive; once it is gone
    // there is nothing to offer.
    std::shared_ptr<PluginScope> scope = scope_.lock();
    if (!scope) return {};
    auto projects = scope->projects();
    std::optional<Project> current = projects->project(folder_);
    std::vector<Project> candidates = projects->shown();
    std::erase_if(candidates, [](const Project& project) { return project.isBase; });

    // Counted while the current project is still among the candidates. With the thread in
    // "/a/app", the project "/b/app" is therefore labelled "app — /b", though only one "app" is
    // offered.
    std::map<std::string, int> nameCounts;
    for (const Project& project : candidates) ++nameCounts[project.name()];

    std::vector<Project> offered = candidates;
    if (current) std::erase_if(offered, [&](const Project& project) { return project.path == current->path; });
    // Stable, so names that differ only in case keep the order of the shown list.
    std::stable_sort(offered.begin(), offered.end(), [](const Project& a, const Project& b) {
        return base::compareCaseInsensitive(a.name(), b.name()) < 0;
    });

    std::vector<Entry> entries;
    entries.reserve(offered.size());
    for (const Project& project : offered) {
        std::string name = project.name();
        std::string label = nameCounts[name] > 1 ? name + " — " + abbreviatedParent(project.path) : name;
        entries.push_back({std::move(label), project.path});
    }
    return entries;
}

std::string MoveToProjectItems::panelMessage() const {
    return "Choose the folder " + title_ + " should work in from now on.";
}

std::optional<std::string> MoveToProjectItems::panelFolder() const {
    std::shared_ptr<PluginScope> scope = scope_.lock();
    return scope ? scope->projects()->home() : std::nullopt;
}

// Looks the scope up again at the moment of choosing, and does nothing if it has gone since the
// menu was built.
void MoveToProjectItems::move(const std::string& path) const {
    if (std::shared_ptr<PluginScope> scope = scope_.lock())
        rt::spawn(MainThread::loop(), moveAndReport(scope, thread_, title_, path));
}

void MoveToProjectItems::chooseOtherFolder() const {
    std::shared_ptr<PluginScope> scope = scope_.lock();
    if (!scope) return;
    OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.prompt = std::string(panelPrompt);
    panel.message = panelMessage();
    if (std::optional<std::string> home = panelFolder()) panel.directory = *home;
    // The panel answers later, so the handler owns a copy of the items. An empty list means that
    // no folder was chosen.
    showOpenPanel(*scope, std::move(panel), [items = *this](std::vector<URL> chosen) {
        if (!chosen.empty()) items.move(chosen.front().path());
    });
}

ui::View MoveToProjectItems::body() const {
    std::vector<ui::View> items;
    std::vector<Entry> offered = entries();
    for (const Entry& entry : offered)
        items.push_back(ui::Button(entry.label, [menu = *this, path = entry.path] { menu.move(path); }).id(entry.path));
    // The divider appears only below at least one project; the button for another folder is there
    // in every case.
    if (!offered.empty()) items.push_back(ui::Divider());
    items.push_back(ui::Button(std::string(otherFolderLabel), [menu = *this] { menu.chooseOtherFolder(); }));
    return ui::Group(std::move(items));
}

}  // namespace vexo
