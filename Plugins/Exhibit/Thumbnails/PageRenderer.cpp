// Page snapshots through the process's web engine.

#include "Thumbnails/PageRenderer.h"

#include "Kit/MainThread.h"
#include "Kit/URL.h"

#include "Runtime/Gate.h"
#include "Runtime/Sleep.h"
#include "Web/WebPage.h"

#include <vector>

namespace vexo::exhibit {

namespace {

// What the drawing gave, once it came.
struct RendererDrawing {
    // Stays empty until the capture answers, and afterwards too if it gave no picture.
    std::optional<std::vector<std::uint8_t>> png;
    std::shared_ptr<rt::Gate> done;
};

}  // namespace

PageSnapshots::~PageSnapshots() = default;

// The object has to be owned by a shared pointer, because `page` and `load` ask it for weak and
// shared references to itself.
std::shared_ptr<PageRenderer> PageRenderer::make(Timing timing) {
    return std::shared_ptr<PageRenderer>(new PageRenderer(timing));
}

PageRenderer::~PageRenderer() {
    if (page_) page_->close();
}

std::shared_ptr<web::WebPage> PageRenderer::page() {
    if (page_) return page_;
    // The page's events hold the renderer weakly: a strong reference would form a ring with
    // `page_`, and neither would ever be freed.
    std::weak_ptr<PageRenderer> weak = weak_from_this();
    web::WebPage::Events events;
    events.loaded = [weak] {
        if (auto self = weak.lock()) self->finish();
    };
    // A failed load opens the same gate as a finished one, so the page is still drawn as it
    // stands.
    events.failed = [weak](const std::string&) {
        if (auto self = weak.lock()) self->finish();
    };
    page_ = web::WebPage::make(MainThread::loop(), std::move(events), web::WebPage::Options{.ownContext = true});
    page_->setViewport(pageWidth, pageHeight);
    return page_;
}

void PageRenderer::finish() {
    // Emptied before opening, so a second event of the same load finds no gate.
    if (auto gate = std::exchange(finished_, nullptr)) gate->open();
}

// There is one page and one gate slot, so loads must not overlap; `Thumbnails` keeps to this by
// running one render at a time.
rt::Task<Snapshot> PageRenderer::load(std::function<void(web::WebPage&)> start) {
    auto self = shared_from_this();
    rt::MainLoop& loop = MainThread::loop();
    std::shared_ptr<web::WebPage> current = page();
    auto loaded = std::make_shared<rt::Gate>(loop);
    // Set before the start, so an event that comes during it still finds its gate.
    finished_ = loaded;
    start(*current);
    co_await loaded->wait(timing_.loadWait);
    // A time-out armed for this load never ends a later one's wait.
    if (finished_ == loaded) finished_ = nullptr;
    co_await rt::sleep(loop, timing_.settle);

    // Shared with the callback, which may come after the wait below has given up and still needs
    // somewhere to write.
    auto drawing = std::make_shared<RendererDrawing>();
    drawing->done = std::make_shared<rt::Gate>(loop);
    current->capture({0, 0, pageWidth, pageHeight}, 0.5,
                     [drawing](std::optional<std::vector<std::uint8_t>> png) {
                         drawing->png = std::move(png);
                         drawing->done->open();
                     },
                     timing_.drawWait);
    // One second longer than the capture's own limit, leaving it time to report before this wait
    // ends.
    co_await drawing->done->wait(timing_.drawWait + std::chrono::seconds(1));
    if (!drawing->png) {
        // The page would not draw (its script never yields): the next snapshot starts afresh.
        current->close();
        if (page_ == current) page_ = nullptr;
        co_return std::nullopt;
    }
    // After a time-out the page may still be loading, which the finished picture no longer needs.
    current->stopLoading();
    co_return images::EncodedImage{"image/png", std::move(*drawing->png), pageWidth / 2, pageHeight / 2};
}

rt::Task<Snapshot> PageRenderer::file(std::string path) {
    std::string address = URL::fileURL(path).string();
    return load([address](web::WebPage& page) { page.navigate(address); });
}

rt::Task<Snapshot> PageRenderer::html(std::string text, std::string base) {
    std::string address = URL::fileURL(base).string();
    // Relative links resolve against the last slash: from a base ending in "/docs", "a.png" would
    // be looked for beside the folder instead of in it.
    if (!address.ends_with('/')) address += '/';
    return load([text = std::move(text), address](web::WebPage& page) { page.setContent(text, address); });
}

rt::Task<Snapshot> PageRenderer::url(std::string address) {
    return load([address = std::move(address)](web::WebPage& page) { page.navigate(address); });
}

}  // namespace vexo::exhibit
