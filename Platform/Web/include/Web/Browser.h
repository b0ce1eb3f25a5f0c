#pragma once

// The one web engine of the process: a headless Chromium driven over the DevTools protocol on a
// pipe. It starts on first use (`shared`), serves every web page of the process from one profile
// folder (so pages share cookies, storage and caches, and keep them across runs), and stops when
// the last page lets go of it (closing its command pipe ends it). A browser that dies fails every
// waiting command and tells its pages; the next `shared` starts a new one.
//
// Commands go out as JSON with an id (and the page's session id); their replies come back to the
// given callback, or a failure after the time-out. Events go to the listener of their session.
// Held through std::shared_ptr; main thread.

#include "Base/Json.h"
#include "Base/UniqueFd.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo::web {

// A command's reply: its "result", or the failure's message.
struct Reply {
    std::optional<base::Json> result;
    std::string error;
};

class Browser : public std::enable_shared_from_this<Browser> {
    struct Key {};

public:
    using ReplyHandler = std::function<void(Reply)>;
    using EventHandler = std::function<void(const std::string& method, const base::Json& params)>;

    struct Settings {
        std::filesystem::path executable = "/usr/lib/chromium/chromium";
        // The profile folder; empty: a private folder made on first start.
        std::filesystem::path profile;
        // Every host name resolves to 127.0.0.1, for tests that serve named pages on loopback;
        // off, names go through the system's resolver.
        bool namesToLoopback = false;
    };
    // The settings the next start uses (the host names its data folder's profile).
    static void configure(Settings settings);
    static const Settings& settings();
    // Whether Chromium starts with its sandbox: not for root, and only where the system lets it
    // build one from user namespaces.
    static bool sandboxAvailable();

    // The running browser, started when there is none (or the last one died). Throws
    // std::runtime_error when Chromium cannot be started.
    static std::shared_ptr<Browser> shared(rt::MainLoop& loop);

    Browser(Key, rt::MainLoop& loop, Settings settings);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool isAlive() const { return alive_; }
    // Chromium's process id.
    pid_t pid() const { return pid_; }
    rt::MainLoop& loop() { return loop_; }

    // Sends the command; `onReply` gets its reply once (also when the browser dies or the time-out
    // passes first). An empty session addresses the browser itself.
    void send(const std::string& method, base::Json params, const std::string& session, ReplyHandler onReply,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Events of the session (an empty one: the browser's own) go to `handler` until the Off.
    rt::Off listen(const std::string& session, EventHandler handler);
    // Called once when the browser dies.
    rt::Off onDeath(std::function<void()> handler);

    // Ends Chromium for a test of recovery.
    void killForTesting();

private:
    struct Pending {
        ReplyHandler handler;
        rt::Off timer;
        std::string doing;  // what the stall watch calls the reply's handler
    };

    void start();
    // A command in the order sent, its text written out on the loop or, when large, on the pool.
    struct Queued {
        std::string text;
        bool ready = false;
    };
    // Moves the commands written out, in order, to what goes to the engine.
    void takeReady();
    // Writes what of the queued commands the engine takes now; the rest waits for it to read.
    void flush();
    void readable();
    void dispatch(const std::string& message);
    void died();

    rt::MainLoop& loop_;
    Settings settings_;
    pid_t pid_ = -1;
    base::UniqueFd pidfd_;
    base::UniqueFd commands_;
    base::UniqueFd messages_;
    rt::Off messageWatch_;
    rt::Off commandWatch_;  // while commands wait for the engine to read
    // Commands written in part: a page's document may be megabytes the engine reads slowly while it
    // lays out the last one, and the loop does not wait for it.
    std::string outgoing_;
    std::size_t outgoingSent_ = 0;
    std::deque<std::shared_ptr<Queued>> writing_;
    rt::Off exitWatch_;
    bool alive_ = false;
    std::string buffer_;
    std::int64_t nextID_ = 1;
    std::map<std::int64_t, Pending> pending_;
    std::int64_t nextListener_ = 1;
    std::map<std::int64_t, std::pair<std::string, EventHandler>> listeners_;
    std::map<std::int64_t, std::function<void()>> deathHandlers_;
};

}  // namespace vexo::web
