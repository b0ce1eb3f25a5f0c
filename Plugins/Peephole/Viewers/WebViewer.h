#pragma once

// Shows a web page, a Markdown file rendered to a page, or a text file as a page, in the kit's web
// surface. A web page that sets its title names the tab (unless the tab has a name of its own) and
// the address the person navigates to is written into the tab state; the page's scroll position is
// kept across reloads and restored with the tab. Main thread; callbacks hold the viewer weakly.

#include "Kind.h"
#include "Viewers/Viewer.h"

#include "Kit/PreviewState.h"

#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class TabContext;
class WebSurface;
}  // namespace vexo

namespace vexo::peephole {

class WebViewer final : public Viewer, public std::enable_shared_from_this<WebViewer> {
public:
    // Applies a change to the tab's state and saves it into the tab.
    using StateEditor = std::function<void(const std::function<void(PreviewState&)>&)>;

    // Makes the surface through the tab's scope and loads the state's URL.
    static std::shared_ptr<WebViewer> make(const std::shared_ptr<TabContext>& tab, Kind kind, const PreviewState& state,
                                           StateEditor save);
    ~WebViewer() override;

    std::shared_ptr<ui::NativeView> view() const override;
    // Web pages reload; Markdown and text files are read and rendered again.
    void reload() override;
    const std::shared_ptr<WebSurface>& web() const { return web_; }

private:
    WebViewer(std::shared_ptr<TabContext> tab, Kind kind, URL url);
    void start(const PreviewState& state, StateEditor save);
    void load();

    std::shared_ptr<TabContext> tab_;
    Kind kind_;
    URL url_;
    // The address the tab state holds: what a navigation back to the first page records again.
    URL recorded_;
    std::shared_ptr<WebSurface> web_;
    std::optional<double> pendingScroll_;
    bool loaded_ = false;
};

}  // namespace vexo::peephole
