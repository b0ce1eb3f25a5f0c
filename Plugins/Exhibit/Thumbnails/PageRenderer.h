#pragma once

// The web snapshots thumbnails are made of: a local file, an HTML text over a base, or an address,
// loaded into a page 1200 by 750 and drawn at half size, 600 by 375. `PageSnapshots` is what the
// thumbnails ask; `PageRenderer` answers with one page of the process's web engine in a browser
// context of its own, reused for every picture. A load is waited for until it finishes or fails
// or `loadWait` passes, then the page settles for `settle` and is drawn; a drawing that does not
// come within `drawWait` (a page whose script never yields) gives nothing, and the next snapshot
// gets a fresh page. Main thread.

#include "Images/EncodedImage.h"
#include "Runtime/Clock.h"
#include "Runtime/Task.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vexo::web {
class WebPage;
}

namespace vexo::rt {
class Gate;
}

namespace vexo::exhibit {

using Snapshot = std::optional<images::EncodedImage>;

class PageSnapshots {
public:
    virtual ~PageSnapshots();
    // A local file; the pages beside it show in it.
    virtual rt::Task<Snapshot> file(std::string path) = 0;
    // An HTML text whose relative links read against the folder `base`.
    virtual rt::Task<Snapshot> html(std::string text, std::string base) = 0;
    // An http or https address.
    virtual rt::Task<Snapshot> url(std::string address) = 0;
};

// How long a snapshot waits for its page to load, lets it settle, and waits for its drawing.
struct PageTiming {
    rt::Clock::Duration loadWait = std::chrono::seconds(20);
    rt::Clock::Duration settle = std::chrono::milliseconds(400);
    std::chrono::milliseconds drawWait = std::chrono::seconds(10);
};

class PageRenderer : public PageSnapshots, public std::enable_shared_from_this<PageRenderer> {
public:
    static constexpr int pageWidth = 1200;
    static constexpr int pageHeight = 750;

    using Timing = PageTiming;

    static std::shared_ptr<PageRenderer> make(Timing timing = {});
    ~PageRenderer() override;

    rt::Task<Snapshot> file(std::string path) override;
    rt::Task<Snapshot> html(std::string text, std::string base) override;
    rt::Task<Snapshot> url(std::string address) override;

private:
    explicit PageRenderer(Timing timing) : timing_(timing) {}
    // Starts the load on the page, waits for it and draws it.
    rt::Task<Snapshot> load(std::function<void(web::WebPage&)> start);
    void finish();
    std::shared_ptr<web::WebPage> page();

    Timing timing_;
    std::shared_ptr<web::WebPage> page_;
    std::shared_ptr<rt::Gate> finished_;
};

}  // namespace vexo::exhibit
