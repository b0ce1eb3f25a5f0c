// A page target of the web engine: its set-up, commands, events, frames and input.

#include "Web/WebPage.h"

#include "PageScript.h"
#include "Web/Browser.h"

#include "Base/Base64.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Images/ImageHeader.h"

#include <cctype>
#include <utility>

namespace vexo::web {

namespace {

// Gives empty text both for a missing key and for a value that is not text, so callers cannot tell
// the two apart. They treat empty as "not there".
std::string textAt(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value && value->asString() ? *value->asString() : std::string();
}

// Escapes text for use inside a quoted attribute. It goes through the input once, character by
// character, so the ampersands it writes are not escaped again.
std::string quotedForHTML(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The message of a thrown value as the page would show it: an error's first line, a thrown text
// as it is.
std::string exceptionMessage(const base::Json& details) {
    if (const base::Json* exception = details.find("exception")) {
        if (const base::Json* value = exception->find("value")) {
            // A thrown text is returned bare, without the quotes writeJson would add.
            if (const std::string* text = value->asString()) return *text;
            // A thrown 42 becomes "42". A thrown null says nothing useful by itself and falls
            // through to the description and then to the general text.
            if (!value->isNull()) return base::writeJson(*value).value_or("");
        }
        std::string description = textAt(*exception, "description");
        // Cuts off the stack trace that follows the first line. With no line break, find gives
        // npos and substr keeps the whole text.
        if (!description.empty()) return description.substr(0, description.find('\n'));
    }
    std::string text = textAt(details, "text");
    return text.empty() ? "The script failed." : text;
}

const std::string setDiscoverTargets = "Target.setDiscoverTargets";

base::Json colorScheme(bool dark) {
    base::Json feature = base::Json::object({{"name", "prefers-color-scheme"}, {"value", dark ? "dark" : "light"}});
    return base::Json::object({{"features", base::Json::array({std::move(feature)})}});
}

}  // namespace

std::shared_ptr<WebPage> WebPage::make(rt::MainLoop& loop, Events events) {
    return make(loop, std::move(events), Options{});
}

// The page has to be owned by a shared_ptr: its callbacks are built on weak_from_this(), which
// yields an empty pointer for an object without such an owner.
std::shared_ptr<WebPage> WebPage::make(rt::MainLoop& loop, Events events, Options options) {
    return std::make_shared<WebPage>(Key{}, loop, std::move(events), options);
}

// Starts no engine. The first command that finds no session does that through setUp().
WebPage::WebPage(Key, rt::MainLoop& loop, Events events, Options options)
    : loop_(loop), events_(std::move(events)), options_(options) {}

// By now the weak pointers held by callbacks no longer lock, so replies still under way skip this
// page. close() still answers the queued commands and lets go of the target.
WebPage::~WebPage() { close(); }

// Runs as a chain of replies: optional browser context, target, attachment, set-up commands, then
// ready(). Commands given meanwhile wait in queue_. A failed step ends in setUpFailed(), which
// answers them with the error.
void WebPage::setUp() {
    // Does nothing while a chain is running or a live session exists, so command() may call it for
    // each command it queues.
    if (settingUp_ || closed_ || (browser_ && browser_->isAlive() && !session_.empty())) return;
    settingUp_ = true;
    target_.clear();
    session_.clear();
    // Listeners left from a crashed page or a dead engine go first. Otherwise browser events would
    // reach this page twice after a second set-up.
    for (rt::Off& off : listeners_) off();
    listeners_.clear();
    try {
        browser_ = Browser::shared(loop_);
    } catch (const std::exception& error) {
        setUpFailed(error.what());
        return;
    }
    // The browser keeps these handlers while the page keeps the browser. A strong pointer here
    // would make a cycle, and neither would be released.
    std::weak_ptr<WebPage> weak = weak_from_this();
    listeners_.push_back(browser_->onDeath([weak] {
        if (auto self = weak.lock()) self->engineDied();
    }));
    listeners_.push_back(browser_->listen("", [weak](const std::string& method, const base::Json& params) {
        if (auto self = weak.lock()) self->browserEvent(method, params);
    }));
    // Turns on the Target.targetCreated and Target.targetInfoChanged events that browserEvent()
    // relies on to notice windows opened by this page.
    browser_->send(setDiscoverTargets, base::Json::object({{"discover", true}}), "", {});
    context_.clear();
    // Without a context of its own the page is created in the browser's default one and shares its
    // cookies and storage with the other pages there.
    if (!options_.ownContext) return createTarget("");
    browser_->send("Target.createBrowserContext", base::Json::object({{"disposeOnDetach", true}}), "", [weak](Reply reply) {
        auto self = weak.lock();
        if (!self) return;
        if (!reply.result) return self->setUpFailed(reply.error);
        std::string context = textAt(*reply.result, "browserContextId");
        if (self->closed_) {
            self->browser_->send("Target.disposeBrowserContext", base::Json::object({{"browserContextId", context}}), "", {});
            return;
        }
        self->context_ = context;
        self->createTarget(context);
    });
}

void WebPage::createTarget(const std::string& context) {
    std::weak_ptr<WebPage> weak = weak_from_this();
    // The target starts blank because the script and bindings must be in place before the first
    // real document loads. That document comes later, from the queue.
    base::Json params = base::Json::object({{"url", "about:blank"}});
    // The key is left out altogether for the default context rather than sent as empty text.
    if (!context.empty()) params.asObject()->push_back({"browserContextId", context});
    browser_->send("Target.createTarget", std::move(params), "", [weak](Reply reply) {
        auto self = weak.lock();
        if (!self) return;
        if (!reply.result) return self->setUpFailed(reply.error);
        std::string target = textAt(*reply.result, "targetId");
        if (self->closed_) {
            self->browser_->send("Target.closeTarget", base::Json::object({{"targetId", target}}), "", {});
            return;
        }
        // With flatten, the session's messages travel on the browser's own connection marked with
        // the session id, which is how send() and listen() address them.
        self->browser_->send("Target.attachToTarget", base::Json::object({{"targetId", target}, {"flatten", true}}), "",
                             [weak, target](Reply attachReply) {
                                 auto page = weak.lock();
                                 if (!page) return;
                                 if (!attachReply.result) return page->setUpFailed(attachReply.error);
                                 page->attached(target, textAt(*attachReply.result, "sessionId"));
                             });
    });
}

// Gives the new session its listener and its state. session_ stays empty throughout, so commands
// from elsewhere keep queuing until ready() and cannot overtake the set-up.
void WebPage::attached(std::string target, std::string session) {
    target_ = std::move(target);
    std::string attaching = std::move(session);
    std::weak_ptr<WebPage> weak = weak_from_this();
    // Listens before Page.enable and Runtime.enable are sent, so the first events those two bring
    // are not missed.
    listeners_.push_back(browser_->listen(attaching, [weak](const std::string& method, const base::Json& params) {
        if (auto self = weak.lock()) self->event(method, params);
    }));
    // Goes straight to the browser under the new session id. command() would put these into the
    // queue that waits for them to finish.
    auto send = [&](const std::string& method, base::Json params) { browser_->send(method, std::move(params), attaching, {}); };
    send("Page.enable", base::Json::object());
    send("Runtime.enable", base::Json::object());
    for (const char* binding : {scrollBinding, linkBinding, titleBinding})
        send("Runtime.addBinding", base::Json::object({{"name", binding}}));
    // Applies to documents created from now on, not to the blank one already open.
    send("Page.addScriptToEvaluateOnNewDocument", base::Json::object({{"source", pageScript()}}));
    // Only dark is sent, as light is taken to be what a new page starts with. A later change goes
    // through setDarkAppearance().
    if (dark_) send("Emulation.setEmulatedMedia", colorScheme(true));
    // Frames wanted before this session existed, for example before a crash, start again here. The
    // screenshot pictureNow() asks for goes through command(), so it waits in the queue until the
    // page is ready.
    if (framesWanted_) {
        send("Page.startScreencast", base::Json::object({{"format", "jpeg"}, {"quality", 80}}));
        pictureNow();
    }
    // The page is ready once the engine has answered the set-up: a navigation sent earlier could
    // commit in a new page process that has not been given the script yet.
    browser_->send("Emulation.setDeviceMetricsOverride",
                   base::Json::object({{"width", width_}, {"height", height_}, {"deviceScaleFactor", 1}, {"mobile", false}}),
                   attaching, [weak, attaching](Reply reply) {
                       auto self = weak.lock();
                       if (!self || self->closed_) return;
                       if (!reply.result) return self->setUpFailed(reply.error);
                       self->ready(attaching);
                   });
}

// Opens the gate: once session_ is set, command() sends directly. The queue then goes out in the
// order it was filled, and each command's time-out starts now rather than when it was queued.
void WebPage::ready(const std::string& session) {
    session_ = session;
    settingUp_ = false;
    std::deque<Queued> queued = std::move(queue_);
    queue_.clear();
    for (Queued& item : queued) browser_->send(item.method, std::move(item.params), session_, std::move(item.done), item.timeout);
}

// The flag is cleared and the queue moved out before any handler runs, since a handler may give a
// new command. That command starts a fresh set-up and joins the new queue, not the one being
// walked here.
void WebPage::setUpFailed(const std::string& message) {
    settingUp_ = false;
    std::deque<Queued> queued = std::move(queue_);
    queue_.clear();
    for (Queued& item : queued)
        if (item.done) item.done(Reply{std::nullopt, message});
    fail(message);
}

// The gate for most traffic to the page. With a live session the command is sent at once;
// otherwise it is queued and set-up begins, so any call here may start the engine. On a closed
// page the handler is called before this returns.
void WebPage::command(std::string method, base::Json params, std::function<void(Reply)> done,
                      std::chrono::milliseconds timeout) {
    if (closed_) {
        if (done) done(Reply{std::nullopt, "The page is closed."});
        return;
    }
    if (browser_ && browser_->isAlive() && !session_.empty()) {
        browser_->send(method, std::move(params), session_, std::move(done), timeout);
        return;
    }
    queue_.push_back({std::move(method), std::move(params), std::move(done), timeout});
    setUp();
}

void WebPage::navigate(const std::string& url, std::chrono::milliseconds timeout) {
    // Numbers each navigate() and setContent(). Callbacks carry their number and do nothing once a
    // later call has raised it, so a slow old page cannot report failure for the new one.
    std::uint64_t navigation = ++navigation_;
    // Forgets the folder an earlier setContent() may have used, so that the load event of a real
    // visit to that folder is not swallowed in event().
    underlay_ = "about:blank";
    std::weak_ptr<WebPage> weak = weak_from_this();
    if (loadTimer_) std::exchange(loadTimer_, {})();
    // Runs from the call, not from when the command is sent, so time spent setting up the engine
    // counts towards the limit.
    loadTimer_ = loop_.after(timeout, [weak, navigation] {
        auto self = weak.lock();
        if (!self || self->navigation_ != navigation) return;
        self->loadTimer_ = {};
        self->stopLoading();
        self->fail("The request timed out.");
    });
    // The reply tells whether the navigation could begin, for example that a host was not found.
    // Success is reported by the load event, so an empty error just returns and leaves the timer
    // running.
    command("Page.navigate", base::Json::object({{"url", url}}), [weak, navigation](Reply reply) {
        auto self = weak.lock();
        if (!self || self->navigation_ != navigation) return;
        std::string error = reply.result ? textAt(*reply.result, "errorText") : reply.error;
        if (error.empty()) return;
        if (self->loadTimer_) std::exchange(self->loadTimer_, {})();
        self->fail(error);
    });
}

// Works in two steps: navigate to an underlay page, then replace that page's document with the
// HTML. The load event of the underlay is dropped in event(), and the owner hears "loaded" from
// the reply to the second step.
void WebPage::setContent(const std::string& html, const std::optional<std::string>& baseURL) {
    std::uint64_t navigation = ++navigation_;
    if (loadTimer_) std::exchange(loadTimer_, {})();
    // Held once and moved into its command: a document may be megabytes, and every copy is the loop's.
    auto document = std::make_shared<std::string>(baseURL ? "<base href=\"" + quotedForHTML(*baseURL) + "\">" + html : html);
    // A document's pictures load from where the document comes from: under a file base it is put
    // over its folder's own page, since a blank page may read no file.
    std::string underlay = "about:blank";
    if (baseURL && baseURL->starts_with("file:///")) underlay = baseURL->substr(0, baseURL->rfind('/') + 1);
    underlay_ = underlay;
    std::weak_ptr<WebPage> weak = weak_from_this();
    command("Page.navigate", base::Json::object({{"url", underlay}}), [weak, navigation, document](Reply reply) {
        auto self = weak.lock();
        if (!self || self->navigation_ != navigation) return;
        if (!reply.result) return self->fail(reply.error);
        // A folder that cannot be shown leaves an error page, which reads no file either: the
        // document goes over it all the same, with its links still read against the base.
        base::JsonObject params;
        // Filled with push_back so that the document can be moved in. The elements of a braced
        // list can only be copied out of it.
        params.push_back({"frameId", self->target_});
        params.push_back({"html", base::Json(std::move(*document))});
        self->command("Page.setDocumentContent", base::Json(std::move(params)),
                      [weak, navigation](Reply set) {
                          auto page = weak.lock();
                          if (!page || page->navigation_ != navigation) return;
                          if (!set.result) return page->fail(set.error);
                          if (page->events_.loaded) page->events_.loaded();
                      });
    });
}

void WebPage::reload(bool fromOrigin) {
    command("Page.reload", base::Json::object({{"ignoreCache", fromOrigin}}));
}

// The clip is in page units and scale multiplies the picture: a clip of 100 by 50 at scale 2 gives
// a PNG of 200 by 100. A failed command and undecodable data both give nullopt.
void WebPage::capture(Clip clip, double scale, std::function<void(std::optional<std::vector<std::uint8_t>>)> done,
                      std::chrono::milliseconds timeout) {
    base::Json area = base::Json::object(
        {{"x", clip.x}, {"y", clip.y}, {"width", clip.width}, {"height", clip.height}, {"scale", scale}});
    // Goes through screenshot() so that a resize arriving while it runs is noticed and sent again.
    screenshot(base::Json::object({{"format", "png"}, {"clip", std::move(area)}, {"captureBeyondViewport", true}}),
               [done = std::move(done)](Reply reply) {
                   if (!reply.result) return done(std::nullopt);
                   done(base::base64Decode(textAt(*reply.result, "data")));
               },
               timeout);
}

// Skips command() on purpose: with no session there is nothing to stop, and command() would start
// an engine to do it.
void WebPage::stopLoading() {
    if (browser_ && browser_->isAlive() && !session_.empty()) browser_->send("Page.stopLoading", base::Json::object(), session_, {});
}

// Promises are awaited and the result comes back as JSON. The outcome has three shapes: an
// exception text, a value, or neither, which is what an expression giving undefined leaves.
void WebPage::evaluate(const std::string& expression, std::function<void(ScriptOutcome)> done,
                       std::chrono::milliseconds timeout) {
    base::Json params = base::Json::object(
        {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}, {"userGesture", true}});
    command("Runtime.evaluate", std::move(params),
            [done = std::move(done)](Reply reply) {
                ScriptOutcome outcome;
                if (!reply.result) {
                    outcome.exception = reply.error;
                } else if (const base::Json* details = reply.result->find("exceptionDetails")) {
                    outcome.exception = exceptionMessage(*details);
                } else if (const base::Json* result = reply.result->find("result")) {
                    if (const base::Json* value = result->find("value")) outcome.value = *value;
                    else if (textAt(*result, "type") == "object" && textAt(*result, "subtype") == "null")
                        outcome.value = base::Json();
                }
                done(std::move(outcome));
            },
            timeout);
}

void WebPage::setViewport(int width, int height) {
    // A view not laid out yet reports a zero size, which would be no use to the engine. An
    // unchanged size is not sent again.
    if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    // The size is sent now and once more when the last running screenshot ends, so that it is what
    // the engine is left with.
    if (screenshots_ > 0) resizedDuringScreenshot_ = true;
    sendViewport();
}

void WebPage::sendViewport() {
    // While the page is set up the size it was set up with may already be on its way: the new one
    // follows it.
    if (!settingUp_ && session_.empty()) return;
    // A still page may send no picture of its new size by itself: one is taken once the engine has
    // the size.
    std::weak_ptr<WebPage> weak = weak_from_this();
    // The size is remembered so that only the latest one asks for a picture. Resized to 900 and
    // then to 1000 wide, the reply for 900 no longer matches width_ and takes none.
    const int width = width_, height = height_;
    command("Emulation.setDeviceMetricsOverride",
            base::Json::object({{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}),
            [weak, width, height](Reply reply) {
                auto self = weak.lock();
                if (self && reply.result && self->framesWanted_ && self->width_ == width && self->height_ == height)
                    self->pictureNow();
            });
}

// Counts the screenshots under way. The count comes back down because the handler is called for
// failures too, and it is lowered before the caller's handler runs.
void WebPage::screenshot(base::Json params, std::function<void(Reply)> done, std::chrono::milliseconds timeout) {
    ++screenshots_;
    std::weak_ptr<WebPage> weak = weak_from_this();
    command("Page.captureScreenshot", std::move(params),
            [weak, done = std::move(done)](Reply reply) {
                if (auto self = weak.lock()) self->screenshotEnded();
                done(std::move(reply));
            },
            timeout);
}

void WebPage::screenshotEnded() {
    // The order of the tests matters: the flag is not cleared while other screenshots run. With
    // two running and one resize, the first to end leaves 1 and returns; the second leaves 0,
    // clears the flag and sends the size.
    if (--screenshots_ > 0 || !std::exchange(resizedDuringScreenshot_, false)) return;
    sendViewport();
}

void WebPage::setDarkAppearance(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    // A page not set up yet is given the scheme as it is set up.
    if (settingUp_ || !session_.empty()) command("Emulation.setEmulatedMedia", colorScheme(dark));
}

// Goes through command(), so wanting frames is enough to set up a page that has none yet.
void WebPage::startFrames() {
    if (framesWanted_) return;
    framesWanted_ = true;
    command("Page.startScreencast", base::Json::object({{"format", "jpeg"}, {"quality", 80}}));
    pictureNow();
}

// The screencast sends a frame only when the page paints again: a page that has painted and stays
// still would show nothing. Its picture as it is now comes first, unless a frame beat it.
void WebPage::pictureNow() {
    // showPicture() raises frames_ for every picture it shows. If the number has moved by the time
    // the reply comes, the stream has already delivered something, and this picture could be
    // older.
    const std::uint64_t before = frames_;
    std::weak_ptr<WebPage> weak = weak_from_this();
    screenshot(base::Json::object({{"format", "jpeg"}, {"quality", 80}}), [weak, before](Reply reply) {
        auto self = weak.lock();
        if (!self || !self->framesWanted_ || self->frames_ != before || !reply.result) return;
        if (std::optional<std::vector<std::uint8_t>> bytes = base::base64Decode(textAt(*reply.result, "data")))
            self->showPicture(std::move(*bytes));
    });
}

// Only a picture of the page's size is shown: while the engine catches up with a new size, its
// stream still sends pictures of the old one, or scaled into it, even after ones of the new size.
// Shown, they would stay stretched in the view until the page painted again.
void WebPage::showPicture(std::vector<std::uint8_t> jpeg) {
    std::optional<images::ImageHeader> header = images::readImageHeader(jpeg);
    if (!header || header->width != width_ || header->height != height_ || !events_.frame) return;
    PageFrame frame;
    frame.jpeg = std::move(jpeg);
    frame.width = width_;
    frame.height = height_;
    // Pictures refused above do not count, so a stream frame of the wrong size does not stop
    // pictureNow() from showing its own.
    frame.number = ++frames_;
    events_.frame(frame);
}

void WebPage::stopFrames() {
    if (!framesWanted_) return;
    framesWanted_ = false;
    // With no session there is no stream to end, and command() would set a page up just for this.
    if (!session_.empty()) command("Page.stopScreencast", base::Json::object());
}

void WebPage::mouse(const std::string& type, double x, double y, MouseButton button, int clickCount) {
    // Both tables are indexed by the value of MouseButton and depend on its order: none, left,
    // middle, right. The masks are the protocol's bits, where right is 2 and middle is 4, so they
    // do not rise with the index.
    static const char* names[] = {"none", "left", "middle", "right"};
    static const int masks[] = {0, 1, 4, 2};
    int index = static_cast<int>(button);
    base::Json params = base::Json::object({{"type", type},
                                            {"x", x},
                                            {"y", y},
                                            {"button", names[index]},
                                            {"buttons", type == "mousePressed" ? masks[index] : 0},
                                            {"clickCount", clickCount}});
    command("Input.dispatchMouseEvent", std::move(params));
}

void WebPage::wheel(double x, double y, double deltaX, double deltaY) {
    command("Input.dispatchMouseEvent",
            base::Json::object({{"type", "mouseWheel"}, {"x", x}, {"y", y}, {"deltaX", deltaX}, {"deltaY", deltaY}}));
}

// Sends a key press as a pair, down then up. Named keys take their Windows virtual key code from
// the table; a single letter uses its capital, so "a" gives 65. Other longer names go out with
// code 0.
void WebPage::key(const std::string& name, const std::string& text) {
    struct Special {
        const char* name;
        int code;
    };
    static const Special specials[] = {{"Enter", 13}, {"Backspace", 8}, {"Tab", 9},        {"Escape", 27},
                                       {"ArrowLeft", 37}, {"ArrowUp", 38}, {"ArrowRight", 39}, {"ArrowDown", 40},
                                       {"Delete", 46}, {"Home", 36}, {"End", 35}};
    int code = 0;
    for (const Special& special : specials)
        if (name == special.name) code = special.code;
    // The cast is needed because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (code == 0 && name.size() == 1) code = std::toupper(static_cast<unsigned char>(name[0]));
    // rawKeyDown produces no character, which suits keys such as the arrows. keyDown with a text
    // makes the engine type that text as well.
    base::Json down = base::Json::object({{"type", text.empty() ? "rawKeyDown" : "keyDown"},
                                          {"key", name},
                                          {"windowsVirtualKeyCode", code}});
    if (!text.empty()) down.asObject()->push_back({"text", text});
    command("Input.dispatchKeyEvent", std::move(down));
    command("Input.dispatchKeyEvent",
            base::Json::object({{"type", "keyUp"}, {"key", name}, {"windowsVirtualKeyCode", code}}));
}

// Final: closed_ is not reset, and command() refuses from here on. It may be called more than
// once, as the destructor calls it too.
void WebPage::close() {
    if (closed_) return;
    closed_ = true;
    if (loadTimer_) std::exchange(loadTimer_, {})();
    for (rt::Off& off : listeners_) off();
    listeners_.clear();
    std::deque<Queued> queued = std::move(queue_);
    queue_.clear();
    // Cleared before the queued handlers run, so whatever they set off no longer reaches the owner
    // through events_.
    events_ = {};
    for (Queued& item : queued)
        if (item.done) item.done(Reply{std::nullopt, "The page is closed."});
    if (browser_ && browser_->isAlive() && !target_.empty())
        browser_->send("Target.closeTarget", base::Json::object({{"targetId", target_}}), "", {});
    if (browser_ && browser_->isAlive() && !context_.empty())
        browser_->send("Target.disposeBrowserContext", base::Json::object({{"browserContextId", context_}}), "", {});
    // Lets go of the shared browser; it ends when the last page has done so. This comes after the
    // two commands above, which still need it.
    browser_.reset();
}

// Turns the session's protocol events into the owner's callbacks. Navigation and loading events
// come for sub-frames too. Those are left out by their parentId or by comparing with target_,
// since the main frame's id equals the target's id.
void WebPage::event(const std::string& method, const base::Json& params) {
    if (method == "Page.frameNavigated") {
        const base::Json* frame = params.find("frame");
        if (frame && !frame->find("parentId")) setURL(textAt(*frame, "url"));
    } else if (method == "Page.navigatedWithinDocument") {
        if (textAt(params, "frameId") == target_) setURL(textAt(params, "url"));
    } else if (method == "Page.frameStartedLoading") {
        if (textAt(params, "frameId") == target_) setLoading(true);
    } else if (method == "Page.frameStoppedLoading") {
        if (textAt(params, "frameId") == target_) setLoading(false);
    } else if (method == "Page.loadEventFired") {
        if (loadTimer_) std::exchange(loadTimer_, {})();
        if (url_ && *url_ == underlay_) return;  // the page under loaded HTML
        if (events_.loaded) events_.loaded();
    } else if (method == "Runtime.bindingCalled") {
        std::string name = textAt(params, "name");
        std::string payload = textAt(params, "payload");
        if (name == titleBinding) {
            if (payload != title_) {
                title_ = payload;
                if (events_.title) events_.title(title_);
            }
            // A title is plain text, not JSON, so it must leave before the parsing below.
            return;
        }
        base::Json value;
        try {
            value = base::parseJson(payload);
        } catch (const std::exception&) {
            return;
        }
        if (name == scrollBinding && events_.scrolled) events_.scrolled(value);
        if (name == linkBinding && events_.link) {
            const base::Json* newWindow = value.find("newWindow");
            events_.link(textAt(value, "url"), newWindow && newWindow->asBool().value_or(false));
        }
    } else if (method == "Inspector.targetCrashed") {
        pageCrashed();
    } else if (method == "Page.screencastFrame") {
        const base::Json* session = params.find("sessionId");
        // The engine holds back further frames until earlier ones are acknowledged, so this is
        // sent before decoding and even for frames showPicture() refuses. This sessionId is the
        // number the frame came with, not the page's session.
        command("Page.screencastFrameAck", base::Json::object({{"sessionId", session ? *session : base::Json(0)}}));
        if (std::optional<std::vector<std::uint8_t>> bytes = base::base64Decode(textAt(params, "data")))
            showPicture(std::move(*bytes));
    }
}

void WebPage::browserEvent(const std::string& method, const base::Json& params) {
    // A window the page opened past its script (a form aimed at a new window, say): it is closed
    // and handed to the owner like any other link, once it has an address.
    if (method != "Target.targetCreated" && method != "Target.targetInfoChanged") return;
    const base::Json* info = params.find("targetInfo");
    // The test for an empty target_ matters: textAt() gives empty text for a target without an
    // opener, which would then match a page that has no target.
    if (!info || target_.empty() || textAt(*info, "openerId") != target_ || textAt(*info, "type") != "page") return;
    std::string url = textAt(*info, "url");
    // A new window often starts without an address. It is left open until a
    // Target.targetInfoChanged event brings one.
    if (url.empty() || url == "about:blank") return;
    browser_->send("Target.closeTarget", base::Json::object({{"targetId", textAt(*info, "targetId")}}), "", {});
    if (events_.link) events_.link(url, true);
}

void WebPage::pageCrashed() {
    // The crashed page goes; the next command sets up a fresh one.
    if (browser_ && browser_->isAlive())
        browser_->send("Target.closeTarget", base::Json::object({{"targetId", target_}}), "", {});
    if (browser_ && browser_->isAlive() && !context_.empty())
        browser_->send("Target.disposeBrowserContext", base::Json::object({{"browserContextId", context_}}), "", {});
    context_.clear();
    session_.clear();
    target_.clear();
    // Otherwise a time-out for the same navigation could follow the crash as a second failure.
    if (loadTimer_) std::exchange(loadTimer_, {})();
    setLoading(false);
    // Comes last because the handler may navigate again at once. With the session already cleared,
    // that command sets up a new page instead of going to the crashed one.
    fail("The web page stopped unexpectedly.");
}

void WebPage::engineDied() {
    session_.clear();
    target_.clear();
    // A set-up cut short by the death must not block the next one, since setUp() returns early
    // while this flag is set. It is cleared before fail(), whose handler may start over.
    settingUp_ = false;
    setLoading(false);
    fail("The web engine stopped.");
}

void WebPage::setURL(std::optional<std::string> url) {
    if (url == url_) return;
    url_ = std::move(url);
    if (events_.url) events_.url(url_);
}

// Reports changes only, so the crash and engine paths can call it with false without checking
// whether a load was running.
void WebPage::setLoading(bool loading) {
    if (loading == loading_) return;
    loading_ = loading;
    if (events_.loading) events_.loading(loading);
}

void WebPage::fail(const std::string& message) {
    if (events_.failed) events_.failed(message);
}

}  // namespace vexo::web
