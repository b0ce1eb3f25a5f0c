#pragma once

// The gallery page's state: which artifacts it shows (filter, search text, sort), how (grid or
// list, kept with the sort in the plug-in's storage), the project it follows, and its actions on
// one artifact (open, copy its link, reveal its source, describe it in a line). Made once per
// activation; it drops a forgotten artifact's thumbnail through the library's forget hook. Main
// thread.

#include "Library.h"
#include "Thumbnails/Thumbnails.h"

#include "Kit/Forward.h"
#include "Kit/Projects.h"

#include "Runtime/Observable.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::exhibit {

class GalleryModel {
public:
    enum class Filter { all, project, shared };
    enum class Sort { newest, oldest, name };
    enum class Layout { grid, list };

    static constexpr std::string_view sortKey = "gallery.sort";
    static constexpr std::string_view layoutKey = "gallery.layout";

    GalleryModel(std::shared_ptr<Library> library, std::shared_ptr<Thumbnails> thumbnails, std::shared_ptr<PluginScope> scope);

    const std::shared_ptr<Library>& library() const { return library_; }
    const std::shared_ptr<Thumbnails>& thumbnails() const { return thumbnails_; }
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }

    rt::Observable<Filter> filter{Filter::all};
    rt::Observable<std::string> query;
    rt::Observable<bool> searching{false};
    rt::Observable<std::optional<Project>> project;
    const rt::Observable<Sort>& sort() const { return sort_; }
    const rt::Observable<Layout>& layout() const { return layout_; }
    // Every assignment is stored, also of the value held.
    void setSort(Sort sort);
    void setLayout(Layout layout);

    // The filter tabs to offer: "This project" only while a project is followed.
    std::vector<Filter> filters() const;
    // The artifacts shown: filtered, searched and sorted (stably, from the library's order).
    std::vector<Published> shown() const;
    // "Made " and when, then the thread's title or the holding project's name.
    std::string detail(const Published& item) const;
    void open(const Published& item) const;
    void copyLink(const Published& item) const;
    void reveal(const Published& item) const;
    static bool sourceExists(const Published& item);
    // Follows the host's focused project.
    void projectsChanged();

    static std::string_view title(Filter filter);
    static std::string_view title(Sort sort);
    static std::string_view title(Layout layout);

private:
    std::shared_ptr<Library> library_;
    std::shared_ptr<Thumbnails> thumbnails_;
    std::shared_ptr<PluginScope> scope_;
    rt::Observable<Sort> sort_{Sort::newest};
    rt::Observable<Layout> layout_{Layout::grid};
};

}  // namespace vexo::exhibit
