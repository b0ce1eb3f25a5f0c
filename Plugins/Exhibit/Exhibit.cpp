// The artifacts plug-in's activation, its publish command, search results and timeline entries.

#include "Exhibit.h"

#include "AgentTools.h"
#include "Gallery/GalleryModel.h"
#include "Gallery/GalleryView.h"
#include "Library.h"
#include "Panel/ArtifactsPanel.h"
#include "Publisher/WorkFolders.h"
#include "Thumbnails/Thumbnails.h"

#include "Kit/Dialogs.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Sidebar.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Runtime/Background.h"

#include <filesystem>

namespace vexo::exhibit {

namespace {

// Sets up the artifacts plug-in: activation makes the library, thumbnails and gallery model, then
// registers the page, sidebar section, command, agent tools, search and timeline around them. The
// object owns these models until the scope is disposed, while the registered callbacks hold weak
// pointers and do nothing, or return something empty, once their target is gone. The command and
// the sidebar's button both lead to publishFile, which goes from sign-in to a file choice to a
// publishing task. Search and timeline read the library's current records and give each result an
// action that opens it.
constexpr std::string_view exhibitCommandTitle = "Publish File as Artifact\u2026";

// The record is copied into the action, so a result still opens what it showed after the library's
// list has changed. The stage page is brought forward first, so that the artifact opens on the
// page in view.
std::function<void()> exhibitOpener(const std::shared_ptr<PluginScope>& scope, const std::weak_ptr<Library>& weak,
                                    const Published& record) {
    std::weak_ptr<PluginScope> weakScope = scope;
    return [weakScope, weak, record] {
        if (auto scope = weakScope.lock()) scope->pages()->show(std::string(PagesID::stage));
        if (auto library = weak.lock()) library->open(record);
    };
}

// Publishes privately and without a name of its own. The library is held strongly for the whole
// wait, and it receives the outcome either way: show on success, failed on an error.
rt::Task<void> exhibitPublishChosen(std::shared_ptr<Library> library, URL source, std::string thread) {
    try {
        rt::Task<Published> publishing = library->publish(source, std::nullopt, false, thread);
        Published record = co_await std::move(publishing);
        library->show(record);
    } catch (const rt::CancelledError&) {
        // Must stay ahead of the catch-all below, which would otherwise report a cancelled publish
        // to the user as a failure.
        throw;
    } catch (...) {
        library->failed(std::current_exception());
    }
}

}  // namespace

namespace {

// Takes its arguments by value, as a coroutine may start after the caller's variables are gone. A
// lost scope gives no results here; a lost library is passed on as null, which Exhibit::search
// answers with an empty list.
rt::Task<std::vector<SearchResult>> exhibitSearch(std::weak_ptr<PluginScope> weakScope, std::weak_ptr<Library> weak, std::string query) {
    auto scope = weakScope.lock();
    co_return scope ? Exhibit::search(scope, weak.lock(), query) : std::vector<SearchResult>{};
}

rt::Task<std::vector<TimelineEntry>> exhibitTimeline(std::weak_ptr<PluginScope> weakScope, std::weak_ptr<Library> weak, Date since) {
    auto scope = weakScope.lock();
    co_return scope ? Exhibit::timeline(scope, weak.lock(), since) : std::vector<TimelineEntry>{};
}

}  // namespace

void Exhibit::publishFile(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library) {
    // Signing in does not resume the command. It ends here, and the notice asks the user to
    // publish again.
    if (!scope->account().current()) {
        scope->account().signIn();
        scope->notify("signIn", "Sign in to publish", "Approve the code in your browser, then publish again.");
        return;
    }
    OpenPanel panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.prompt = "Publish";
    panel.title = "Publish File as Artifact";
    panel.message = "Choose an HTML file, or a folder with an index.html, to publish.";
    std::weak_ptr<PluginScope> weakScope = scope;
    // The callback holds the library strongly but the scope weakly: an open panel keeps the
    // library alive, yet a choice made after the scope is gone does nothing.
    showOpenPanel(*scope, std::move(panel), [weakScope, library](std::vector<URL> chosen) {
        auto scope = weakScope.lock();
        if (!scope || chosen.empty()) return;
        // The thread is read when the choice is made, not when the panel opens, so a change of
        // focus in between counts. Without a focused thread the artifact is filed under the
        // workspace.
        std::string thread = library->focusedThread.peek().value_or(std::string(Library::workspace));
        URL source = chosen.front();
        // The lambda hands over copies, since this callback returns before the publish is done.
        scope->task([library, source, thread] { return exhibitPublishChosen(library, source, thread); });
    });
}

std::vector<SearchResult> Exhibit::search(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library,
                                         std::string_view query) {
    std::vector<SearchResult> results;
    if (!library) return results;
    for (const Published& record : library->all.peek()) {
        // Only the last part of the source path is matched and shown: \"/p/site/index.html\" is
        // found by \"index.html\", but not by its folder \"site\" unless the artifact's name
        // matches.
        std::string file = std::filesystem::path(record.source).filename().string();
        if (!searchMatches(query, {record.name, file})) continue;
        results.push_back(SearchResult{record.id, record.name, file, "square.on.square", exhibitOpener(scope, library, record)});
    }
    return results;
}

std::vector<TimelineEntry> Exhibit::timeline(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library,
                                             Date since) {
    std::vector<TimelineEntry> entries;
    if (!library) return entries;
    // Fetched once before the loop, as the titles are looked up for many records.
    std::vector<ThreadSummary> threads = scope->threads()->all();
    for (const Published& record : library->all.peek()) {
        // A record published exactly at the given time is kept.
        if (record.publishedAt < since) continue;
        std::string detail = record.revisions < 2 ? "Published" : "Published again (revision " + std::to_string(record.revisions) + ")";
        if (record.isPublic) detail += " \u00B7 Public";
        // Workspace records belong to no thread, so the search for a title is skipped. A thread
        // that is no longer listed also just leaves out the \"from\" part.
        if (record.thread != Library::workspace)
            for (const ThreadSummary& thread : threads)
                if (thread.id == record.thread) {
                    detail += " \u00B7 from " + thread.title;
                    break;
                }
        TimelineEntry entry;
        entry.id = record.id;
        entry.date = record.publishedAt;
        entry.kind = TimelineEntry::Kind::artifact;
        entry.title = record.name;
        entry.detail = std::move(detail);
        entry.symbol = "square.on.square";
        entry.folder = library->folder(record);
        entry.state = TimelineEntry::State::done;
        entry.open = exhibitOpener(scope, library, record);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Exhibit::activate(std::shared_ptr<PluginScope> scope) {
    library_ = Library::make(scope);
    // Needs the object to be owned by a shared_ptr already; otherwise the weak pointer is empty
    // and the cleanup below would do nothing.
    std::weak_ptr<Exhibit> weakSelf = weak_from_this();
    scope->onDispose([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Thumbnails are stopped before the pointers are dropped, because the gallery model was
        // given them too and resetting this one pointer need not end them.
        if (self->thumbnails_) self->thumbnails_->stop();
        self->library_.reset();
        self->gallery_.reset();
        self->thumbnails_.reset();
    });
    // Work folders a killed publish left behind go before anything is published again.
    scope->task([]() -> rt::Task<void> { co_await rt::background([] { return WorkFolders::removeLeft(); }); });
    // Stays empty when the scope has no data folder, and Thumbnails is then made without a folder.
    std::optional<std::filesystem::path> folder;
    if (std::optional<URL> data = scope->dataFolder()) folder = std::filesystem::path(data->filePath()) / "thumbnails";
    thumbnails_ = Thumbnails::make(folder);
    gallery_ = std::make_shared<GalleryModel>(library_, thumbnails_, scope);

    // The views hold the models weakly: the models hold the scope, which holds the host that keeps
    // the registrations. This object holds them until the scope is disposed.
    std::weak_ptr<GalleryModel> weakGallery = gallery_;
    scope->page("gallery", "Artifacts", "square.on.square", 7, PagePlacement::rail, {},
                PluginView(std::function<ui::View()>([weakGallery] {
                    auto gallery = weakGallery.lock();
                    return gallery ? ui::View(GalleryView(gallery)) : ui::View();
                })));
    scope->onProjectsChange([weakGallery] {
        if (auto model = weakGallery.lock()) model->projectsChanged();
    });

    std::weak_ptr<Library> weak = library_;
    std::weak_ptr<PluginScope> weakScope = scope;
    sidebarSection(
        *scope, "artifacts", "Artifacts", 20,
        [weak, weakScope]() -> std::optional<SidebarSectionState> {
            auto library = weak.lock();
            auto scope = weakScope.lock();
            if (!library || !scope) return std::nullopt;
            std::vector<Published> shown = library->shown();
            // With nothing to show the section has no state at all, so its publish button is
            // missing too; the command registered below remains.
            if (shown.empty()) return std::nullopt;
            return SidebarSectionState{static_cast<std::int64_t>(shown.size()),
                                       SidebarSectionAction{std::string(exhibitCommandTitle), "plus", [weak, weakScope] {
                                                                // Locked anew on each press, since the button may
                                                                // outlast the call that built this state.
                                                                auto library = weak.lock();
                                                                auto scope = weakScope.lock();
                                                                if (library && scope) publishFile(scope, library);
                                                            }}};
        },
        [weak] {
            auto library = weak.lock();
            return library ? ui::View(ArtifactsPanel{library}) : ui::View();
        });

    scope->onFocusedTabChange([weak](const std::optional<TabInfo>&) {
        if (auto library = weak.lock()) library->followFocus();
    });
    scope->onAccountChange([weak] {
        if (auto library = weak.lock()) library->accountChanged();
    });
    // A change in the threads can alter what the focused tab stands for, so it is handled like a
    // change of focus.
    scope->onThreadsChange([weak] {
        if (auto library = weak.lock()) library->followFocus();
    });
    // The callbacks above report later changes only, so the tab that is already focused has to be
    // picked up once by hand.
    library_->followFocus();

    scope->command("publishFile", std::string(exhibitCommandTitle), std::nullopt, std::nullopt, {}, [weak, weakScope] {
        auto library = weak.lock();
        auto scope = weakScope.lock();
        if (library && scope) publishFile(scope, library);
    });
    agentTools(scope, library_);
    scope->searchProvider("artifacts", "Artifacts", 10,
                          [weak, weakScope](std::string query) { return exhibitSearch(weakScope, weak, std::move(query)); });
    scope->timelineProvider("published", [weak, weakScope](Date since) { return exhibitTimeline(weakScope, weak, since); });
}

}  // namespace vexo::exhibit
