/*
 * Wires previews into the host and finds the controller or web page that belongs to a tab id.
 * Building a tab's view makes its controller and files it in tabs_; disposing that tab's scope
 * takes it out again, so a lookup outside that span gives null. The reload command and the page
 * tools both reach a preview through this map. Callbacks registered here hold the plug-in and its
 * scope weakly, so none of them keeps either alive.
 */
#include "Peephole.h"

#include "Controller/PreviewController.h"
#include "Controller/PreviewView.h"
#include "Kind.h"

#include "Kit/PluginScope.h"
#include "Kit/PluginView.h"
#include "Kit/PreviewState.h"
#include "Kit/TabContext.h"
#include "Kit/Workspace.h"

#include <utility>

namespace vexo::peephole {

namespace {

// A web preview's page, reached through its surface. A Markdown or text file is drawn as a page
// loaded at the file's folder (so the pictures it names load): while the page is still there, it is
// the file's page.
class SurfacePage final : public PreviewPage {
public:
    SurfacePage(std::shared_ptr<WebSurface> web, std::optional<URL> file) : web_(std::move(web)), file_(std::move(file)) {}
    rt::Task<WebSurface::Page> readPage() override {
        WebSurface::Page page = co_await web_->readPage();
        // With /docs/notes.md the page is loaded at /docs/, so an address still equal to that
        // folder is reported as the file. After a navigation the two differ and the page's own
        // address stands.
        if (file_ && page.url && page.url->string() == folderOf(*file_).string()) page.url = *file_;
        co_return page;
    }
    rt::Task<std::optional<std::string>> run(std::string script) override {
        co_return co_await web_->run(std::move(script));
    }

private:
    static URL folderOf(const URL& file) {
        const std::string path = file.filePath();
        // The + 1 keeps the trailing slash, /docs/notes.md giving /docs/; readPage compares whole
        // strings, so losing it would break the match.
        return URL::fileURL(path.substr(0, path.rfind('/') + 1));
    }

    std::shared_ptr<WebSurface> web_;
    std::optional<URL> file_;
};

}  // namespace

void Peephole::activate(std::shared_ptr<PluginScope> scope) {
    const std::string type = scope->qualify("preview");
    std::weak_ptr<Peephole> weak = weak_from_this();

    scope->tabType("preview", "Preview", "eye", true, false, [weak](std::shared_ptr<TabContext> context) {
        std::shared_ptr<PreviewController> controller = PreviewController::make(context);
        const UUID id = context->tab().id;
        if (auto self = weak.lock()) self->tabs_[id] = controller;
        context->scope()->onDispose([weak, id] {
            if (auto self = weak.lock()) self->tabs_.erase(id);
        });
        // The closure owns the controller as well, so erasing the map entry does not destroy it
        // while the closure is kept.
        return PluginView::nativeView([controller]() -> std::shared_ptr<NativeView> { return controller->view(); });
    });

    scope->opener("files", "Preview", 0, [type](const URL& url) -> std::optional<OpenedTab> {
        if (!kindOf(url)) return std::nullopt;
        OpenedTab opened{type, std::nullopt};
        try {
            opened.state = PreviewState{url, std::nullopt, std::nullopt}.encoded();
        } catch (const EncodingError&) {
            // The tab opens without state: it offers the chooser.
        }
        return opened;
    });

    std::weak_ptr<PluginScope> weakScope = scope;
    scope->command(
        "reload", "Reload Preview", std::nullopt, std::nullopt,
        [weakScope, type] {
            auto scope = weakScope.lock();
            if (!scope) return false;
            std::optional<TabInfo> focused = scope->workspace()->focusedTab();
            return focused && focused->type == type;
        },
        [weak, weakScope] {
            auto self = weak.lock();
            auto scope = weakScope.lock();
            if (!self || !scope) return;
            // Focus is read afresh, since it may have moved after the check above. The map holds
            // preview controllers only, so another type of tab finds none and nothing happens.
            std::optional<TabInfo> focused = scope->workspace()->focusedTab();
            if (!focused) return;
            if (std::shared_ptr<PreviewController> controller = self->controller(focused->id)) controller->reload();
        });

    agentTools(scope, type, weak_from_this());
}

std::shared_ptr<PreviewController> Peephole::controller(const UUID& tab) const {
    auto found = tabs_.find(tab);
    return found == tabs_.end() ? nullptr : found->second;
}

bool Peephole::show(const UUID& tab, const URL& url) {
    std::shared_ptr<PreviewController> shown = controller(tab);
    if (!shown) return false;
    shown->show(url);
    return true;
}

std::shared_ptr<PreviewPage> Peephole::page(const UUID& tab) {
    std::shared_ptr<PreviewController> shown = controller(tab);
    std::shared_ptr<WebSurface> web = shown ? shown->web() : nullptr;
    if (!web) return nullptr;
    std::optional<URL> file;
    if (const std::optional<PreviewState>& state = shown->state()) {
        // Only Markdown and text previews are loaded at a folder, so only they pass a file to
        // translate back to; otherwise the page's address is reported unchanged.
        const std::optional<Kind> kind = kindOf(state->url);
        if (kind == Kind::markdown || kind == Kind::text) file = state->url;
    }
    return std::make_shared<SurfacePage>(std::move(web), std::move(file));
}

}  // namespace vexo::peephole
