// Following the terminal core's terminals through its event stream.

#include "Host/CoreWatch.h"

#include "Base/JsonParser.h"
#include "Base/ReadAvailable.h"

#include <unistd.h>

#include <algorithm>

namespace vexo::host {

namespace {

// The pause doubles with each try that brings no snapshot: from 1000 ms it goes 2, 4, 8 and 16
// seconds, then 30, where 32 is cut off.
constexpr std::chrono::milliseconds kLongestPause{30000};
constexpr std::string_view kSubscribe = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"events.subscribe\",\"params\":{}}\n";

// Labels that aren't strings are left out, and a value that is no object gives no labels.
std::map<std::string, std::string> labelsOf(const base::Json& value) {
    std::map<std::string, std::string> labels;
    if (const base::JsonObject* object = value.asObject())
        for (const base::JsonMember& member : *object)
            if (const std::string* string = member.value.asString()) labels.insert_or_assign(member.key, *string);
    return labels;
}

// Copies the keys the record holds over the terminal's.
void merge(CoreWatch::Terminal& terminal, const base::Json& record) {
    // A key the record lacks leaves the terminal's value as it was, so an event may carry just
    // what changed. Labels are the exception within their key: when present, they replace the
    // whole set.
    if (auto state = record.stringAt("state")) terminal.state = *state;
    if (auto name = record.stringAt("name")) terminal.name = *name;
    if (const base::Json* labels = record.find("labels")) terminal.labels = labelsOf(*labels);
    if (auto agent = record.stringAt("agent")) terminal.agent = *agent;
    if (const base::Json* status = record.find("status"); status && !status->isNull()) terminal.status = *status;
    if (auto title = record.stringAt("title")) terminal.title = *title;
    if (auto cwd = record.stringAt("cwd")) terminal.cwd = *cwd;
    // Stays unset unless the record has a whole number here; CoreTerminal::follow() then decides
    // what a missing status means.
    if (const base::Json* exit = record.find("exit"))
        if (std::optional<std::int64_t> status = exit->asInt64()) terminal.exit = static_cast<std::int32_t>(*status);
}

}  // namespace

// The address is the one key a record must have, as the events refer to a terminal by it. Other
// missing keys leave their defaults.
std::optional<CoreWatch::Terminal> terminalFromRecord(const base::Json& record) {
    auto address = record.stringAt("address");
    if (!address) return std::nullopt;
    CoreWatch::Terminal terminal;
    terminal.address = *address;
    merge(terminal, record);
    return terminal;
}

std::shared_ptr<CoreWatch> CoreWatch::make(rt::MainLoop& loop, Command command, Log log) {
    return std::make_shared<CoreWatch>(Key{}, loop, std::move(command), std::move(log));
}

CoreWatch::CoreWatch(Key, rt::MainLoop& loop, Command command, Log log)
    : loop_(loop), command_(std::move(command)), log_(std::move(log)) {}

CoreWatch::~CoreWatch() { stop(); }

void CoreWatch::start() {
    if (running_) return;
    running_ = true;
    connect();
}

// running_ is cleared first, so that neither a retry nor followServer() connects again. The table
// keeps its last state.
void CoreWatch::stop() {
    running_ = false;
    disconnect();
    // Lets the tasks waiting for a server go on.
    serverFollowed_.reset();
}

// Also used by followServer() to start afresh, so running_ and the table are left alone. The
// descriptor's watch goes before the child that owns the descriptor, and half a line in the buffer
// must not be joined to the next child's output.
void CoreWatch::disconnect() {
    following_ = false;
    if (retry_) std::exchange(retry_, {})();
    if (watch_) std::exchange(watch_, {})();
    if (child_) {
        // Closing its input ends `connect` by itself; the group is ended if it lingers.
        child_->close(base::StdStream::input);
        if (!child_->waitFor(std::chrono::milliseconds(500))) child_->terminate(std::chrono::milliseconds(500));
        child_.reset();
    }
    buffer_.clear();
}

// Waits until a snapshot from a running server has been applied, or until the limit. It returns
// either way, so a caller can't take its return as proof that events are followed; a late server
// just leaves a log line.
rt::Task<void> CoreWatch::followServer(rt::Clock::Duration limit) {
    // Keeps the object alive across the wait below.
    auto self = shared_from_this();
    if (!running_ || following_) co_return;
    // A task that came first has connected again since the server ran: its wait is this one's.
    if (!serverFollowed_) {
        serverFollowed_ = std::make_unique<rt::Gate>(loop_);
        // The `connect` running now waits for a server, checking only now and then, or is none.
        disconnect();
        connect();
    }
    co_await serverFollowed_->wait(limit);
    if (!following_) log_("core.watch.late", "a terminal starts before the host follows the core's events");
}

// The pointer goes into the table's vector, so it holds until the table next changes and must not
// be kept across a wait or an observer call.
const CoreWatch::Terminal* CoreWatch::find(const std::string& name) const {
    auto found = std::ranges::find_if(terminals_, [&](const Terminal& t) { return t.name == name; });
    return found == terminals_.end() ? nullptr : &*found;
}

// For an entry already in the table just the title is taken, as the record's other values may be
// older than what the events brought. An unknown terminal is added whole. Observers are called
// when one of the two happened.
void CoreWatch::noteTitle(const base::Json& record) {
    std::optional<Terminal> terminal = terminalFromRecord(record);
    if (!terminal) return;
    auto found = std::ranges::find_if(terminals_, [&](const Terminal& t) {
        return t.address == terminal->address || (!terminal->name.empty() && t.name == terminal->name);
    });
    if (found == terminals_.end()) {
        terminals_.push_back(std::move(*terminal));
    } else if (terminal->title && found->title != terminal->title) {
        found->title = std::move(terminal->title);
    } else {
        return;
    }
    observers_.fire();
}

// Brings in a terminal before its "created" event. An address already known is left untouched,
// because events may have moved that entry past this record, and no observer is called then.
void CoreWatch::noteStarted(const base::Json& record) {
    std::optional<Terminal> terminal = terminalFromRecord(record);
    if (!terminal || std::ranges::any_of(terminals_, [&](const Terminal& t) { return t.address == terminal->address; }))
        return;
    // Names are unique in the core: an entry of that name is a terminal removed to make room.
    auto named = std::ranges::find_if(terminals_, [&](const Terminal& t) { return t.name == terminal->name; });
    if (named == terminals_.end()) terminals_.push_back(std::move(*terminal));
    else *named = std::move(*terminal);
    observers_.fire();
}

void CoreWatch::forget(const std::string& name) {
    if (std::erase_if(terminals_, [&](const Terminal& t) { return t.name == name; }) > 0) observers_.fire();
}

// A child that can't be spawned goes the same way as one that ended: ended() plans the next try,
// so the caller sees no exception.
void CoreWatch::connect() {
    retry_ = {};
    try {
        base::SpawnOptions options;
        options.input = base::Stdio::pipe();
        options.output = base::Stdio::pipe();
        child_.emplace(base::spawnProcess(command_(), options));
    } catch (const std::exception& error) {
        log_("core.watch.failed", error.what());
        ended();
        return;
    }
    subscribe();
    watch_ = loop_.watchFd(child_->fd(base::StdStream::output), {}, [weak = weak_from_this()](rt::FdReady) {
        if (auto self = weak.lock()) self->readable();
    });
}

// Sent on each new connection, and again when the core says events were missed: the answer is a
// full snapshot, which replaces the table.
void CoreWatch::subscribe() {
    if (!child_) return;
    // A short line into an empty pipe: written whole or not at all.
    if (::write(child_->fd(base::StdStream::input), kSubscribe.data(), kSubscribe.size()) < 0)
        log_("core.watch.failed", "cannot subscribe to the core's events");
}

void CoreWatch::readable() {
    bool end = base::readAvailable(child_->fd(base::StdStream::output), buffer_);
    // Applied before the end is handled, since ended() clears the buffer and the last lines may
    // arrive together with the end.
    applyBuffered();
    if (end) ended();
}

// Takes whole lines and keeps the rest: of "A\nB\nC", A and B are applied and C waits for its
// newline in a later read.
void CoreWatch::applyBuffered() {
    std::size_t start = 0;
    for (std::size_t newline; (newline = buffer_.find('\n', start)) != std::string::npos; start = newline + 1) {
        apply(buffer_.substr(start, newline - start));
        // After each line rather than after the whole read, so observers see the table as it stood
        // before the next line's notice, and a change undone by a later line isn't lost to them.
        flush();
    }
    buffer_.erase(0, start);
}

void CoreWatch::flush() {
    if (!dirty_) return;
    dirty_ = false;
    observers_.fire();
}

// The table is kept while there is no connection, so terminals don't seem to vanish; the next
// snapshot sets it right. After stop() no retry is planned.
void CoreWatch::ended() {
    following_ = false;
    if (watch_) std::exchange(watch_, {})();
    if (child_) {
        if (!child_->waitFor(std::chrono::milliseconds(200))) child_->terminate(std::chrono::milliseconds(200));
        child_.reset();
    }
    buffer_.clear();
    if (!running_) return;
    retry_ = loop_.after(pause_, [weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->running_) self->connect();
    });
    // Raised after the timer took the old value, so the longer pause counts from the next failure.
    pause_ = std::min(pause_ * 2, kLongestPause);
}

void CoreWatch::apply(const std::string& line) {
    base::Json message;
    try {
        message = base::parseJson(line);
    } catch (const std::exception&) {
        // A line that isn't JSON is skipped, and the stream goes on with the next one.
        return;
    }
    if (const base::Json* result = message.find("result")) {
        const base::Json* list = result->find("terminals");
        if (!list || !list->asArray()) return;
        std::vector<Terminal> terminals;
        for (const base::Json& record : *list->asArray())
            if (auto terminal = terminalFromRecord(record)) terminals.push_back(std::move(*terminal));
        // A snapshot proves the connection works, so the next loss is retried after a second
        // again.
        pause_ = std::chrono::milliseconds(1000);
        // Reconnecting often brings the same table, and observers are then left alone.
        if (terminals != terminals_) {
            terminals_ = std::move(terminals);
            dirty_ = true;
        }
        // Without a server `connect` answers on its own, and sends the server's snapshot later.
        const base::Json* running = result->find("running");
        // Just an explicit false means there is no server; an answer without the key counts as one
        // from a running server. The gate is taken out as it opens, so a later followServer()
        // makes its own.
        following_ = !running || running->asBool() != false;
        if (following_ && serverFollowed_) std::exchange(serverFollowed_, {})->open();
        return;
    }
    const base::Json* method = message.find("method");
    const base::Json* params = message.find("params");
    if (method && method->asString() && *method->asString() == "event" && params) event(*params);
}

void CoreWatch::event(const base::Json& params) {
    auto type = params.stringAt("type");
    if (!type) return;
    auto address = params.stringAt("terminal");
    if (!address) {
        // An event without a terminal concerns the stream itself. Missed events can't be made up
        // one by one, so a new snapshot is asked for.
        if (*type == "missed") subscribe();
        return;
    }
    auto found = std::ranges::find_if(terminals_, [&](const Terminal& t) { return t.address == *address; });
    const base::Json* data = params.find("data");
    if (*type == "removed") {
        if (found != terminals_.end()) {
            terminals_.erase(found);
            dirty_ = true;
        }
        return;
    }
    // Passed on at once and not stored in the table, also for an address the table doesn't know: a
    // terminal's first notices can come while its start is still unanswered.
    if (*type == "bell" || *type == "directory" || *type == "foreground") {
        notices_.fire(Notice{*address, *type, data ? *data : base::Json()});
        return;
    }
    if (!data) return;
    if (*type == "created" || *type == "restarted") {
        std::optional<Terminal> terminal = terminalFromRecord(*data);
        if (!terminal) return;
        // Replaced as a whole, not merged: a restarted terminal must not keep the exit status of
        // its earlier run.
        if (found == terminals_.end()) terminals_.push_back(std::move(*terminal));
        else *found = std::move(*terminal);
        dirty_ = true;
        return;
    }
    if (found == terminals_.end()) return;
    // Compared with the merged entry, so an event that changes nothing wakes no observer.
    Terminal before = *found;
    merge(*found, *data);
    if (*found != before) dirty_ = true;
}

}  // namespace vexo::host
