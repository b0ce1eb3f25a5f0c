#pragma once

// The host's live table of the terminal core's terminals: it runs `mustr-core connect`, subscribes
// to the core's events and keeps one record per terminal, in creation order, from the snapshot and
// every event after it. Observers hear each change. When the event stream ends (the core server
// went away, or the program could not run) the table keeps what it knew and the watch starts
// again after a pause on the loop's clock (one second, doubling up to 30 seconds, back to one once
// a snapshot arrives). Records the host learns from a verb's answer may be noted at once, before
// the event that follows.
//
// The core tells a subscriber only what happens while it follows the server: a bell rung or a
// folder reported before then is never heard again. So no terminal starts in a core that the watch
// does not follow yet (followServer).
//
// Made through make() and held through std::shared_ptr; main thread.

#include "Base/Json.h"
#include "Base/Process.h"
#include "Runtime/Gate.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

class CoreWatch : public std::enable_shared_from_this<CoreWatch> {
    struct Key {};

public:
    // One terminal as the core describes it.
    struct Terminal {
        std::string address;  // "@N"
        std::string name;
        std::string state;    // "live", "finished", "lost"
        std::map<std::string, std::string> labels;
        std::optional<std::string> agent;
        std::optional<base::Json> status;  // a text, or an object with "state" and the optional "kind"
        std::optional<std::string> title;
        std::optional<std::string> cwd;
        std::optional<std::int32_t> exit;  // once finished: the exit status, or 128 plus the signal

        friend bool operator==(const Terminal&, const Terminal&) = default;
    };

    // An event about one terminal that changes nothing in the table: "bell", or "directory" with
    // {"cwd"} when its working folder changed.
    struct Notice {
        std::string address;
        std::string type;
        base::Json data;
    };

    using Command = std::function<base::ProcessCommand()>;
    using Log = std::function<void(const std::string& event, const std::string& message)>;

    static std::shared_ptr<CoreWatch> make(rt::MainLoop& loop, Command command, Log log);
    CoreWatch(Key, rt::MainLoop& loop, Command command, Log log);
    ~CoreWatch();

    void start();
    void stop();

    const std::vector<Terminal>& terminals() const { return terminals_; }
    const Terminal* find(const std::string& name) const;
    // Whether the table follows a running server's event stream now.
    bool following() const { return following_; }
    // Awaited in a task before a terminal starts: when the watch does not follow a server yet (none
    // ran when it connected, or its stream ended), it connects again at once and waits until the
    // server's snapshot has arrived, at most `limit` on the loop's clock. The caller has made sure
    // a server runs. Does nothing while the watch is stopped.
    rt::Task<void> followServer(rt::Clock::Duration limit);

    // Puts the title a `set` of it answered with into the terminal's entry, or the whole record
    // when the table has no such terminal yet. The rest of the answer may be older than events the
    // table has applied since (a status the agent set meanwhile), so it changes nothing else.
    void noteTitle(const base::Json& record);
    // Puts the record of a terminal the host just started into the table, unless the table has that
    // terminal already: what it has came from the core's events since, which are as new or newer.
    void noteStarted(const base::Json& record);
    // Drops the terminal from the table (the host removed it).
    void forget(const std::string& name);

    rt::Off observe(std::function<void()> handler) { return observers_.add(std::move(handler)); }
    rt::Off observeNotices(std::function<void(const Notice&)> handler) { return notices_.add(std::move(handler)); }

    // Applies one line of the event stream, as read.
    void applyLineForTesting(const std::string& line) {
        apply(line);
        flush();
    }
    // Applies what one read of the event stream brought.
    void applyReadForTesting(const std::string& text) {
        buffer_ += text;
        applyBuffered();
    }

private:
    void connect();
    void disconnect();
    void readable();
    // Applies the whole lines read so far, telling each change before the next line: a status that
    // came and went within one read is still seen.
    void applyBuffered();
    void ended();
    void apply(const std::string& line);
    void event(const base::Json& params);
    void subscribe();
    // Tells the observers when the lines applied since the last call changed the table.
    void flush();

    rt::MainLoop& loop_;
    Command command_;
    Log log_;
    std::vector<Terminal> terminals_;
    std::optional<base::ChildProcess> child_;
    rt::Off watch_;
    rt::Off retry_;
    std::string buffer_;
    bool running_ = false;
    bool following_ = false;
    bool dirty_ = false;
    // Open once a server's snapshot arrives after followServer connected again; none otherwise.
    std::unique_ptr<rt::Gate> serverFollowed_;
    std::chrono::milliseconds pause_{1000};
    rt::ObserverList<> observers_;
    rt::ObserverList<const Notice&> notices_;
};

// A terminal record of the core read into the table's form; nothing without an address.
std::optional<CoreWatch::Terminal> terminalFromRecord(const base::Json& record);

}  // namespace vexo::host
