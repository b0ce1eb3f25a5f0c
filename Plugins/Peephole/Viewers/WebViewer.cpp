// The web viewer: the link policy by kind, page events into the tab, and loading each kind, with
// Markdown and text files rendered on the pool.

#include "Viewers/WebViewer.h"

#include "Markdown/Markdown.h"
#include "Viewers/Document.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Kit/WebSurface.h"

#include "Markdown/RenderBudget.h"
#include "Runtime/Background.h"

#include <string>
#include <utility>
#include <variant>

namespace vexo::peephole {

Viewer::~Viewer() = default;

namespace {

// The folder of a file URL as a base address, with its closing slash so relative names resolve in it.
URL baseFolderURL(const URL& file) {
    std::string path = file.filePath();
    return URL::fileURL(path.substr(0, path.rfind('/') + 1));
}

// The page of a Markdown or text file, read and rendered within one budget; past it, the part
// rendered and a note saying so. Blocking: runs on the pool.
std::string filePage(const URL& url, Kind kind, std::shared_ptr<rt::Clock> clock, std::stop_token stop) {
    // Tests move a manual clock; otherwise the budget counts the work done.
    markdown::RenderBudget budget({}, clock && clock->manual() ? std::move(clock) : nullptr, std::move(stop));
    const std::string text = Document::fileText(url);
    std::string body = kind == Kind::markdown ? Markdown::html(text, budget)
                                              : Document::sourceBody(budget.admitted(text));
    if (budget.cut()) {
        body += "<p class=\"cut\">";
        body += Markdown::escape(markdown::budgetNote);
        body += "</p>";
    }
    return Document::page(url.lastPathComponent(), body);
}

rt::Task<void> renderFilePage(std::weak_ptr<WebViewer> viewer, URL url, Kind kind, std::shared_ptr<rt::Clock> clock,
                              std::stop_token stop, std::function<void(std::weak_ptr<WebViewer>, std::string)> done) {
    auto rendering = [url, kind, clock, stop] { return filePage(url, kind, clock, stop); };
    std::string page = co_await rt::background(std::move(rendering));
    done(std::move(viewer), std::move(page));
}

}  // namespace

std::shared_ptr<WebViewer> WebViewer::make(const std::shared_ptr<TabContext>& tab, Kind kind, const PreviewState& state,
                                           StateEditor save) {
    std::shared_ptr<WebViewer> viewer(new WebViewer(tab, kind, state.url));
    viewer->start(state, std::move(save));
    return viewer;
}

WebViewer::WebViewer(std::shared_ptr<TabContext> tab, Kind kind, URL url)
    : tab_(std::move(tab)), kind_(kind), url_(url), recorded_(std::move(url)) {}

WebViewer::~WebViewer() {
    if (rendering_) rendering_->request_stop();  // the pool's thread ends the render early
}

void WebViewer::start(const PreviewState& state, StateEditor save) {
    // A local page's links to web sites leave for the browser; a web address keeps its links.
    bool inPlace = kind_ == Kind::web && !url_.isFileURL();
    web_ = tab_->scope()->web(inPlace ? WebLinkPolicy::inPlace : WebLinkPolicy::otherSitesInBrowser);
    std::weak_ptr<WebViewer> weak = weak_from_this();
    std::weak_ptr<TabContext> tab = tab_;
    web_->onEvent([weak, tab, named = state.name.has_value(), save = std::move(save)](const WebSurface::Event& event) {
        std::shared_ptr<WebViewer> self = weak.lock();
        std::shared_ptr<TabContext> context = tab.lock();
        if (!self || !context) return;
        if (const auto* title = std::get_if<WebSurface::Event::Title>(&event.value)) {
            if (self->kind_ == Kind::web && !title->title.empty() && !named) context->setTitle(title->title);
        } else if (const auto* moved = std::get_if<WebSurface::Event::Url>(&event.value)) {
            if (self->kind_ != Kind::web || !moved->url || *moved->url == self->recorded_) return;
            std::string scheme = moved->url->scheme();
            if (scheme != "http" && scheme != "https") return;
            URL address = *moved->url;
            self->recorded_ = address;
            save([address](PreviewState& changed) { changed.url = address; });
        } else if (std::holds_alternative<WebSurface::Event::Scrolled>(event.value)) {
            context->viewStateDidChange();
        } else if (std::holds_alternative<WebSurface::Event::Loaded>(event.value)) {
            self->loaded_ = true;
            if (self->pendingScroll_ && *self->pendingScroll_ > 0) self->web_->scroll(*self->pendingScroll_);
            self->pendingScroll_.reset();
        }
    });
    tab_->restorable<double>(
        "scroll",
        [weak]() -> std::optional<double> {
            std::shared_ptr<WebViewer> self = weak.lock();
            if (!self) return std::nullopt;
            return self->web_->lastScrollPosition();
        },
        [weak](double position) {
            std::shared_ptr<WebViewer> self = weak.lock();
            if (!self) return;
            if (self->loaded_) self->web_->scroll(position);
            else self->pendingScroll_ = position;
        });
    load();
}

std::shared_ptr<ui::NativeView> WebViewer::view() const { return web_->view(); }

void WebViewer::load() {
    if (kind_ == Kind::markdown || kind_ == Kind::text) render();
    else web_->load(url_);
}

void WebViewer::render() {
    if (rendering_) {
        rendering_->request_stop();
        renderAgain_ = true;
        return;
    }
    rendering_.emplace();
    auto done = [](std::weak_ptr<WebViewer> weak, std::string page) {
        if (auto self = weak.lock()) self->rendered(std::move(page));
    };
    tab_->scope()->task([viewer = weak_from_this(), url = url_, kind = kind_, stop = rendering_->get_token(), done] {
        return renderFilePage(viewer, url, kind, MainThread::loop().sharedClock(), stop, done);
    });
}

void WebViewer::rendered(std::string page) {
    rendering_.reset();
    ++renders_;
    if (std::exchange(renderAgain_, false)) return render();  // the file changed meanwhile: this page is old
    web_->load(page, baseFolderURL(url_));
}

void WebViewer::reload() {
    loaded_ = false;
    pendingScroll_ = web_->lastScrollPosition();
    if (kind_ != Kind::web) load();
    else if (url_.isFileURL()) web_->reloadFromOrigin();
    else web_->reload();
}

}  // namespace vexo::peephole
