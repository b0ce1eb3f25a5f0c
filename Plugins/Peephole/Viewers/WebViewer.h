#pragma once

// Shows a web page, a Markdown file rendered to a page, or a text file as a page, in the kit's web
// surface. A web page that sets its title names the tab (unless the tab has a name of its own) and
// the address the person navigates to is written into the tab state; the page's scroll position is
// kept across reloads and restored with the tab. Markdown and text files are read and rendered on
// the thread pool within a render budget, one render at a time: a reload while one runs stops it
// and renders once more when it has ended, so a file that keeps changing never piles renders up.
// Main thread; callbacks hold the viewer weakly.

#include "Kind.h"
#include "Viewers/Viewer.h"

#include "Kit/PreviewState.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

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
    // How many file pages were rendered to their end or stopped: what a test of the coalescing counts.
    std::size_t rendersForTesting() const { return renders_; }

private:
    WebViewer(std::shared_ptr<TabContext> tab, Kind kind, URL url);
    void start(const PreviewState& state, StateEditor save);
    void load();
    // Renders the Markdown or text file on the pool; a render already running is stopped and
    // followed by one more.
    void render();
    void rendered(std::string page);

    std::shared_ptr<TabContext> tab_;
    Kind kind_;
    URL url_;
    // The address the tab state holds: what a navigation back to the first page records again.
    URL recorded_;
    std::shared_ptr<WebSurface> web_;
    std::optional<double> pendingScroll_;
    bool loaded_ = false;
    // The render running now, and whether another is to follow it.
    std::optional<std::stop_source> rendering_;
    bool renderAgain_ = false;
    std::size_t renders_ = 0;
};

}  // namespace vexo::peephole
