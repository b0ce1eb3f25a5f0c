// Plug-ins' terminals as terminals of the terminal core.

#include "Sessions/CoreTerminal.h"

#include "Host/AgentLaunch.h"

#include "Base/Base64.h"
#include "Kit/Process.h"
#include "UI/NativeView.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vexo::host {

namespace {

// How the core's removal ends a terminal's program: it hangs up on it.
constexpr std::int32_t kHangUpStatus = 128 + SIGHUP;
// Notices of all terminals kept while a start's answer is on its way: a few milliseconds' worth.
constexpr std::size_t maxEarlyNotices = 4096;

}  // namespace

// Turns either kind of source into one start plan. A shell gets a fresh id as its name, so each
// call plans a new terminal; a session keeps its launch's id, the name under which a live terminal
// can be found again.
TerminalStart terminalStartOf(const TerminalSource& source) {
    TerminalStart start;
    if (const auto* shell = std::get_if<ShellLaunch>(&source)) {
        start.name = SessionID::newShell().rawValue;
        // An empty command counts as none: both give the plain login shell with "-l", while a
        // command such as "make" goes through inLoginShell.
        start.argv = shell->command && !shell->command->empty() ? inLoginShell(*shell->command)
                                                                : std::vector<std::string>{loginShell(), "-l"};
        start.cwd = shell->workingDirectory;
        start.environment = shell->environment;
    } else {
        const auto& launch = std::get<SessionLaunch>(source);
        start.name = launch.id.rawValue;
        start.argv = inLoginShell(launch.command);
        start.cwd = launch.workingDirectory;
        start.environment = launch.environment;
        start.agent = launch.agent;
    }
    start.labels = {{"vexo-terminal", start.name}};
    return start;
}

std::shared_ptr<CoreTerminal> CoreTerminal::make(rt::MainLoop& loop, Services services, const TerminalSource& source) {
    return make(loop, std::move(services), terminalStartOf(source));
}

std::shared_ptr<CoreTerminal> CoreTerminal::make(rt::MainLoop& loop, Services services, TerminalStart plan) {
    return std::make_shared<CoreTerminal>(Key{}, loop, std::move(services), std::move(plan));
}

// The plan holds just the name, because nothing is started from it. attached_ has to be set before
// start(), which then waits for the table instead of launching, and close() later leaves the
// terminal in the core.
std::shared_ptr<CoreTerminal> CoreTerminal::attach(rt::MainLoop& loop, Services services, const std::string& name) {
    TerminalStart plan;
    plan.name = name;
    auto terminal = std::make_shared<CoreTerminal>(Key{}, loop, std::move(services), std::move(plan));
    terminal->attached_ = true;
    return terminal;
}

CoreTerminal::CoreTerminal(Key, rt::MainLoop& loop, Services services, TerminalStart plan)
    : loop_(loop), services_(std::move(services)), plan_(std::move(plan)), cwd_(plan_.cwd) {}

// The observers hold weak pointers, so they don't keep the terminal alive; running tasks hold
// shared ones, so this runs after they are done. Nothing is removed from the core here: that takes
// close().
CoreTerminal::~CoreTerminal() {
    if (watchObservation_) watchObservation_();
    if (noticeObservation_) noticeObservation_();
    if (screenFeed_) screenFeed_->stop();
}

// Made on first use and kept, by the host asking for it or by followScreen(). The handlers hold
// the terminal weakly, since it owns the view and a shared pointer back would keep both alive for
// good.
std::shared_ptr<NativeView> CoreTerminal::view() {
    if (!view_) {
        view_ = std::make_shared<TerminalView>();
        view_->setFocusHandler([weak = weak_from_this()] {
            if (auto self = weak.lock(); self && self->phase_ != Phase::closed) self->emit(TerminalEvent{TerminalEvent::Focused{}});
        });
        view_->setInputHandler([weak = weak_from_this()](const std::string& text) {
            if (auto self = weak.lock()) self->send(text);
        });
        view_->setResizeHandler([weak = weak_from_this()](int rows, int cols) {
            if (auto self = weak.lock()) self->resize(rows, cols);
        });
    }
    return view_;
}

// Works once, from the ready phase: a second call, or one after close(), does nothing. Both
// observations are set up before the launch, so that notices sent before its answer arrives are
// heard and kept.
void CoreTerminal::start() {
    if (phase_ != Phase::ready) return;
    phase_ = Phase::starting;
    // Stays true until the start is answered, even when close() comes in between, so settling()
    // still reports the start. An attached terminal launches nothing and keeps no early notices.
    launching_ = !attached_;
    watchObservation_ = services_.watch->observe([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tableChanged();
    });
    noticeObservation_ = services_.watch->observeNotices([weak = weak_from_this()](const CoreWatch::Notice& notice) {
        if (auto self = weak.lock()) self->notice(notice);
    });
    if (attached_) return takeOver();
    rt::spawn(loop_, launch(shared_from_this()));
}

// Called from start() and again from tableChanged() on each table change until a live entry of the
// name turns up; until then the phase stays starting and typed input gathers in input_.
void CoreTerminal::takeOver() {
    // The session may still be on its way into the core: the table tells when it is there.
    const std::vector<CoreWatch::Terminal>& terminals = services_.watch->terminals();
    auto live = std::ranges::find_if(terminals,
                                     [&](const CoreWatch::Terminal& t) { return t.name == plan_.name && t.state == "live"; });
    if (live == terminals.end()) return;
    address_ = live->address;
    phase_ = Phase::running;
    state_ = live->state;
    followScreen();
    // The phase is running now, so this goes to the entry's title and folder and doesn't come back
    // to takeOver().
    tableChanged();
    flush();
    fit();
}

// The task owns the terminal through self, so it outlives a holder that lets go during the start.
// launching_ is cleared before the outcome is handled, because notice() would otherwise store the
// replayed early notices again.
rt::Task<void> CoreTerminal::launch(std::shared_ptr<CoreTerminal> self) {
    rt::Task<StartedTerminal> starting = startTerminal(self->services_.core, self->services_.watch, self->plan_);
    StartedTerminal started;
    try {
        started = co_await std::move(starting);
    } catch (const std::exception& error) {
        self->launching_ = false;
        self->failed(error.what());
        co_return;
    }
    self->launching_ = false;
    self->began(started.record, started.adopted);
}

// Takes the start's answer. The address is stored before the phase is looked at, since a terminal
// closed meanwhile needs it for its removal. Otherwise the order is: running, table, screen, early
// notices, then the input and size that waited.
void CoreTerminal::began(const base::Json& record, bool adopted) {
    std::vector<CoreWatch::Notice> early = std::exchange(early_, {});
    std::optional<CoreWatch::Terminal> terminal = terminalFromRecord(record);
    if (!terminal) {
        failed("the core gave no address for the terminal");
        return;
    }
    address_ = terminal->address;
    if (phase_ == Phase::closed) {
        // Let go while it started: it runs on for whoever takes it over.
        if (attached_) return;
        // Closed while it started: it goes at once.
        removing_ = true;
        rt::spawn(loop_, remove(shared_from_this()));
        return;
    }
    phase_ = Phase::running;
    state_ = terminal->state;
    if (adopted) services_.log("terminal.attach", plan_.name + " runs on in the core");
    else services_.log("terminal.start", plan_.name + " in " + plan_.cwd.value_or("the core's home folder"));
    // Puts the terminal in the table before tableChanged() looks for it; a missing entry would
    // cost a needless question to the core in confirm().
    services_.watch->noteStarted(record);
    followScreen();
    // The kept notices come from all terminals, as the address was unknown when they arrived.
    // notice() drops those of other addresses, and needs the running phase to let the rest
    // through.
    for (const CoreWatch::Notice& heard : early) notice(heard);
    // noteStarted() fires nothing when the events had already brought the entry, so the table is
    // read here in any case. A handler may have closed the terminal by now; this and the two calls
    // below check the phase themselves.
    tableChanged();
    flush();
    fit();
}

// The feed writes to the view through a weak pointer and skips answers that are no screen. If it
// can't start, the terminal runs on without one: screenFeed_ is then null, which applySize() and
// close() allow for.
void CoreTerminal::followScreen() {
    view();
    screenFeed_ = ScreenFeed::make(loop_, services_.core->connectCommand(), address_,
                                   [weak = std::weak_ptr<TerminalView>(view_)](const base::Json& answer) {
                                       if (auto view = weak.lock())
                                           if (auto screen = terminalScreenFromJson(answer)) view->setScreen(std::move(*screen));
                                   });
    try {
        screenFeed_->start();
    } catch (const std::exception& error) {
        services_.log("terminal.screen.failed", plan_.name + ": " + error.what());
        screenFeed_.reset();
    }
}

void CoreTerminal::notice(const CoreWatch::Notice& notice) {
    if (phase_ == Phase::starting && launching_) {
        // Notices beyond the limit are dropped, so a start that is slow to be answered can't make
        // the list grow without end.
        if (early_.size() < maxEarlyNotices) early_.push_back(notice);
        return;
    }
    if (phase_ != Phase::running || notice.address != address_) return;
    if (notice.type == "bell") {
        emit(TerminalEvent{TerminalEvent::Bell{}});
        return;
    }
    if (notice.type == "foreground") {
        const base::Json* process = notice.data.find("foreground");
        const base::Json* argv = process ? process->find("argv") : nullptr;
        if (!argv || !argv->asArray() || argv->asArray()->empty() || !argv->asArray()->front().asString()) return;
        std::string command = *argv->asArray()->front().asString();
        // A login shell's "-bash" is bash.
        if (command.starts_with('-')) command.erase(0, 1);
        // The program is named by its file alone: "/usr/bin/vim" gives "vim", and "-/bin/bash" has
        // lost its dash above and gives "bash". A path ending in a slash gives no name and sends
        // no event.
        std::string name = std::filesystem::path(command).filename().string();
        const base::Json* own = notice.data.find("own");
        if (!name.empty()) emit(TerminalEvent{TerminalEvent::Program{std::move(name), own && own->asBool() == true}});
        return;
    }
    // What is left is the "directory" notice, as CoreWatch passes on three types. From the first
    // one on, directoryReported_ keeps follow() from putting the table's folder back over the
    // newer one.
    const base::Json* folder = notice.data.find("cwd");
    if (!folder || !folder->asString()) return;
    directoryReported_ = true;
    cwd_ = *folder->asString();
    emit(TerminalEvent{TerminalEvent::WorkingDirectory{*cwd_}});
}

// Reached when the launch throws or its record has no address. A terminal closed meanwhile gets
// the log line but no event, and its closed phase must not be turned into ended.
void CoreTerminal::failed(const std::string& message) {
    early_.clear();
    services_.log("terminal.start.failed", plan_.name + ": " + message);
    if (phase_ == Phase::closed) return;
    // As a shell reports a command it cannot run.
    finish(127);
}

// Runs on each change to the table, whichever terminal it concerns. While a launch is on its way
// it does nothing, as there is no address to look for yet.
void CoreTerminal::tableChanged() {
    if (attached_ && phase_ == Phase::starting) return takeOver();
    if (phase_ != Phase::running) return;
    const std::vector<CoreWatch::Terminal>& terminals = services_.watch->terminals();
    auto found = std::ranges::find_if(terminals, [&](const CoreWatch::Terminal& t) { return t.address == address_; });
    if (found != terminals.end()) {
        // Hands over a copy: follow() sends events, and a handler that changes the table could
        // leave a reference into it dangling.
        follow(CoreWatch::Terminal(*found));
        return;
    }
    // Not in the table: removed, or the table has not caught up. The core says which.
    if (confirming_) return;
    confirming_ = true;
    rt::spawn(loop_, confirm(shared_from_this()));
}

void CoreTerminal::follow(const CoreWatch::Terminal& terminal) {
    state_ = terminal.state;
    // The table keeps the start folder; a folder the core reported since is newer.
    if (terminal.cwd && !directoryReported_) cwd_ = terminal.cwd;
    // A missing title counts as an empty one, so a title that goes away is reported once as "".
    // title_ is set before the event, so a handler calling title() reads the new one.
    if (std::string title = terminal.title.value_or(""); title != title_) {
        title_ = std::move(title);
        emit(TerminalEvent{TerminalEvent::Title{title_}});
    }
    // A finished record always carries its status; one without is taken as a failure, never as success.
    if (phase_ == Phase::running && terminal.state == "finished") finish(terminal.exit.value_or(1));
}

// Asks the core about a terminal the table lacks. confirming_ keeps it to one question at a time
// and is cleared before the outcome is used, so a later gap in the table can be asked about again.
rt::Task<void> CoreTerminal::confirm(std::shared_ptr<CoreTerminal> self) {
    rt::Task<base::Json> getting = self->services_.core->run(CoreVerb::get, forTerminal(self->address_));
    base::Json record;
    try {
        record = co_await std::move(getting);
    } catch (const CoreError& error) {
        self->confirming_ = false;
        if (self->phase_ != Phase::running) co_return;
        // A stopped server has ended its terminals.
        if (isGone(error) || error.kind() == "not-running") self->finish(kHangUpStatus);
        else self->services_.log("terminal.get.failed", self->plan_.name + ": " + error.what());
        co_return;
    }
    self->confirming_ = false;
    if (self->phase_ != Phase::running) co_return;
    self->services_.watch->noteStarted(record);
    self->tableChanged();
}

// The phase changes before the event goes out, so a handler already finds isRunning() false, and
// send() takes no more input. Each observation is moved out of its member before it is called, so
// close() and the destructor don't call it twice.
void CoreTerminal::finish(std::int32_t status) {
    phase_ = Phase::ended;
    state_ = "finished";
    input_.clear();
    if (watchObservation_) std::exchange(watchObservation_, {})();
    if (noticeObservation_) std::exchange(noticeObservation_, {})();
    // The screen feed takes the last screen and stops by itself when the output ends.
    emit(TerminalEvent{TerminalEvent::Exited{status}});
}

void CoreTerminal::emit(TerminalEvent event) {
    if (!handler_) return;
    // A copy: the handler may close the terminal, which drops it.
    std::function<void(const TerminalEvent&)> handler = handler_;
    handler(event);
}

// Before the terminal runs, text gathers in input_, and began() or takeOver() flushes it. After
// the end or close() it is dropped.
void CoreTerminal::send(const std::string& text) {
    if (phase_ == Phase::ended || phase_ == Phase::closed) return;
    input_ += text;
    flush();
}

void CoreTerminal::submit(const std::string& text) { send(text + "\r"); }

void CoreTerminal::flush() {
    if (phase_ != Phase::running || writing_ || input_.empty()) return;
    writing_ = true;
    rt::spawn(loop_, pump(shared_from_this()));
}

rt::Task<void> CoreTerminal::pump(std::shared_ptr<CoreTerminal> self) {
    // One write at a time, so input arrives in the order it was given.
    while (self->phase_ == Phase::running && !self->input_.empty()) {
        // As bytes: the text need not be valid UTF-8.
        base::Json params = forTerminal(self->address_, "base64", base::base64Encode(std::exchange(self->input_, {})));
        rt::Task<base::Json> writing = self->services_.core->run(CoreVerb::write, std::move(params));
        try {
            co_await std::move(writing);
        } catch (const CoreError& error) {
            // Input for a program that has ended goes nowhere; its end is reported by the table.
            if (!isGone(error)) self->services_.log("terminal.write.failed", self->plan_.name + ": " + error.what());
        } catch (const std::exception& error) {
            self->services_.log("terminal.write.failed", self->plan_.name + ": " + error.what());
        }
    }
    // There is no wait between the loop's last check and this line, so on the main thread no text
    // can slip in between and be left without a pump.
    self->writing_ = false;
}

void CoreTerminal::resize(int rows, int cols) {
    size_ = std::pair(rows, cols);
    fit();
}

void CoreTerminal::fit() {
    // A size asked for before the terminal runs stays in size_ until began() or takeOver() calls
    // this again. A resize to the size last given sends nothing.
    if (phase_ != Phase::running || resizing_ || !size_ || size_ == applied_) return;
    resizing_ = true;
    rt::spawn(loop_, applySize(shared_from_this()));
}

rt::Task<void> CoreTerminal::applySize(std::shared_ptr<CoreTerminal> self) {
    // One resize at a time, the latest size last.
    while (self->phase_ == Phase::running && self->size_ && self->size_ != self->applied_) {
        const auto [rows, cols] = *self->size_;
        // Noted before the wait, so a newer size shows up as a difference in the loop's check.
        // With 24x80 on its way, 30x100 and then 40x120 lead to one more resize, to 40x120. A size
        // that failed isn't tried again until another has been asked for.
        self->applied_ = self->size_;
        base::Json params = forTerminal(self->address_, "rows", rows);
        params.asObject()->push_back({"cols", cols});
        rt::Task<base::Json> resizing = self->services_.core->run(CoreVerb::resize, std::move(params));
        try {
            co_await std::move(resizing);
        } catch (const CoreError& error) {
            if (!isGone(error)) self->services_.log("terminal.resize.failed", self->plan_.name + ": " + error.what());
            continue;
        } catch (const std::exception& error) {
            self->services_.log("terminal.resize.failed", self->plan_.name + ": " + error.what());
            continue;
        }
        // The core tells of output only: the new screen is asked for.
        if (self->screenFeed_) self->screenFeed_->refresh();
    }
    self->resizing_ = false;
}

// The handler goes first, so nothing below can reach the plug-in. An ended terminal is removed
// too, since its finished entry still stands in the core under its address.
void CoreTerminal::close() {
    if (phase_ == Phase::closed) return;
    phase_ = Phase::closed;
    handler_ = nullptr;
    input_.clear();
    if (watchObservation_) std::exchange(watchObservation_, {})();
    if (noticeObservation_) std::exchange(noticeObservation_, {})();
    if (screenFeed_) std::exchange(screenFeed_, {})->stop();
    // One still starting is removed once its start is answered (began).
    if (attached_ || address_.empty() || removing_) return;
    removing_ = true;
    rt::spawn(loop_, remove(shared_from_this()));
}

// Marking it as someone else's before close() is what spares it: close() skips the removal, and so
// does began() if the start is answered later.
void CoreTerminal::release() {
    attached_ = true;
    close();
}

rt::Task<void> CoreTerminal::remove(std::shared_ptr<CoreTerminal> self) {
    rt::Task<base::Json> killing = self->services_.core->run(CoreVerb::kill, forTerminal(self->address_));
    try {
        co_await std::move(killing);
        // Dropped from the table at once, without waiting for the "removed" event, and after the
        // kill succeeded: if it fails, the terminal may still run and keeps its entry.
        self->services_.watch->forget(self->plan_.name);
        self->services_.log("terminal.close", self->plan_.name);
    } catch (const CoreError& error) {
        if (!isGone(error)) self->services_.log("terminal.close.failed", self->plan_.name + ": " + error.what());
    } catch (const std::exception& error) {
        self->services_.log("terminal.close.failed", self->plan_.name + ": " + error.what());
    }
    self->removing_ = false;
}

}  // namespace vexo::host
