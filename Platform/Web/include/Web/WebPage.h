#pragma once

// One web page of the process's web engine: a page target with its own DevTools session. It
// loads addresses and HTML, runs scripts, reports its title, address, loading state, load
// outcomes, scroll offsets and the links the user activates (which it never follows by itself:
// its owner decides), streams its painted frames and takes pointer, wheel and key input.
//
// Commands given before the page is set up wait for it. When the engine dies, or the page's own
// process crashes, the page reports a failure, and the next command sets the page up again (on a
// new engine when it died). Every reply comes back
// once, also as a failure when the engine does not answer in time. Held through std::shared_ptr;
// main thread.

#include "Base/Json.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::web {

class Browser;
struct Reply;

// One painted frame of the page.
struct PageFrame {
    std::vector<std::uint8_t> jpeg;
    int width = 0;   // CSS pixels of the page's viewport, and the picture's own pixels
    int height = 0;
    std::uint64_t number = 0;  // 1 for the first frame of the page
};

// What a script gave: its value as JSON text (none for undefined), or the exception's message.
struct ScriptOutcome {
    std::optional<base::Json> value;
    std::optional<std::string> exception;
};

enum class MouseButton { none, left, middle, right };

class WebPage : public std::enable_shared_from_this<WebPage> {
    struct Key {};

public:
    struct Events {
        std::function<void(const std::string&)> title;
        std::function<void(const std::optional<std::string>&)> url;
        std::function<void(bool)> loading;
        std::function<void()> loaded;
        std::function<void(const std::string&)> failed;
        std::function<void(const base::Json&)> scrolled;  // the value the page posted
        // A link the user activated or a window the page asked for; the page stays where it is.
        std::function<void(const std::string& url, bool newWindow)> link;
        std::function<void(const PageFrame&)> frame;
    };

    struct Options {
        // A browser context of its own: no cookies, storage or caches shared with other pages or
        // kept after the page closes.
        bool ownContext = false;
    };
    // A rectangle of the page in CSS pixels.
    struct Clip {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    static std::shared_ptr<WebPage> make(rt::MainLoop& loop, Events events);
    static std::shared_ptr<WebPage> make(rt::MainLoop& loop, Events events, Options options);
    WebPage(Key, rt::MainLoop& loop, Events events, Options options);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    const std::optional<std::string>& url() const { return url_; }
    const std::string& title() const { return title_; }
    bool isLoading() const { return loading_; }

    // Fails (`failed`) when the load has not finished within `timeout`.
    void navigate(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The HTML as the page's document, its relative links read against `baseURL` when given. A
    // file base gives the document its folder's origin, so pictures beside it show.
    void setContent(const std::string& html, const std::optional<std::string>& baseURL);
    // Loads the page again; `fromOrigin` asks the servers again instead of using what is cached.
    void reload(bool fromOrigin = false);
    void stopLoading();
    // Evaluates `expression` (awaiting a promise it gives) and hands back its value as JSON.
    void evaluate(const std::string& expression, std::function<void(ScriptOutcome)> done,
                  std::chrono::milliseconds timeout);

    // A PNG of `clip` drawn at `scale` (0.5: half as many pixels each way), also of a part below
    // the viewport; nothing when the page cannot be drawn within `timeout` (its script never yields).
    void capture(Clip clip, double scale, std::function<void(std::optional<std::vector<std::uint8_t>>)> done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void setViewport(int width, int height);
    // Whether the page is drawn for a dark window: its `prefers-color-scheme` queries, and the
    // colours of `color-scheme: light dark`, follow it. Light until told otherwise.
    void setDarkAppearance(bool dark);
    void startFrames();
    void stopFrames();
    void mouse(const std::string& type, double x, double y, MouseButton button, int clickCount);
    void wheel(double x, double y, double deltaX, double deltaY);
    // A key by its DOM name ("Enter", "a"), with the text it types (empty for none).
    void key(const std::string& name, const std::string& text);

    // Stops every event; the page target is closed.
    void close();

private:
    struct Queued {
        std::string method;
        base::Json params;
        std::function<void(Reply)> done;
        std::chrono::milliseconds timeout;
    };

    void setUp();
    void createTarget(const std::string& context);
    void attached(std::string target, std::string session);
    void ready(const std::string& session);
    void setUpFailed(const std::string& message);
    void command(std::string method, base::Json params, std::function<void(Reply)> done = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void event(const std::string& method, const base::Json& params);
    void browserEvent(const std::string& method, const base::Json& params);
    void engineDied();
    void pageCrashed();
    void screenshot(base::Json params, std::function<void(Reply)> done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void screenshotEnded();
    void sendViewport();
    void pictureNow();
    void showPicture(std::vector<std::uint8_t> jpeg);
    void setURL(std::optional<std::string> url);
    void setLoading(bool loading);
    void fail(const std::string& message);

    rt::MainLoop& loop_;
    Events events_;
    Options options_;
    std::shared_ptr<Browser> browser_;
    std::string context_;  // the browser context of its own, once made
    std::string target_;
    std::string session_;
    bool settingUp_ = false;
    bool closed_ = false;
    std::deque<Queued> queue_;
    std::vector<rt::Off> listeners_;
    std::optional<std::string> url_;
    std::string title_;
    bool loading_ = false;
    bool framesWanted_ = false;
    int width_ = 800;
    int height_ = 600;
    // Screenshots under way, and whether the size changed during one: the engine puts back the
    // size a screenshot began with once it ends, so the page's size is given again then.
    int screenshots_ = 0;
    bool resizedDuringScreenshot_ = false;
    bool dark_ = false;
    std::uint64_t frames_ = 0;
    std::uint64_t navigation_ = 0;
    // The address loaded under HTML given as the document, whose own load is not reported.
    std::string underlay_ = "about:blank";
    rt::Off loadTimer_;
};

}  // namespace vexo::web
