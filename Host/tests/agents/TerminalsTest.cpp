// Plug-ins' terminals as terminals of a real terminal core: what they run, with which folder and
// environment, what they report, and how closing (directly, through a disposed scope, or while
// still starting) removes them from the core. Terminal tabs' terminals run on past the host's end
// and the next host's tabs take them over.

#include "CoreFixture.h"

#include "Sessions/CoreTerminal.h"
#include "Sessions/TerminalView.h"

#include "Host/TerminalTabs.h"

#include "Base/JsonParser.h"
#include "Kit/PluginScope.h"
#include "TestSupport/GiveUp.h"

#include <algorithm>

namespace vexo::host {
namespace {

using testing::CoreFixture;
using testing::field;

struct Recorded {
    std::vector<TerminalEvent> events;

    std::optional<std::int32_t> exitStatus() const {
        for (const TerminalEvent& event : events)
            if (const auto* exited = std::get_if<TerminalEvent::Exited>(&event.value)) return exited->status;
        return std::nullopt;
    }
    template <class E>
    int count() const {
        return static_cast<int>(std::ranges::count_if(events, [](const TerminalEvent& e) { return std::holds_alternative<E>(e.value); }));
    }
    std::vector<std::string> folders() const {
        std::vector<std::string> paths;
        for (const TerminalEvent& event : events)
            if (const auto* folder = std::get_if<TerminalEvent::WorkingDirectory>(&event.value)) paths.push_back(folder->path);
        return paths;
    }
    bool hasTitle(const std::string& title) const {
        return std::ranges::any_of(events, [&](const TerminalEvent& event) {
            const auto* named = std::get_if<TerminalEvent::Title>(&event.value);
            return named && named->title == title;
        });
    }
};

class TerminalsTest : public CoreFixture {
protected:
    // The shells' home is an empty folder: no profile of the user's slows them or changes them.
    Host& startShellHost() {
        std::filesystem::create_directories(temporary.path() / "user");
        HostOptions shellOptions = options();
        shellOptions.environment["HOME"] = (temporary.path() / "user").string();
        return startHost(std::move(shellOptions));
    }

    std::shared_ptr<CoreTerminal> open(Host& host, const TerminalSource& source, std::shared_ptr<Recorded> recorded) {
        auto terminal = std::dynamic_pointer_cast<CoreTerminal>(host.makeTerminal(source));
        terminal->setEventHandler([recorded](const TerminalEvent& event) { recorded->events.push_back(event); });
        return terminal;
    }

    std::optional<base::Json> coreTerminal(Host& host, const std::string& name) {
        base::Json list = host.terminalCore()->runBlocking("list", base::Json::object());
        for (const base::Json& record : *list.find("terminals")->asArray())
            if (field(record, "name") == name) return record;
        return std::nullopt;
    }

    // The core's screen of the terminal, as lines joined by line breaks.
    std::string screen(Host& host, const std::string& name) {
        base::Json answer;
        try {
            answer = host.terminalCore()->runBlocking("screen", forTerminal(name));
        } catch (const CoreError&) {
            return {};
        }
        std::string text;
        for (const base::Json& line : *answer.find("lines")->asArray()) text += *line.asString() + "\n";
        return text;
    }
    std::string screenWith(Host& host, const std::string& name, const std::string& text) {
        return poll([&] { return screen(host, name); },
                    [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, vexo::testing::kGiveUp); }

    // A terminal tab opened in the folder, and its terminal once it runs.
    std::pair<UUID, std::shared_ptr<CoreTerminal>> openTab(Host& host, const std::string& folder) {
        host.stages()->openTab(std::string(TerminalTabs::type), TerminalTabs::state(folder), TabPlacement::focusedPane);
        const UUID tab = host.stages()->focusedTab()->id;
        auto terminal = std::dynamic_pointer_cast<CoreTerminal>(host.terminalTabs().terminal(tab));
        EXPECT_TRUE(terminal);
        if (terminal) {
            EXPECT_TRUE(waitFor([&] { return terminal->isRunning(); }));
        }
        return {tab, terminal};
    }

    // The names of the core's terminals, stopped host or not.
    std::vector<std::string> coreNames(TerminalCore& core) {
        std::vector<std::string> names;
        const base::Json list = core.runBlocking("list", base::Json::object());
        for (const base::Json& record : *list.find("terminals")->asArray())
            names.push_back(field(record, "name"));
        return names;
    }
    bool coreHolds(TerminalCore& core, const std::string& name) { return std::ranges::count(coreNames(core), name) == 1; }

    // The text that follows `prefix` on the view's screen, up to the line's end ("" until it shows).
    static std::string after(const TerminalView& view, const std::string& prefix) {
        const std::string text = view.screen().text();
        std::size_t at = text.find("\n" + prefix);
        if (at == std::string::npos) return {};
        at += 1 + prefix.size();
        std::string rest = text.substr(at, text.find('\n', at) - at);
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        return rest;
    }
};

TEST_F(TerminalsTest, AShellRunsWhatIsSubmittedAndReportsItsTitleAndExitStatus) {
    Host& host = startShellHost();
    auto recorded = std::make_shared<Recorded>();
    std::shared_ptr<CoreTerminal> terminal = open(host, ShellLaunch{}, recorded);
    EXPECT_NE(terminal->view(), nullptr);
    terminal->start();
    // Typed before the terminal runs: it waits, and goes in order.
    terminal->submit("echo mark-$((40+2))");
    // The title stays while `read` waits, whatever the shell's prompt sets.
    terminal->send("printf '\\033]2;%s\\007' shell-");
    terminal->submit("title; read -r _");
    ASSERT_TRUE(waitFor([&] { return terminal->isRunning(); }));

    EXPECT_NE(screenWith(host, terminal->name(), "\nmark-42").find("\nmark-42"), std::string::npos);
    ASSERT_TRUE(waitFor([&] { return recorded->hasTitle("shell-title"); }));
    EXPECT_EQ(terminal->title(), "shell-title");
    terminal->submit("");

    // Labelled apart from agent sessions: no session of the host's, nothing the reaper takes.
    std::optional<base::Json> record = coreTerminal(host, terminal->name());
    ASSERT_TRUE(record);
    const base::Json* labels = record->find("labels");
    EXPECT_EQ(field(*labels, "vexo-terminal"), terminal->name());
    EXPECT_EQ(labels->find("vexo"), nullptr);
    EXPECT_EQ(labels->find("vexo-agent"), nullptr);
    EXPECT_TRUE(host.sessions()->all().empty());

    terminal->submit("exit 3");
    ASSERT_TRUE(waitFor([&] { return recorded->exitStatus().has_value(); }));
    EXPECT_EQ(recorded->exitStatus(), 3);
    EXPECT_FALSE(terminal->isRunning());

    // A finished terminal stays in the core until it is closed.
    ASSERT_TRUE(coreTerminal(host, terminal->name()));
    const std::size_t heard = recorded->events.size();
    terminal->close();
    poll([&] { return coreTerminal(host, terminal->name()).has_value(); }, [](bool there) { return !there; });
    EXPECT_FALSE(coreTerminal(host, terminal->name()));
    EXPECT_EQ(recorded->events.size(), heard);
}

TEST_F(TerminalsTest, TheViewShowsTheScreenAndBellsFoldersAndFocusArriveAsEvents) {
    Host& host = startShellHost();
    std::filesystem::create_directories(project() / "sub dir");
    const std::filesystem::path folder = std::filesystem::canonical(project());
    auto recorded = std::make_shared<Recorded>();
    std::shared_ptr<CoreTerminal> terminal = open(host, ShellLaunch{std::nullopt, folder.string(), {}}, recorded);
    auto view = std::dynamic_pointer_cast<TerminalView>(terminal->view());
    ASSERT_TRUE(view);
    terminal->start();
    auto viewShows = [&](const std::string& text) {
        return waitFor([&] { return view->screen().text().find(text) != std::string::npos; });
    };
    // The login shell's prompt (its own, without a profile: "bash-5.2$ " or "# " for root).
    ASSERT_TRUE(waitFor([&] { return view->screen().text().find_first_not_of('\n') != std::string::npos; }));
    const std::string prompt = view->screen().text().substr(0, view->screen().text().find('\n'));
    EXPECT_TRUE(prompt.ends_with("$") || prompt.ends_with("#")) << prompt;
    terminal->submit("echo h''i");
    ASSERT_TRUE(viewShows("\nhi\n"));
    EXPECT_EQ(view->screen().rows, 40);
    EXPECT_EQ(view->screen().cols, 120);

    // The size the view is shown at becomes the screen's, which the program sees; the new screen
    // comes without any output. A size no screen has is refused.
    EXPECT_FALSE(view->fitCells(0, 60));
    EXPECT_FALSE(view->fitCells(12, 100000));
    ASSERT_TRUE(view->fitCells(12, 60));
    ASSERT_TRUE(waitFor([&] { return view->screen().rows == 12 && view->screen().cols == 60; }));
    terminal->submit("stty size");
    ASSERT_TRUE(viewShows("\n12 60\n"));

    terminal->submit("printf '\\a'");
    ASSERT_TRUE(waitFor([&] { return recorded->count<TerminalEvent::Bell>() == 1; }));

    // A shell that reports its folder (OSC 7), and one that only retitles after a change.
    terminal->submit("printf '\\033]7;file://box/var%%20x\\007'");
    ASSERT_TRUE(waitFor([&] { return recorded->folders().size() == 1; }));
    EXPECT_EQ(recorded->folders()[0], "/var x");
    EXPECT_EQ(terminal->workingDirectory(), "/var x");
    terminal->submit("cd 'sub dir'; printf '\\033]2;moved\\007'");
    ASSERT_TRUE(waitFor([&] { return recorded->folders().size() == 2; }));
    EXPECT_EQ(recorded->folders()[1], (folder / "sub dir").string());

    // Colours reach the view as the core keeps them.
    terminal->submit("printf '\\033[31mred\\033[0m\\n'");
    ASSERT_TRUE(viewShows("\nred"));
    bool redRun = false;
    for (const auto& line : view->screen().lines)
        for (const TerminalScreen::Run& run : line) redRun = redRun || (run.text == "red" && run.foreground.has_value());
    EXPECT_TRUE(redRun);

    auto window = ui::NativeWindow::make();
    window->setContentView(terminal->view());
    EXPECT_TRUE(window->makeFirstResponder(view.get()));
    EXPECT_EQ(recorded->count<TerminalEvent::Focused>(), 1);

    terminal->submit("exit 7");
    ASSERT_TRUE(waitFor([&] { return recorded->exitStatus().has_value(); }));
    EXPECT_EQ(recorded->exitStatus(), 7);
    terminal->close();
}

// A program rings the bell and reports its folder as soon as it runs, in a core started for it that
// nothing follows yet: alone, deep in output longer than one read, or several in one write. Each
// reaches the terminal once.
TEST_F(TerminalsTest, BellsAndFoldersRightAfterAFreshCoreStartsArriveOnce) {
    struct Case {
        std::string what;
        std::string output;
        int bells = 0;
        std::vector<std::string> folders;
    };
    auto folderReport = [](const std::string& path) { return "\x1b]7;file://box" + path + "\x1b\\"; };
    Case alone{"alone", "\a", 1, {}};
    Case folder{"a folder alone", folderReport("/one"), 0, {"/one"}};
    Case several{"several in one write", "\a\a" + folderReport("/a") + "\a\x1b]7;file://box/b\a", 3, {"/a", "/b"}};
    Case longOutput{"in long output", "", 0, {}};
    for (int i = 1; i <= 30; ++i) {
        longOutput.output += std::string(4999, 'x') + "\a" + folderReport("/f" + std::to_string(i));
        longOutput.bells += 1;
        longOutput.folders.push_back("/f" + std::to_string(i));
    }
    for (const Case& c : {alone, folder, several, longOutput}) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path output = temporary.path() / "output";
        base::writeFileAtomically(output, c.output);
        Host& host = startShellHost();
        auto recorded = std::make_shared<Recorded>();
        // After its output the program waits for a line, so its end comes after every event its
        // output could bring.
        const std::string command = "cat '" + output.string() + "'; read -r _";
        std::shared_ptr<CoreTerminal> terminal = open(host, ShellLaunch{command, std::nullopt, {}}, recorded);
        terminal->start();
        waitFor([&] {
            return recorded->count<TerminalEvent::Bell>() >= c.bells && recorded->folders().size() >= c.folders.size();
        });
        terminal->submit("");
        ASSERT_TRUE(waitFor([&] { return recorded->exitStatus().has_value(); }));
        EXPECT_EQ(recorded->count<TerminalEvent::Bell>(), c.bells);
        EXPECT_EQ(recorded->folders(), c.folders);
        terminal->close();
        stopHost();
        stopCore();
    }
}

TEST_F(TerminalsTest, TheFolderAndEnvironmentOfShellsAndSessionsReachTheirCommands) {
    Host& host = startShellHost();
    const std::string folder = std::filesystem::canonical(project()).string();
    const std::string command = "printf '<%s|%s>\\n' \"$VEXO_TERMINAL_MARK\" \"$(pwd -P)\"; exit 5";
    const std::map<std::string, std::string> environment{{"VEXO_TERMINAL_MARK", "marked"}};
    const SessionID session("shell-terminal-test");
    struct Case {
        std::string what;
        TerminalSource source;
    };
    for (const Case& c : {Case{"shell", ShellLaunch{command, folder, environment}},
                          Case{"session", SessionLaunch{session, command, folder, environment, std::nullopt}}}) {
        SCOPED_TRACE(c.what);
        auto recorded = std::make_shared<Recorded>();
        std::shared_ptr<CoreTerminal> terminal = open(host, c.source, recorded);
        if (c.what == "session") {
            EXPECT_EQ(terminal->name(), session.rawValue);
        }
        terminal->start();
        ASSERT_TRUE(waitFor([&] { return recorded->exitStatus().has_value(); }));
        EXPECT_EQ(recorded->exitStatus(), 5);
        EXPECT_EQ(terminal->workingDirectory(), folder);
        EXPECT_NE(screenWith(host, terminal->name(), "<marked|").find("<marked|" + folder + ">"), std::string::npos);
        terminal->close();
    }
}

TEST_F(TerminalsTest, TerminalsClosedByADisposedScopeOrWhileStartingLeaveTheCoreBeforeTheHostQuits) {
    Host& host = startShellHost();
    std::shared_ptr<PluginScope> scope = PluginScope::make("terminals", host.shared_from_this(), std::nullopt);
    auto recorded = std::make_shared<Recorded>();
    // What the scope's terminal surfaces do: the backend is closed when the scope goes.
    std::shared_ptr<CoreTerminal> kept = open(host, ShellLaunch{}, recorded);
    scope->onDispose([kept] { kept->close(); });
    kept->start();
    ASSERT_TRUE(waitFor([&] { return kept->isRunning(); }));
    ASSERT_TRUE(coreTerminal(host, kept->name()));

    std::shared_ptr<CoreTerminal> hasty = open(host, ShellLaunch{}, recorded);
    hasty->start();
    hasty->close();
    scope->dispose();
    EXPECT_FALSE(kept->isRunning());
    std::shared_ptr<TerminalCore> core = host.terminalCore();
    stopHost();

    base::Json list = core->runBlocking("list", base::Json::object());
    for (const std::string& name : {kept->name(), hasty->name()}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::ranges::none_of(*list.find("terminals")->asArray(),
                                         [&](const base::Json& record) { return field(record, "name") == name; }));
    }
    EXPECT_FALSE(recorded->exitStatus()) << "closing ends the events";
}

TEST_F(TerminalsTest, ATerminalRemovedFromTheCoreElsewhereEndsAsHungUp) {
    Host& host = startShellHost();
    auto recorded = std::make_shared<Recorded>();
    std::shared_ptr<CoreTerminal> terminal = open(host, ShellLaunch{}, recorded);
    terminal->start();
    ASSERT_TRUE(waitFor([&] { return terminal->isRunning(); }));
    host.terminalCore()->runBlocking("kill", forTerminal(terminal->name()));
    ASSERT_TRUE(waitFor([&] { return recorded->exitStatus().has_value(); }));
    EXPECT_EQ(recorded->exitStatus(), 129);
    EXPECT_FALSE(terminal->isRunning());
}

// Quitting leaves a tab's shell running in the core: the next host on the same data folder shows
// it in the same tab (its screen as the core keeps it, its title as the core reports it, changed
// while no host ran) and types to the same process, whose variables are still set.
TEST_F(TerminalsTest, ATerminalTabsShellRunsOnPastTheHostAndTheNextHostsTabTakesItOver) {
    Host& host = startShellHost();
    const std::string folder = std::filesystem::canonical(project()).string();
    const std::pair<UUID, std::shared_ptr<CoreTerminal>> opened = openTab(host, folder);
    const UUID tab = opened.first;
    const std::shared_ptr<CoreTerminal> first = opened.second;
    ASSERT_TRUE(first);
    const std::string name = first->name();
    std::optional<Data> state = host.stages()->state(tab);
    ASSERT_TRUE(state);
    EXPECT_EQ(field(base::parseJson(std::string(state->begin(), state->end())), "terminal"), name);
    EXPECT_EQ(field(base::parseJson(std::string(state->begin(), state->end())), "directory"), folder);

    // `read` holds the title against whatever the shell's prompt would set.
    first->submit("kept=marker-1; echo \"pid-$$\"; printf '\\033]2;%s\\007' first-title; read -r _");
    auto view = std::dynamic_pointer_cast<TerminalView>(first->view());
    ASSERT_TRUE(waitFor([&] { return !after(*view, "pid-").empty(); }));
    const std::string pid = after(*view, "pid-");
    ASSERT_TRUE(waitFor([&] { return host.stages()->tab(tab)->info.title == "first-title"; }));
    const std::string address = field(*coreTerminal(host, name), "address");
    std::shared_ptr<TerminalCore> core = host.terminalCore();
    stopHost();

    ASSERT_TRUE(coreHolds(*core, name));
    core->runBlocking("write", forTerminal(name, "text", "\rprintf '\\033]2;%s\\007' while-down; read -r _\r"));
    EXPECT_EQ(poll([&] { return field(core->runBlocking("get", forTerminal(name)), "title"); },
                   [](const std::string& title) { return title == "while-down"; }),
              "while-down");

    Host& again = startShellHost();
    auto second = std::dynamic_pointer_cast<CoreTerminal>(again.terminalTabs().terminal(tab));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), name);
    ASSERT_TRUE(waitFor([&] { return second->isRunning(); }));
    auto shown = std::dynamic_pointer_cast<TerminalView>(second->view());
    ASSERT_TRUE(waitFor([&] { return after(*shown, "pid-") == pid; })) << shown->screen().text();
    ASSERT_TRUE(waitFor([&] { return again.stages()->tab(tab)->info.title == "while-down"; }));
    second->submit("");
    second->submit("echo \"$kept-again-$$\"");
    EXPECT_TRUE(waitFor([&] { return after(*shown, "marker-1-again-") == pid; })) << shown->screen().text();

    // The same terminal, and no other one beside it.
    EXPECT_EQ(field(*coreTerminal(again, name), "address"), address);
    EXPECT_EQ(coreNames(*core), std::vector<std::string>{name});
    EXPECT_TRUE(log("terminal.close").empty());
    EXPECT_EQ(log("terminal.attach").size(), 1u);
}

// A terminal tab is named by what runs in it: its folder at the shell's prompt, a program by its
// name while it runs, and the folder again once the shell is back.
TEST_F(TerminalsTest, ATerminalTabIsNamedByItsFolderAndTheProgramItRuns) {
    Host& host = startShellHost();
    const std::string folder = std::filesystem::canonical(project()).string();
    const auto [tab, terminal] = openTab(host, folder);
    ASSERT_TRUE(terminal);
    const std::string folderName = std::filesystem::path(folder).filename().string();
    auto title = [&] { return host.stages()->tab(tab)->info.title; };
    ASSERT_TRUE(waitFor([&] { return title() == folderName; })) << title();

    terminal->submit("sh -c 'echo started; read -r _'");
    ASSERT_TRUE(waitFor([&] { return title() == "sh"; })) << title();
    terminal->submit("");
    EXPECT_TRUE(waitFor([&] { return title() == folderName; })) << title();
}

// Closing a tab closes its terminal. A host that starts closes the terminals of its workspace's
// tabs that no tab names (their host ended before its workspace was written), and no other.
TEST_F(TerminalsTest, AClosedTabsTerminalLeavesTheCoreAndAStartClosesOnlyItsWorkspacesStrays) {
    Host& host = startShellHost();
    const std::string folder = std::filesystem::canonical(project()).string();
    const std::pair<UUID, std::shared_ptr<CoreTerminal>> closing = openTab(host, folder);
    const std::shared_ptr<CoreTerminal> closed = closing.second;
    ASSERT_TRUE(closed);
    ASSERT_TRUE(coreHolds(*host.terminalCore(), closed->name()));
    host.stages()->closeTab(closing.first);
    EXPECT_FALSE(poll([&] { return coreHolds(*host.terminalCore(), closed->name()); }, [](bool there) { return !there; }));

    const std::pair<UUID, std::shared_ptr<CoreTerminal>> opened = openTab(host, folder);
    const UUID tab = opened.first;
    const std::shared_ptr<CoreTerminal> kept = opened.second;
    ASSERT_TRUE(kept);
    std::optional<base::Json> record = coreTerminal(host, kept->name());
    ASSERT_TRUE(record);
    const std::string owner = field(*record->find("labels"), "vexo-tab");
    EXPECT_FALSE(owner.empty());
    std::shared_ptr<TerminalCore> core = host.terminalCore();
    stopHost();

    struct Case {
        std::string name;
        std::map<std::string, std::string> labels;
        bool stays;
    };
    const std::vector<Case> cases{
        {"terminal-stray", {{"vexo-terminal", "terminal-stray"}, {"vexo-tab", owner}}, false},
        {"terminal-elsewhere", {{"vexo-terminal", "terminal-elsewhere"}, {"vexo-tab", owner + ".other"}}, true},
        {"unlabelled", {}, true},
    };
    for (const Case& c : cases) {
        base::JsonObject caseLabels;
        for (const auto& [key, value] : c.labels) caseLabels.push_back({key, value});
        core->runBlocking("start", base::Json::object({{"name", c.name},
                                                       {"argv", base::JsonArray{base::Json("cat")}},
                                                       {"labels", std::move(caseLabels)}}));
    }

    Host& again = startShellHost();
    auto taken = std::dynamic_pointer_cast<CoreTerminal>(again.terminalTabs().terminal(tab));
    ASSERT_TRUE(taken);
    ASSERT_TRUE(waitFor([&] { return taken->isRunning(); }));
    EXPECT_FALSE(poll([&] { return coreHolds(*core, "terminal-stray"); }, [](bool there) { return !there; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coreHolds(*core, c.name), c.stays);
    }
    EXPECT_TRUE(coreHolds(*core, kept->name()));
    EXPECT_EQ(taken->name(), kept->name());
}

// The record a start answers with is older than the events the table may already have applied.
TEST(CoreWatchTable, AStartsAnswerNeverUndoesTheEventsThatFollowedIt) {
    rt::MainLoop loop{std::make_shared<rt::ManualClock>()};
    std::shared_ptr<CoreWatch> watch = CoreWatch::make(loop, {}, [](const std::string&, const std::string&) {});
    auto event = [&](const std::string& type, const std::string& data) {
        watch->applyLineForTesting(R"({"jsonrpc":"2.0","method":"event","params":{"type":")" + type +
                                   R"(","terminal":"@4","data":)" + data + "}}");
    };
    const std::string live = R"({"address":"@4","name":"t","state":"live","labels":{}})";
    event("created", live);
    event("finished", R"({"state":"finished","exit":3})");
    watch->noteStarted(base::parseJson(live));
    ASSERT_EQ(watch->terminals().size(), 1u);
    EXPECT_EQ(watch->terminals()[0].state, "finished");
    EXPECT_EQ(watch->terminals()[0].exit, 3);

    // Unknown to the table (its events not read yet): the answer goes in, in place of a removed
    // terminal of the same name.
    watch->noteStarted(base::parseJson(R"({"address":"@5","name":"t","state":"live"})"));
    ASSERT_EQ(watch->terminals().size(), 1u);
    EXPECT_EQ(watch->terminals()[0].address, "@5");
    EXPECT_EQ(watch->terminals()[0].state, "live");
}

// A `set` of a title answers with the whole record as it was then; the agent may have set its
// status since, and the table has that from the events.
TEST(CoreWatchTable, ATitlesAnswerTakesTheTitleAloneAndNeverAStatusOlderThanTheEvents) {
    rt::MainLoop loop{std::make_shared<rt::ManualClock>()};
    std::shared_ptr<CoreWatch> watch = CoreWatch::make(loop, {}, [](const std::string&, const std::string&) {});
    int heard = 0;
    rt::Off off = watch->observe([&] { ++heard; });
    auto event = [&](const std::string& type, const std::string& data) {
        watch->applyLineForTesting(R"({"jsonrpc":"2.0","method":"event","params":{"type":")" + type +
                                   R"(","terminal":"@4","data":)" + data + "}}");
    };
    event("created", R"({"address":"@4","name":"t","state":"live","labels":{},"status":"working"})");
    event("changed", R"({"title":"Faster builds"})");
    event("changed", R"({"status":{"state":"blocked","kind":"permission"}})");
    const int before = heard;
    watch->noteTitle(base::parseJson(R"({"address":"@4","name":"t","state":"live","status":"working","title":"Faster builds"})"));
    EXPECT_EQ(heard, before);  // nothing changed
    watch->noteTitle(base::parseJson(R"({"address":"@4","name":"t","state":"live","status":"working","title":"Slower builds"})"));
    ASSERT_EQ(watch->terminals().size(), 1u);
    EXPECT_EQ(watch->terminals()[0].title, "Slower builds");
    EXPECT_EQ(watch->terminals()[0].status, base::parseJson(R"({"state":"blocked","kind":"permission"})"));
    EXPECT_EQ(heard, before + 1);

    // A terminal the table does not know yet is taken whole.
    watch->noteTitle(base::parseJson(R"({"address":"@6","name":"u","state":"live","title":"New"})"));
    ASSERT_EQ(watch->terminals().size(), 2u);
    EXPECT_EQ(watch->terminals()[1].name, "u");
    EXPECT_EQ(watch->terminals()[1].title, "New");
}

}  // namespace
}  // namespace vexo::host
