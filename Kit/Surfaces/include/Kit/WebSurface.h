#pragma once

// The kit's ready-made web page view for plug-in tabs: one page of the process's web engine (all
// pages share one profile, so cookies, storage and caches are shared and kept across runs), with a
// rule for which activated links leave for the user's browser, one stream of page events, a scroll
// position that survives re-creation of the tab, and the means to run a script in the page and read
// its text. A plug-in gets one from its scope, which tears it down when the scope goes.
//
// Links the user activates and windows the page asks for are decided here: mail links and links
// of other schemes go to the process's opener (Kit/Opening.h: it opens web and mail links with the
// default applications and refuses the rest), web links that the policy sends out go there too,
// and the rest (web and file links) load in the surface itself. Held through std::shared_ptr; main
// thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace vexo {

namespace web {
class WebPage;
class WebPageView;
}  // namespace web

enum class WebLinkPolicy {
    inPlace,              // every link opens in the surface
    otherSitesInBrowser,  // web links to another host go to the browser
    allInBrowser,         // every activated web link goes to the browser
};

class VEXO_EXPORT WebSurface : public std::enable_shared_from_this<WebSurface> {
    struct Key {};

public:
    using LinkPolicy = WebLinkPolicy;

    struct Event {
        struct Title {
            std::string title;
        };
        struct Url {
            std::optional<URL> url;
        };
        struct Loading {
            bool loading = false;
        };
        struct Scrolled {
            double offset = 0;
        };
        struct Failed {
            std::string message;
        };
        struct Loaded {};
        std::variant<Title, Url, Loading, Scrolled, Failed, Loaded> value;
    };

    struct Page {
        std::optional<URL> url;
        std::string title;
        std::string text;
    };

    class VEXO_EXPORT ScriptError : public std::runtime_error {
    public:
        static ScriptError failed(const std::string& message) { return ScriptError(message); }
        ~ScriptError() override;

    private:
        explicit ScriptError(const std::string& message) : std::runtime_error(message) {}
    };

    // How long `run` waits for a script (and `readPage`, `scrollPosition` for theirs).
    static constexpr std::chrono::seconds scriptTimeout{10};

    static std::shared_ptr<WebSurface> make(LinkPolicy linkPolicy);
    WebSurface(Key, LinkPolicy linkPolicy);
    ~WebSurface();
    WebSurface(const WebSurface&) = delete;
    WebSurface& operator=(const WebSurface&) = delete;

    std::shared_ptr<NativeView> view() const;
    std::optional<URL> url() const;
    std::string title() const;
    LinkPolicy linkPolicy() const { return linkPolicy_; }
    void setLinkPolicy(LinkPolicy policy) { linkPolicy_ = policy; }
    double lastScrollPosition() const { return lastScrollPosition_; }

    // Replaces the event handler.
    void onEvent(std::function<void(const Event&)> handler) { handler_ = std::move(handler); }

    // A file loads with its folder readable; other URLs load with a time-out of 60 seconds.
    void load(const URL& url);
    void load(const std::string& html, const std::optional<URL>& baseURL);
    void reload();
    // Reloads past every cache, so a file changed on disk shows as it is now.
    void reloadFromOrigin();

    // The script's value as JSON text (nothing for undefined or a value without a JSON form); fails
    // with ScriptError carrying the page's message, also when the page does not answer in time.
    rt::Task<std::optional<std::string>> run(std::string script);
    // Never fails: the text is empty when it cannot be read.
    rt::Task<Page> readPage();
    // 0 when the offset cannot be read.
    rt::Task<double> scrollPosition();
    void scroll(double y);

    // Stops loading and every event; the view stays for whoever holds it.
    void tearDown();

    // Whether the link leaves for the browser under the policy, from the page at `current`.
    static bool opensInBrowser(LinkPolicy policy, const URL& url, const std::optional<URL>& current);
    // "window.scrollTo(0, " and the offset in the shortest form that reads back the same (a whole
    // number with ".0"), then ")".
    static std::string scrollScript(double y);

private:
    void send(Event event);
    void linkActivated(const std::string& url, bool newWindow);

    LinkPolicy linkPolicy_;
    std::function<void(const Event&)> handler_;
    double lastScrollPosition_ = 0;
    bool tornDown_ = false;
    std::shared_ptr<web::WebPage> page_;
    std::shared_ptr<web::WebPageView> view_;
};

}  // namespace vexo
