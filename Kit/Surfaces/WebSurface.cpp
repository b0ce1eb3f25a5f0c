// The kit's web surface: link decisions, page events, scripts and the scroll position.

#include "Kit/WebSurface.h"

#include "Kit/MainThread.h"
#include "Kit/Opening.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Web/WebPage.h"
#include "Web/WebPageView.h"

#include <charconv>
#include <coroutine>
#include <utility>

namespace vexo {

namespace {

// Hands a page's script outcome to the task awaiting it, on the main loop.
class ScriptAwaiter {
public:
    struct State {
        std::optional<web::ScriptOutcome> outcome;
        std::coroutine_handle<> waiter;
    };

    ScriptAwaiter(std::shared_ptr<web::WebPage> page, std::string expression)
        : page_(std::move(page)), expression_(std::move(expression)), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        state_->waiter = handle;
        rt::MainLoop& loop = MainThread::loop();
        page_->evaluate(
            expression_,
            [state = state_, &loop](web::ScriptOutcome outcome) {
                state->outcome = std::move(outcome);
                // Resumed on a turn of its own, never inside the page's dispatch.
                loop.post([state] { std::exchange(state->waiter, {}).resume(); });
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(WebSurface::scriptTimeout));
    }
    web::ScriptOutcome await_resume() { return std::move(*state_->outcome); }

private:
    std::shared_ptr<web::WebPage> page_;
    std::string expression_;
    std::shared_ptr<State> state_;
};

// The script as global code, its value awaited and turned into JSON text (null for undefined).
std::string wrappedScript(const std::string& script) {
    std::string quoted = base::writeJson(base::Json(script)).value_or("\"\"");
    return "(async (js) => { const v = await (0, eval)(js); return v === undefined ? null : JSON.stringify(v); })(" +
           quoted + ")";
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

WebSurface::ScriptError::~ScriptError() = default;

std::shared_ptr<WebSurface> WebSurface::make(LinkPolicy linkPolicy) {
    auto surface = std::make_shared<WebSurface>(Key{}, linkPolicy);
    std::weak_ptr<WebSurface> weak = surface;
    web::WebPage::Events events;
    events.title = [weak](const std::string& title) {
        if (auto self = weak.lock()) self->send(Event{Event::Title{title}});
    };
    events.url = [weak](const std::optional<std::string>& url) {
        if (auto self = weak.lock()) self->send(Event{Event::Url{url ? std::optional<URL>(URL(*url)) : std::nullopt}});
    };
    events.loading = [weak](bool loading) {
        if (auto self = weak.lock()) self->send(Event{Event::Loading{loading}});
    };
    events.loaded = [weak] {
        if (auto self = weak.lock()) self->send(Event{Event::Loaded{}});
    };
    events.failed = [weak](const std::string& message) {
        if (auto self = weak.lock()) self->send(Event{Event::Failed{message}});
    };
    events.scrolled = [weak](const base::Json& value) {
        auto self = weak.lock();
        if (!self || self->tornDown_) return;
        std::optional<double> offset = value.asDouble();
        if (!offset)
            if (auto whole = value.asInt64()) offset = static_cast<double>(*whole);
        if (!offset) return;  // only numbers count
        self->lastScrollPosition_ = *offset;
        self->send(Event{Event::Scrolled{*offset}});
    };
    events.link = [weak](const std::string& url, bool newWindow) {
        if (auto self = weak.lock()) self->linkActivated(url, newWindow);
    };
    events.frame = [weak](const web::PageFrame& frame) {
        if (auto self = weak.lock()) self->view_->showFrame(frame);
    };
    surface->page_ = web::WebPage::make(MainThread::loop(), std::move(events));
    surface->view_ = std::make_shared<web::WebPageView>(surface->page_);
    return surface;
}

WebSurface::WebSurface(Key, LinkPolicy linkPolicy) : linkPolicy_(linkPolicy) {}

WebSurface::~WebSurface() {
    if (page_) page_->close();
}

std::shared_ptr<NativeView> WebSurface::view() const { return view_; }

std::optional<URL> WebSurface::url() const {
    if (!page_->url()) return std::nullopt;
    return URL(*page_->url());
}

std::string WebSurface::title() const { return page_->title(); }

void WebSurface::load(const URL& url) {
    // A file page reads files beside it: the engine grants file pages their folder.
    page_->navigate(url.string());
}

void WebSurface::load(const std::string& html, const std::optional<URL>& baseURL) {
    page_->setContent(html, baseURL ? std::optional<std::string>(baseURL->string()) : std::nullopt);
}

void WebSurface::reload() { page_->reload(); }

void WebSurface::reloadFromOrigin() { page_->reload(true); }

rt::Task<std::optional<std::string>> WebSurface::run(std::string script) {
    std::shared_ptr<web::WebPage> page = page_;
    ScriptAwaiter running(page, wrappedScript(script));
    web::ScriptOutcome outcome = co_await std::move(running);
    if (outcome.exception) throw ScriptError::failed(*outcome.exception);
    if (outcome.value)
        if (const std::string* text = outcome.value->asString()) co_return *text;
    co_return std::nullopt;
}

rt::Task<WebSurface::Page> WebSurface::readPage() {
    // The title is read from the page with its text: a document written over another page (HTML
    // loaded at a folder) names itself in its own title, which the page's title reports may never
    // have told.
    std::string text;
    std::optional<std::string> shownTitle;
    rt::Task<std::optional<std::string>> reading =
        run("({title: document.title, text: document.body ? document.body.innerText : ''})");
    try {
        std::optional<std::string> result = co_await std::move(reading);
        if (result) {
            base::Json value = base::parseJson(*result);
            if (const base::Json* read = value.find("text"))
                if (const std::string* string = read->asString()) text = *string;
            if (const base::Json* read = value.find("title"))
                if (const std::string* string = read->asString()) shownTitle = *string;
        }
    } catch (const ScriptError&) {
        // An unreadable page reads as empty, under the title it last reported.
    } catch (const base::JsonError&) {
    }
    co_return Page{url(), shownTitle.value_or(title()), std::move(text)};
}

rt::Task<double> WebSurface::scrollPosition() {
    rt::Task<std::optional<std::string>> reading = run("window.scrollY");
    std::optional<std::string> result;
    try {
        result = co_await std::move(reading);
    } catch (const ScriptError&) {
        co_return 0.0;
    }
    std::string text = result.value_or("0");
    double offset = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), offset);
    if (error != std::errc() || end != text.data() + text.size()) co_return 0.0;
    co_return offset;
}

void WebSurface::scroll(double y) {
    lastScrollPosition_ = y;
    page_->evaluate(scrollScript(y), [](web::ScriptOutcome) {},
                    std::chrono::duration_cast<std::chrono::milliseconds>(scriptTimeout));
}

void WebSurface::tearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    page_->stopLoading();
    handler_ = nullptr;
}

bool WebSurface::opensInBrowser(LinkPolicy policy, const URL& url, const std::optional<URL>& current) {
    if (!isWebScheme(url.string().substr(0, url.string().find(':')))) return false;
    switch (policy) {
    case LinkPolicy::inPlace: return false;
    case LinkPolicy::allInBrowser: return true;
    case LinkPolicy::otherSitesInBrowser: {
        // A missing host is a value of its own: two missing hosts are one site.
        std::string host = url.host();
        std::string currentHost = current ? current->host() : std::string();
        return host != currentHost;
    }
    }
    return false;
}

std::string WebSurface::scrollScript(double y) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, y);
    std::string number(buffer, error == std::errc() ? end : buffer);
    if (number.find_first_of(".eEn") == std::string::npos) number += ".0";
    return "window.scrollTo(0, " + number + ")";
}

void WebSurface::send(Event event) {
    if (tornDown_ || !handler_) return;
    std::function<void(const Event&)> handler = handler_;
    handler(event);
}

void WebSurface::linkActivated(const std::string& text, bool newWindow) {
    URL url(text);
    std::string scheme = text.substr(0, text.find(':'));
    bool loadable = isWebScheme(scheme) || scheme == "file";
    if (tornDown_) {
        // Without its rules the page follows plain links itself and opens no windows.
        if (!newWindow && loadable) page_->navigate(text);
        return;
    }
    if (scheme == "mailto" || !loadable || opensInBrowser(linkPolicy_, url, this->url())) {
        // The opener takes web and mail links and refuses the rest: nothing else leaves the page.
        openWithDefaultApplication(url);
        return;
    }
    page_->navigate(text);
}

}  // namespace vexo
