// The gallery model: its stored choices, the project it follows, what it shows and its actions.

#include "Gallery/GalleryModel.h"

#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/Threads.h"

#include "Base/CaseFolding.h"
#include "Base/Collation.h"
#include "Base/DateText.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace vexo::exhibit {

// Holds the gallery's choices and turns the library's records into the list the page shows. Sort
// and layout are read from storage here and written back by their setters, while the filter also
// reacts to the host's focused project through `projectsChanged`. `shown` combines filter, search
// text and sort afresh on each call, leaving the library's own list untouched. Construction also
// installs the library's forget hook, replacing any hook set before.
GalleryModel::GalleryModel(std::shared_ptr<Library> library, std::shared_ptr<Thumbnails> thumbnails,
                           std::shared_ptr<PluginScope> scope)
    : library_(std::move(library)), thumbnails_(std::move(thumbnails)), scope_(std::move(scope)) {
    std::optional<std::string> sort = scope_->storage()->value<std::string>(std::string(sortKey));
    // A missing or unknown stored value falls back to newest. The observable is set directly, so
    // loading doesn't write to storage again.
    sort_.set(sort == "Oldest" ? Sort::oldest : sort == "Name" ? Sort::name : Sort::newest);
    std::optional<std::string> layout = scope_->storage()->value<std::string>(std::string(layoutKey));
    layout_.set(layout == "list" ? Layout::list : Layout::grid);
    // The hook holds the cache weakly, so the library doesn't keep the thumbnails alive; once they
    // are gone, it does nothing.
    std::weak_ptr<Thumbnails> weak = thumbnails_;
    library_->onForget = [weak](const Published& item) {
        if (auto thumbnails = weak.lock()) thumbnails->forget(item);
    };
    // The filter is still `all` here, so if a project is already focused the gallery starts on
    // "This project".
    projectsChanged();
}

std::string_view GalleryModel::title(Filter filter) {
    switch (filter) {
    case Filter::all: return "All";
    case Filter::project: return "This project";
    case Filter::shared: return "Public";
    }
    return "All";
}

// These titles are also the stored values that the constructor compares with, so rewording
// "Oldest" or "Name" here alone would lose the saved choice.
std::string_view GalleryModel::title(Sort sort) {
    switch (sort) {
    case Sort::newest: return "Newest";
    case Sort::oldest: return "Oldest";
    case Sort::name: return "Name";
    }
    return "Newest";
}

std::string_view GalleryModel::title(Layout layout) { return layout == Layout::list ? "list" : "grid"; }

void GalleryModel::setSort(Sort sort) {
    // The value comes first and the key second.
    scope_->storage()->set(std::string(title(sort)), std::string(sortKey));
    sort_.set(sort);
}

void GalleryModel::setLayout(Layout layout) {
    scope_->storage()->set(std::string(title(layout)), std::string(layoutKey));
    layout_.set(layout);
}

void GalleryModel::projectsChanged() {
    auto projects = scope_->projects();
    std::optional<std::string> focused = projects->focused();
    std::optional<Project> next;
    if (focused) {
        std::vector<Project> all = projects->all();
        auto found = std::ranges::find_if(all, [&](const Project& p) { return p.path == *focused; });
        // A focused path that isn't in the project list is still followed, through a project made
        // from the path.
        next = found != all.end() ? *found : Project{*focused, false};
    }
    // Both paths are taken before the assignment, which would otherwise overwrite the old one.
    std::optional<std::string> before = project.peek() ? std::optional(project.peek()->path) : std::nullopt;
    std::optional<std::string> after = next ? std::optional(next->path) : std::nullopt;
    project.set(next);
    // Without a project its tab isn't offered by `filters`, so the selection must not stay on it.
    if (!project.peek() && filter.peek() == Filter::project) filter.set(Filter::all);
    // Only a changed path moves `all` to `project`. Going from project A to B does so, but a
    // refresh of A keeps a user's choice of "All"; `shared` is left alone in both cases.
    if (before != after && project.peek() && filter.peek() == Filter::all) filter.set(Filter::project);
}

std::vector<GalleryModel::Filter> GalleryModel::filters() const {
    if (project.get()) return {Filter::all, Filter::project, Filter::shared};
    return {Filter::all, Filter::shared};
}

std::vector<Published> GalleryModel::shown() const {
    const std::vector<Published>& all = library_->all.get();
    Filter chosen = filter.get();
    const std::optional<Project>& followed = project.get();
    std::string trimmed = query.get();
    // "  map " becomes "map". For blank text the first search returns `npos`, which erases
    // everything; the second then gives `npos` + 1, which is 0, and erasing from 0 in an empty
    // string is harmless.
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    // One read of the thread list for every artifact.
    std::map<std::string, const ThreadSummary*> threads;
    // The map points into this vector, so it must outlive the lookups and not be changed once the
    // map is filled.
    std::vector<ThreadSummary> summaries;
    if (chosen == Filter::project || !trimmed.empty()) {
        summaries = scope_->threads()->all();
        for (const ThreadSummary& summary : summaries) threads.emplace(summary.id, &summary);
    }
    auto thread = [&](const Published& item) -> const ThreadSummary* {
        auto found = threads.find(item.thread);
        return found == threads.end() ? nullptr : found->second;
    };
    std::vector<Published> kept;
    for (const Published& item : all) {
        if (chosen == Filter::shared && !item.isPublic) continue;
        if (chosen == Filter::project && followed) {
            const ThreadSummary* summary = thread(item);
            // The record's own folder comes first, then its thread's folder, and last the source
            // path itself.
            std::string folder = item.folder ? *item.folder : summary && summary->folder ? *summary->folder : item.source;
            if (!ProjectPatterns::holds(followed->path, folder)) continue;
        }
        if (!trimmed.empty()) {
            // A workspace artifact is matched by name and source alone; others also match by their
            // thread's title.
            const ThreadSummary* summary = item.thread == Library::workspace ? nullptr : thread(item);
            if (!base::containsCaseInsensitive(item.name, trimmed) && !base::containsCaseInsensitive(item.source, trimmed) &&
                !(summary && base::containsCaseInsensitive(summary->title, trimmed)))
                continue;
        }
        kept.push_back(item);
    }
    // Stable sorting keeps records that compare equal in the library's order.
    switch (sort_.get()) {
    case Sort::newest:
        std::ranges::stable_sort(kept, [](const Published& a, const Published& b) { return a.publishedAt > b.publishedAt; });
        break;
    case Sort::oldest:
        std::ranges::stable_sort(kept, [](const Published& a, const Published& b) { return a.publishedAt < b.publishedAt; });
        break;
    case Sort::name:
        std::ranges::stable_sort(kept, [](const Published& a, const Published& b) { return base::compareStandard(a.name, b.name) < 0; });
        break;
    }
    return kept;
}

std::string GalleryModel::detail(const Published& item) const {
    std::string text = "Made " + base::relativeDate(item.publishedAt, MainThread::loop().clock().wallNow());
    std::optional<std::string> second = library_->threadTitle(item);
    // The project is looked up only when there is no thread title; with neither, the line ends
    // after the date.
    if (!second)
        if (std::optional<Project> holding = scope_->projects()->project(library_->folder(item))) second = holding->name();
    if (second) text += " \u00B7 " + *second;
    return text;
}

void GalleryModel::open(const Published& item) const { library_->open(item); }

void GalleryModel::copyLink(const Published& item) const { copyText(item.url.string()); }

void GalleryModel::reveal(const Published& item) const { revealInFileManager({URL::fileURL(item.source)}); }

bool GalleryModel::sourceExists(const Published& item) {
    std::error_code error;
    // `symlink_status` doesn't follow links, so a link whose target is gone still counts as
    // existing. Failures such as denied access arrive in `error` instead of throwing, and count as
    // not existing.
    return std::filesystem::symlink_status(item.source, error).type() != std::filesystem::file_type::not_found &&
           !error;
}

}  // namespace vexo::exhibit
