// The process's web engine: Chromium's life, the command ids and the routing of replies and events.

#include "Web/Browser.h"

#include "ChromiumProcess.h"

#include "Base/JsonParser.h"
#include "Base/ReadAvailable.h"
#include "Base/JsonWriter.h"
#include "Base/PrivateFolder.h"
#include "Runtime/Doing.h"
#include "Runtime/ThreadPool.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace vexo::web {

namespace {

// Past this much text a command is written out on the pool: escaping a page's document of
// megabytes holds a loop for longer than a frame.
constexpr std::size_t offLoopSize = 256 * 1024;

// The bytes of text in `value`, counted until they reach `limit`.
std::size_t textSize(const base::Json& value, std::size_t limit) {
    // A string gives its full length, even past the limit. Numbers, booleans and null count as
    // nothing, since they hold no text to escape.
    if (const std::string* text = value.asString()) return text->size();
    std::size_t size = 0;
    if (const base::JsonArray* array = value.asArray()) {
        for (const base::Json& element : *array) {
            size += textSize(element, limit - size);
            if (size >= limit) return size;
        }
    } else if (const base::JsonObject* object = value.asObject()) {
        for (const base::JsonMember& member : *object) {
            // The key alone may pass the limit, and the subtraction is unsigned. With a limit of
            // 10, a size of 6 and a key of 7, min gives 10 and the value is counted against 0;
            // without it the difference would wrap to a huge limit and the early stop would be
            // lost.
            size += member.key.size() + textSize(member.value, limit - std::min(limit, size + member.key.size()));
            if (size >= limit) return size;
        }
    }
    return size;
}

// What the process remembers between calls of Browser::shared(). The pointer is weak, so the
// engine ends with its last user and is not kept running from here.
struct BrowserRegistry {
    Browser::Settings settings;
    std::weak_ptr<Browser> running;
    std::uint64_t loopID = 0;
};

BrowserRegistry& browserRegistry() {
    static BrowserRegistry registry;
    return registry;
}

std::filesystem::path privateProfile() {
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // name of the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-web-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a profile folder for the web engine");
    return pattern;
}

const std::string engineStopped = "The web engine stopped.";

// How long Chromium has to end by itself once its command pipe is closed, helpers and all.
constexpr std::chrono::seconds shutdownGrace{2};

}  // namespace

// A running browser has its own copy of the settings, so a change here counts from the next one
// started.
void Browser::configure(Settings settings) { browserRegistry().settings = std::move(settings); }

bool Browser::sandboxAvailable() { return chromiumSandboxAvailable(); }

const Browser::Settings& Browser::settings() { return browserRegistry().settings; }

// Hands out the running browser if it is alive and belongs to the same loop; otherwise starts
// another. A browser whose engine has died is thus replaced at the next call, even while others
// still hold it.
std::shared_ptr<Browser> Browser::shared(rt::MainLoop& loop) {
    BrowserRegistry& registry = browserRegistry();
    if (auto running = registry.running.lock(); running && running->alive_ && registry.loopID == loop.id()) return running;
    // Kept in the registry, so a browser started later in this process gets the same folder again.
    if (registry.settings.profile.empty()) registry.settings.profile = privateProfile();
    auto browser = std::make_shared<Browser>(Key{}, loop, registry.settings);
    // Runs after make_shared because start() takes weak pointers to the browser, which do not
    // exist during construction. If it throws, the registry does not point to the failed browser.
    browser->start();
    registry.running = browser;
    registry.loopID = loop.id();
    return browser;
}

Browser::Browser(Key, rt::MainLoop& loop, Settings settings) : loop_(loop), settings_(std::move(settings)) {}

// The watches go first, before the descriptors they look at are closed. Pending replies are
// answered with an error, but the death handlers are not run: they belong to died(). If the engine
// is still alive, this can block for about the shutdown grace.
Browser::~Browser() {
    if (messageWatch_) messageWatch_();
    if (commandWatch_) commandWatch_();
    if (exitWatch_) exitWatch_();
    // Whoever waits hears that no answer will come.
    std::map<std::int64_t, Pending> pending = std::move(pending_);
    for (auto& [id, waiting] : pending) {
        if (waiting.timer) waiting.timer();
        if (waiting.handler) waiting.handler(Reply{std::nullopt, engineStopped});
    }
    // Closing the command pipe ends Chromium by itself; its helpers end after it, and none may
    // outlive its owner (nor write the profile after it).
    commands_.reset();
    messages_.reset();
    if (pid_ > 0 && alive_) awaitChromiumEnd(pid_, pidfd_.get(), shutdownGrace);
}

// Prepares the profile, starts the child, takes over its descriptors and then sets up the watches.
// Throws if the folder cannot be made or the program cannot be started.
void Browser::start() {
    // The profile holds cookies and storage: the user's alone.
    if (!base::makePrivateFolder(settings_.profile))
        throw std::runtime_error("cannot make the web engine's profile folder " + settings_.profile.string());
    ChromiumChild child = startChromium(settings_.executable, settings_.profile,
                                        {.sandbox = sandboxAvailable(), .namesToLoopback = settings_.namesToLoopback});
    pid_ = child.pid;
    pidfd_ = std::move(child.pidfd);
    commands_ = std::move(child.commands);
    messages_ = std::move(child.messages);
    alive_ = true;
    ::fcntl(commands_.get(), F_SETFL, ::fcntl(commands_.get(), F_GETFL) | O_NONBLOCK);
    // The watches hold the browser weakly; a strong pointer kept by the loop would stop it from
    // ever being destroyed.
    messageWatch_ = loop_.watchFd(messages_.get(), {}, [weak = weak_from_this()](rt::FdReady) {
        if (auto self = weak.lock()) self->readable();
    });
    // Without a pidfd the death is still noticed, by the end of the message channel or by a write
    // that fails.
    if (pidfd_)
        exitWatch_ = loop_.watchReadable(pidfd_.get(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->died();
        });
}

// Gives the command an id, queues its text, and records the handler under that id until a reply,
// the timeout or the engine's end removes it. Whichever comes first takes the handler away, so it
// runs once at most.
void Browser::send(const std::string& method, base::Json params, const std::string& session, ReplyHandler onReply,
                   std::chrono::milliseconds timeout) {
    if (!alive_) {
        // Posted rather than called, so the handler does not run while the caller is still inside
        // send().
        if (onReply) loop_.post([onReply] { onReply(Reply{std::nullopt, engineStopped}); });
        return;
    }
    std::int64_t id = nextID_++;
    base::Json message = base::Json::object({{"id", id}, {"method", method}, {"params", std::move(params)}});
    // For an empty session the member is left out; dispatch() likewise reads a missing one as the
    // empty session.
    if (!session.empty()) message.asObject()->push_back({"sessionId", session});
    auto queued = std::make_shared<Queued>();
    // The place in the queue is taken before the text exists. If a large command is still being
    // escaped when a small one follows, the small one is ready at once but waits behind it, so the
    // engine gets them in the order sent.
    writing_.push_back(queued);
    if (textSize(message, offLoopSize) < offLoopSize) {
        queued->text = base::writeJson(message).value_or("{}");
        queued->text.push_back('\0');
        queued->ready = true;
    } else {
        // A page's document: escaped on the pool, while the commands after it wait their turn.
        rt::ThreadPool::shared().execute(
            [queued, message = std::move(message), poster = loop_.poster(), weak = weak_from_this()] {
                // The pool touches just this shared entry and its own copy of the message. The
                // ready flag is set back on the loop, so the queue needs no lock, and the entry
                // stays valid even if the browser goes meanwhile.
                queued->text = base::writeJson(message).value_or("{}");
                queued->text.push_back('\0');
                poster.post([weak, queued] {
                    queued->ready = true;
                    if (auto self = weak.lock()) self->takeReady();
                });
            });
    }
    Pending pending{std::move(onReply), {}, "the web engine's reply to " + method};
    // The time runs from here, so waiting in the queue and escaping on the pool count towards it.
    // A reply that comes later finds no entry and is dropped.
    pending.timer = loop_.after(timeout, [weak = weak_from_this(), id, method] {
        auto self = weak.lock();
        if (!self) return;
        auto found = self->pending_.find(id);
        if (found == self->pending_.end()) return;
        // Taken out and erased before the call, because the handler may send again and so change
        // the map.
        ReplyHandler handler = std::move(found->second.handler);
        self->pending_.erase(found);
        if (handler) handler(Reply{std::nullopt, "The web engine did not answer " + method + " in time."});
    });
    pending_.emplace(id, std::move(pending));
    takeReady();
}

// Moves the finished commands from the front of the queue to the outgoing text, stopping at the
// first unfinished one even if later ones are ready.
void Browser::takeReady() {
    if (!alive_) return;
    while (!writing_.empty() && writing_.front()->ready) {
        // An empty buffer takes the text over without copying it, which matters for documents of
        // megabytes. outgoingSent_ is 0 then, since the two are reset together.
        if (outgoing_.empty()) outgoing_ = std::move(writing_.front()->text);
        else outgoing_ += writing_.front()->text;
        writing_.pop_front();
    }
    flush();
}

// Writes until everything is sent or the socket is full. outgoingSent_ marks how far it got, so a
// partial write goes on at the right byte, and text added meanwhile simply follows.
void Browser::flush() {
    while (outgoingSent_ < outgoing_.size()) {
        ssize_t n = ::send(commands_.get(), outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_,
                           MSG_NOSIGNAL);
        if (n > 0) {
            outgoingSent_ += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // One watch is enough: send() may come here again and again while the socket is full.
            if (!commandWatch_)
                commandWatch_ = loop_.watchFd(commands_.get(), {.readable = false, .writable = true},
                                              [weak = weak_from_this()](rt::FdReady) {
                                                  if (auto self = weak.lock()) self->flush();
                                              });
            return;
        } else {
            // Posted, because died() runs handlers and flush() may have been called from within
            // send().
            loop_.post([weak = weak_from_this()] {
                if (auto self = weak.lock()) self->died();
            });
            return;
        }
    }
    outgoing_.clear();
    outgoingSent_ = 0;
    // A socket with room is writable all the time, so a watch left in place would wake the loop
    // without end.
    if (commandWatch_) std::exchange(commandWatch_, {})();
}

// The handler gets the events whose session equals this one exactly. The returned function holds
// the browser weakly, so calling it after the browser has gone does nothing.
rt::Off Browser::listen(const std::string& session, EventHandler handler) {
    std::int64_t key = nextListener_++;
    listeners_.emplace(key, std::make_pair(session, std::move(handler)));
    return [weak = weak_from_this(), key] {
        if (auto self = weak.lock()) self->listeners_.erase(key);
    };
}

rt::Off Browser::onDeath(std::function<void()> handler) {
    std::int64_t key = nextListener_++;
    deathHandlers_.emplace(key, std::move(handler));
    return [weak = weak_from_this(), key] {
        if (auto self = weak.lock()) self->deathHandlers_.erase(key);
    };
}

// The negative id addresses the whole process group, helpers included. Nothing is marked here: the
// death is noticed in the same way as a real one.
void Browser::killForTesting() {
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

void Browser::readable() {
    bool end = base::readAvailable(messages_.get(), buffer_);
    auto self = shared_from_this();  // a handler may drop the last page
    std::size_t start = 0;
    // Messages end with a NUL, and a read may stop in the middle of one. From "A", NUL, "B", NUL,
    // "C" the loop dispatches A and B, and C stays in the buffer until its rest arrives.
    for (std::size_t nul; (nul = buffer_.find('\0', start)) != std::string::npos; start = nul + 1) {
        std::string message = buffer_.substr(start, nul - start);
        dispatch(message);
    }
    buffer_.erase(0, start);
    // Comes after the loop, so replies that arrived complete before the end still reach their
    // handlers.
    if (end) died();
}

// A message with an id answers a command; one without is an event for the listeners of its
// session. Text that does not parse is dropped, and a command it might have answered runs into its
// timeout.
void Browser::dispatch(const std::string& text) {
    base::Json message;
    try {
        message = base::parseJson(text);
    } catch (const std::exception&) {
        return;
    }
    if (const base::Json* idValue = message.find("id")) {
        auto found = pending_.find(idValue->asInt64().value_or(-1));
        if (found == pending_.end()) return;
        // Moved out and erased first: the handler may send new commands, which changes the map.
        Pending pending = std::move(found->second);
        pending_.erase(found);
        if (pending.timer) pending.timer();
        rt::Doing doing(pending.doing);
        Reply reply;
        if (const base::Json* result = message.find("result")) {
            reply.result = *result;
        } else {
            const base::Json* error = message.find("error");
            const base::Json* text = error ? error->find("message") : nullptr;
            reply.error = text && text->asString() ? *text->asString() : "The web engine refused the command.";
        }
        if (pending.handler) pending.handler(std::move(reply));
        return;
    }
    const base::Json* method = message.find("method");
    if (!method || !method->asString()) return;
    const base::Json* sessionValue = message.find("sessionId");
    std::string session = sessionValue && sessionValue->asString() ? *sessionValue->asString() : "";
    static const base::Json noParams = base::Json::object();
    const base::Json* params = message.find("params");
    // A copy: a listener may remove itself or others.
    auto listeners = listeners_;
    const std::string doing = "the web engine's event " + *method->asString();
    rt::Doing handling(doing);
    // The copy keeps the loop valid, and the look into the live map skips a listener that an
    // earlier one has just removed. A listener added during the event first hears the next one.
    for (auto& [key, entry] : listeners)
        if (entry.first == session && listeners_.contains(key)) entry.second(*method->asString(), params ? *params : noParams);
}

// Reached from the end of the messages, a failed write or the child's exit, often more than one of
// them for the same death; the flag lets the first do the work.
void Browser::died() {
    if (!alive_) return;
    // Cleared before any handler runs, so a handler that sends gets the error reply and one that
    // calls shared() gets a new browser.
    alive_ = false;
    // A handler below may drop the last outside pointer to the browser; this one keeps it until
    // the end of the method.
    auto self = shared_from_this();
    if (messageWatch_) std::exchange(messageWatch_, {})();
    if (commandWatch_) std::exchange(commandWatch_, {})();
    outgoing_.clear();
    outgoingSent_ = 0;
    // A command still being escaped on the pool keeps its own entry; when it is done, takeReady()
    // sees that the engine has gone and returns.
    writing_.clear();
    if (exitWatch_) std::exchange(exitWatch_, {})();
    commands_.reset();
    messages_.reset();
    // Needs the pidfd to wait on, so that is closed afterwards.
    if (pid_ > 0) awaitChromiumEnd(pid_, pidfd_.get(), std::chrono::milliseconds(0));  // what is left of its group is killed
    pidfd_.reset();
    // Emptied before the handlers are called, as they may come back into this object.
    std::map<std::int64_t, Pending> pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, waiting] : pending) {
        if (waiting.timer) waiting.timer();
        if (waiting.handler) waiting.handler(Reply{std::nullopt, engineStopped});
    }
    auto handlers = std::move(deathHandlers_);
    deathHandlers_.clear();
    // Run last, when the waiting commands have already been answered and the descriptors are
    // closed.
    for (auto& [key, handler] : handlers) handler();
}

}  // namespace vexo::web
