#pragma once

// The terminals the host makes for plug-ins: each is a terminal of the terminal core, labelled
// "vexo-terminal" (its name) and never "vexo"/"vexo-agent", so neither the host's session list nor
// the engine's reaper takes it for an agent session. A shell runs the login shell ($SHELL, else
// /bin/bash, else /bin/sh) as a login shell, with its command when one is given; a session runs
// the launch's command line in the login shell and is named by the launch's id (a live terminal
// of that name is taken over as it is). Folder and environment come with the source.
//
// Typed input waits until the terminal runs and goes to it in order. Title, folder and running
// state follow the core's table (CoreWatch): a new title is a Title event, the program's end an
// Exited event with its status. A terminal removed from the core by someone else ends with 129,
// the status of the hang-up with which the core ends terminals. The core's bell and directory
// events become Bell and WorkingDirectory events; the view becoming first responder a Focused
// event. `close()` stops the events and removes the terminal from the core (after its start,
// when it is still starting); until then the terminal runs on in the core, also past the host's end.
// `release()` stops the events alone: the terminal runs on for whoever takes it over by its name.
//
// Its view (TerminalView) holds the terminal's screen, followed from the core (ScreenFeed) while
// the terminal runs; the size in cells the view is shown at becomes the screen's size in the core
// (the latest size asked, once the terminal runs). Made through make() and held through std::shared_ptr; main thread, with the
// core's verbs run off the main loop.

#include "Host/CoreWatch.h"
#include "Host/TerminalCore.h"

#include "Sessions/ScreenFeed.h"
#include "Sessions/TerminalView.h"

#include "Kit/Terminal.h"
#include "Runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::host {

class CoreTerminal : public TerminalBackend, public std::enable_shared_from_this<CoreTerminal> {
    struct Key {};

public:
    using Log = std::function<void(const std::string& event, const std::string& message)>;

    struct Services {
        std::shared_ptr<TerminalCore> core;
        std::shared_ptr<CoreWatch> watch;
        Log log;
    };

    static std::shared_ptr<CoreTerminal> make(rt::MainLoop& loop, Services services, const TerminalSource& source);
    // Runs as the plan says; a live terminal of the plan's name is taken over as it is (its
    // program, screen and title), one that ended makes room for a new start.
    static std::shared_ptr<CoreTerminal> make(rt::MainLoop& loop, Services services, TerminalStart plan);
    // The live terminal of that name that someone else started (an agent session's): shown and
    // typed to like one's own, but `close()` only stops following it; it runs on in the core. It
    // is followed once a live terminal of that name is in the core's table.
    static std::shared_ptr<CoreTerminal> attach(rt::MainLoop& loop, Services services, const std::string& name);
    CoreTerminal(Key, rt::MainLoop& loop, Services services, TerminalStart plan);
    ~CoreTerminal() override;

    std::shared_ptr<NativeView> view() override;
    std::string title() override { return title_; }
    std::optional<std::string> workingDirectory() override { return cwd_; }
    bool isRunning() override { return phase_ == Phase::running && state_ == "live"; }
    void start() override;
    void send(const std::string& text) override;
    // The text, then Enter.
    void submit(const std::string& text) override;
    void close() override;
    // Stops following the terminal and leaves it running in the core, also one still starting.
    void release();
    void setEventHandler(std::function<void(const TerminalEvent&)> handler) override { handler_ = std::move(handler); }

    // The terminal's name in the core.
    const std::string& name() const { return plan_.name; }
    // Whether a start or a removal is on its way to the core.
    bool settling() const { return launching_ || removing_; }

private:
    enum class Phase { ready, starting, running, ended, closed };

    static rt::Task<void> launch(std::shared_ptr<CoreTerminal> self);
    static rt::Task<void> pump(std::shared_ptr<CoreTerminal> self);
    static rt::Task<void> confirm(std::shared_ptr<CoreTerminal> self);
    static rt::Task<void> remove(std::shared_ptr<CoreTerminal> self);
    static rt::Task<void> applySize(std::shared_ptr<CoreTerminal> self);
    void resize(int rows, int cols);
    void fit();
    void began(const base::Json& record, bool adopted);
    void failed(const std::string& message);
    void tableChanged();
    void follow(const CoreWatch::Terminal& terminal);
    void finish(std::int32_t status);
    void emit(TerminalEvent event);
    void notice(const CoreWatch::Notice& notice);
    void followScreen();
    void takeOver();
    void flush();

    rt::MainLoop& loop_;
    Services services_;
    TerminalStart plan_;
    Phase phase_ = Phase::ready;
    std::string address_;  // "@N" once started
    std::string state_;    // the core's: "live", "finished", "lost"
    std::string title_;
    std::optional<std::string> cwd_;
    std::string input_;  // typed, not yet written
    bool launching_ = false;
    bool writing_ = false;
    bool confirming_ = false;
    bool removing_ = false;
    bool attached_ = false;  // someone else's terminal, or one let go: never removed from here
    bool resizing_ = false;
    std::optional<std::pair<int, int>> size_;     // rows and columns the view is shown at
    std::optional<std::pair<int, int>> applied_;  // the size the core was last given
    std::function<void(const TerminalEvent&)> handler_;
    bool directoryReported_ = false;
    // Bells and folders the core told while the start's answer, with the terminal's address, was
    // still on its way; those of this terminal are its first events once the answer is in.
    std::vector<CoreWatch::Notice> early_;
    std::shared_ptr<TerminalView> view_;
    std::shared_ptr<ScreenFeed> screenFeed_;
    rt::Off watchObservation_;
    rt::Off noticeObservation_;
};

// How the source runs in the core: its name, command line, folder, environment and labels.
TerminalStart terminalStartOf(const TerminalSource& source);

}  // namespace vexo::host
