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

// A web preview's page, reached through its surface.
class SurfacePage final : public PreviewPage {
public:
    explicit SurfacePage(std::shared_ptr<WebSurface> web) : web_(std::move(web)) {}
    rt::Task<WebSurface::Page> readPage() override { co_return co_await web_->readPage(); }
    rt::Task<std::optional<std::string>> run(std::string script) override {
        co_return co_await web_->run(std::move(script));
    }

private:
    std::shared_ptr<WebSurface> web_;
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
    return web ? std::make_shared<SurfacePage>(std::move(web)) : nullptr;
}

}  // namespace vexo::peephole
