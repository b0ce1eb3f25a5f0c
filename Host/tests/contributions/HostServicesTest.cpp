// The host's answers to the requirements of PluginHost beyond settings, storage and plug-ins.

#include "HostFixture.h"

#include "Kit/ImageActions.h"
#include "Kit/Notify.h"
#include "Kit/PluginScope.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/ScopedEnvironment.h"
#include "UI/Services/Opener.h"

#include "Kit/Models.h"

#include <fstream>

namespace vexo::host {
namespace {

using testing::HostFixture;

// Starts a host for each test and asks it directly for what plug-ins expect of it: models, sounds,
// data folders, terminals, tools, agent sessions, notifications and file previews. Registering a
// contribution returns an Off, and calling that Off takes the contribution back, so tests check
// the host's answer both while it is registered and after it is gone. Work that the host hands to
// its loop is driven by the test, with runUntilIdle or runToCompletionForTesting, before results
// are read. Some state is shared by the whole process, such as the inbox, the notification relay
// and the opener, so tests clear or restore it around their own use.
class HostServices : public HostFixture {};

TEST_F(HostServices, ModelsDefaultToNoModelsAndPagesDecideWhatTheStageShows) {
    Host& host = startHost();
    EXPECT_EQ(host.models(), NoModels::shared());
    EXPECT_EQ(host.urlScheme(), "vexo");

    // The Off is kept so that the test can withdraw the page while it is the one being shown.
    Off page = host.registerContribution(Contribution::Page{"projects.projects", "Projects", "folder", 0, PluginView()},
                                         "projects");
    Off type = host.registerContribution(
        Contribution::TabType{"notes.note", "Note", "note.text", true, false,
                              [](std::shared_ptr<TabContext>) { return PluginView(); }},
        "notes");
    // The tab type must be registered before a tab of it is opened.
    host.workspace()->openTab("notes.note", std::nullopt, TabPlacement::focusedPane);
    EXPECT_EQ(host.workspace()->shownTabs("notes.note").size(), 1u);
    // shownTabs follows what is in view: with a page in front of the stage it is empty, although
    // the test closed no tab.
    host.pages()->show("projects.projects");
    EXPECT_TRUE(host.workspace()->shownTabs("notes.note").empty());
    // Withdrawing the page that is showing makes the host fall back to the stage, so no withdrawn
    // page stays current.
    page();
    EXPECT_EQ(host.pages()->current(), "vexo.stage");
    type();
}

// ALSA's configuration names a device that takes every sound and throws it away.
TEST_F(HostServices, SoundsPlayOnThisComputerOnlyWhenTheHostIsToldTo) {
    // An output stream creates a file but not its parent folders; without this the configuration
    // would silently not be written.
    std::filesystem::create_directories(temporary.path());
    const std::filesystem::path alsa = temporary.path() / "alsa.conf";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a host can read it.
    std::ofstream(alsa) << "pcm.!default { type null }\n";
    // Set before either host starts and in scope until the test ends, so both run with the same
    // device.
    vexo::testing::ScopedEnvironment device("ALSA_CONFIG_PATH", alsa.string());
    // Started with default options: the sound is refused although a device that accepts it is
    // configured.
    Host& quiet = startHost();
    EXPECT_FALSE(quiet.playSound("bell"));
    stopHost();

    HostOptions options;
    // The setting is part of the start options, so the first host is stopped and a second one
    // started with it.
    options.systemSounds = true;
    Host& host = startHost(std::move(options));
    EXPECT_TRUE(host.playSound("bell"));
    // True takes both the option and a name that the host can play: on the same device "bell"
    // succeeds and "Glass" does not.
    EXPECT_FALSE(host.playSound("Glass"));
    // beep gives no result to check; the test only requires that the call returns normally.
    host.beep();
}

TEST_F(HostServices, DataFoldersLieInTheDataFolder) {
    Host& host = startHost();
    std::optional<URL> folder = host.dataFolder("automations");
    // A fatal check, because the lines after it dereference the optional.
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isFileURL());
    // The path is the host's data folder, then "Plugins", then the id that was asked for.
    EXPECT_EQ(folder->path(), (folders().data / "Plugins" / "automations").string());
}

TEST_F(HostServices, ATerminalThatCannotRunSaysSoByEndingAtOnce) {
    Host& host = startHost();
    std::shared_ptr<TerminalBackend> terminal = host.makeTerminal(ShellLaunch{});
    // Stays empty until an exit event arrives, so the comparison with 127 below also proves that
    // the event was delivered.
    std::optional<std::int32_t> exited;
    // Installed before start, since the terminal may end at once and the event would otherwise
    // have no listener.
    terminal->setEventHandler([&](const TerminalEvent& event) {
        if (const auto* end = std::get_if<TerminalEvent::Exited>(&event.value)) exited = end->status;
    });
    terminal->start();
    EXPECT_FALSE(terminal->isRunning());
    // Lets whatever start left on the loop run before the status and the log are read.
    loop.runUntilIdle();
    EXPECT_EQ(exited, 127);
    EXPECT_EQ(log("terminal.unavailable").size(), 1u);
}

TEST_F(HostServices, ASecondToolOfTheSameNameIsLoggedAndTheFirstKeepsAnswering) {
    Host& host = startHost();
    // Builds tools with different ids but the same name "ask"; calls go by name, so the two
    // collide there and not on their ids.
    auto tool = [](std::string id, std::string answer) {
        Contribution::MCPTool payload;
        payload.id = std::move(id);
        payload.name = "ask";
        // A coroutine lambda reads its captures through the closure object and not from its own
        // frame, so the stored run function has to outlive the task it started.
        payload.run = [answer](std::shared_ptr<MCPCall>) -> rt::Task<std::string> { co_return answer; };
        return payload;
    };
    Off first = host.registerContribution(tool("review.ask", "first"), "review");
    Off second = host.registerContribution(tool("other.ask", "second"), "other");
    EXPECT_EQ(log("mcp.duplicateTool").size(), 1u);
    EXPECT_EQ(rt::runToCompletionForTesting(loop, host.runTool("ask", "s", {})).text, "first");
    // With the first tool gone the second answers, which shows that the duplicate was kept in
    // waiting and not thrown away when it was logged.
    first();
    EXPECT_EQ(rt::runToCompletionForTesting(loop, host.runTool("ask", "s", {})).text, "second");
    second();
}

TEST_F(HostServices, SessionsServeTheRegisteredProvidersButRunNothingWithoutTheEngine) {
    Host& host = startHost();
    std::vector<std::vector<AgentInfo>> heard;
    // Two lists are expected after two registrations, so subscribing by itself delivers none.
    Off observing = host.sessions()->observeAgents([&](const std::vector<AgentInfo>& agents) { heard.push_back(agents); });
    std::vector<std::string> asked;  // the providers asked about changed paths, in order
    // Builds a provider with fixed threads, given as pairs of id and seconds. The asked list is
    // captured by reference and so must outlive both registrations.
    auto provider = [&asked](std::string name, std::vector<std::pair<std::string, int>> threads) {
        Contribution::AgentProvider payload;
        payload.id = "agents." + name;
        payload.name = name;
        payload.title = name + " CLI";
        payload.threads = AgentThreads{};
        // Ignores both arguments and returns its whole list, which leaves the ordering across
        // providers and the cut to the limit to the host.
        payload.threads->list = [name, threads](Date, std::int64_t) -> rt::Task<std::vector<AgentThread>> {
            std::vector<AgentThread> list;
            // For copilot the agent is left empty on purpose, so that the host has to fill in the
            // provider's name.
            for (const auto& [id, seconds] : threads)
                list.push_back(AgentThread{SessionID(id), name == "copilot" ? "" : name, std::nullopt, std::nullopt,
                                           Date(std::chrono::seconds(seconds))});
            co_return list;
        };
        // Notes the name before deciding, so a provider that declines is recorded too. It reads
        // only the first path, so the list must not be empty.
        payload.threads->relevant = [&asked, name](const std::vector<std::string>& paths) {
            asked.push_back(name);
            return paths.front().starts_with("/" + name + "/");
        };
        return payload;
    };
    Off codex = host.registerContribution(provider("codex", {{"c1", 10}, {"c2", 30}}), "agents");
    Off copilot = host.registerContribution(provider("copilot", {{"p1", 20}}), "agents");
    ASSERT_EQ(heard.size(), 2u);
    // "claude" leads the list although the test registers no provider for it; the registered ones
    // follow in order of registration.
    EXPECT_EQ(heard.back(),
              (std::vector<AgentInfo>{{"claude", "Claude Code"}, {"codex", "codex CLI"}, {"copilot", "copilot CLI"}}));

    // With dates c1=10, p1=20 and c2=30 and a limit of 2, the newest two across both providers are
    // c2 and p1, and c1 drops out.
    std::vector<AgentThread> threads = rt::runToCompletionForTesting(loop, host.sessions()->threads(Date(), 2));
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].id, SessionID("c2"));
    EXPECT_EQ(threads[1].id, SessionID("p1"));
    EXPECT_EQ(threads[0].agent, "codex");
    EXPECT_EQ(threads[1].agent, "copilot");  // listed without one: the provider's name
    // These providers supply only list and relevant for their threads, and a rename is answered
    // with false instead of an exception.
    EXPECT_FALSE(rt::runToCompletionForTesting(loop, host.sessions()->rename("codex", SessionID("c1"), "New")));
    // Every provider hears of a change, also after one took it: answering drops its cached list.
    EXPECT_TRUE(host.sessions()->threadsChanged({"/codex/state_5.sqlite"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"codex", "copilot"}));
    EXPECT_FALSE(host.sessions()->threadsChanged({"/elsewhere"}));

    AgentStart start;
    start.agent = "codex";
    start.folder = "/work";
    // The error value itself is compared, so the exception is caught by hand; ADD_FAILURE covers
    // the path on which nothing is thrown.
    try {
        rt::runToCompletionForTesting(loop, host.sessions()->start(start));
        ADD_FAILURE() << "started without an engine";
    } catch (const SessionError& error) {
        EXPECT_EQ(error, SessionError::unavailable());
    }
    // An agent without a provider gives a different kind of error than a known agent without an
    // engine, so callers can tell the two apart.
    start.agent = "nobody";
    try {
        host.sessions()->launch(start);
        ADD_FAILURE() << "launch of an unknown agent";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::unknownAgent);
    }
    // A plain shell needs no provider: its launch is described even though agents cannot start
    // here.
    EXPECT_EQ(host.sessions()->shell(std::string("/work"), SessionID("shell-1")).workingDirectory, "/work");
    // Withdrawing a provider tells the observers again, now with a list that lacks it.
    codex();
    EXPECT_EQ(heard.back(), (std::vector<AgentInfo>{{"claude", "Claude Code"}, {"copilot", "copilot CLI"}}));
    copilot();
}

TEST_F(HostServices, PluginNotificationsAreRecordedInTheInboxAndLogged) {
    Host& host = startHost();
    // The inbox is shared by the process; entries left by other tests would otherwise make front()
    // ambiguous.
    Inbox::shared()->clear();
    std::shared_ptr<PluginScope> scope = PluginScope::make("review", host.shared_from_this(), std::nullopt);
    scope->notify("card", "A card waits", "Answer it");
    loop.runUntilIdle();
    ASSERT_FALSE(Inbox::shared()->items().empty());
    // The id is the scope's plug-in id, a dot and the given id: "review" and "card" become
    // "review.card".
    EXPECT_EQ(Inbox::shared()->items().front().id, "review.card");
    ASSERT_EQ(log("notify.post").size(), 1u);
    EXPECT_NE(log("notify.post")[0].find("review.card: A card waits"), std::string::npos);
    scope->dispose();
    stopHost();
    // The relay can still be called after the host has stopped; the count staying at 1 shows that
    // the host no longer listens to it.
    NotificationRelay::shared()->post("review.late", "After", "the host");
    EXPECT_EQ(log("notify.post").size(), 1u) << "a stopped host posts nothing";
}

TEST_F(HostServices, QuickLookShowsOneFileAtATimeInTheTabOfTheOpenerThatTakesIt) {
    Host& host = startHost();
    std::vector<std::vector<std::string>> defaultApplication;
    // Replaces the shared opener, so the test records the command line instead of starting a
    // program. The lambda refers to local variables and must be removed before they go.
    ui::Opener::setShared(std::make_shared<ui::Opener>([&](ui::Opener::Program program, std::function<void(bool)> done) {
        defaultApplication.push_back(program.argv);
        done(true);
    }));
    Off type = host.registerContribution(
        Contribution::TabType{"preview.preview", "Preview", "eye", true, false,
                              [](std::shared_ptr<TabContext>) { return PluginView(); }},
        "preview");
    Off opener = host.registerContribution(
        Contribution::Opener{"preview.pictures", "Pictures", 0,
                             [](const URL& url) -> std::optional<OpenedTab> {
                                 // An empty optional declines the file and leaves it to the
                                 // default application.
                                 if (!url.path().ends_with(".png")) return std::nullopt;
                                 // The path itself is stored as the tab's state, which is how
                                 // previews() can tell which file a tab shows.
                                 return OpenedTab{"preview.preview", vexo::testing::bytes(url.path())};
                             }},
        "preview");
    std::vector<std::string> files;
    for (const char* name : {"a.png", "b.png", "notes.txt"}) {
        files.push_back((temporary.path() / name).string());
        vexo::base::writeFileAtomically(files.back(), std::string_view("x"));
    }
    auto previews = [&] {
        std::vector<std::string> states;
        for (const OpenTab& tab : host.workspace()->openTabs("preview.preview"))
            states.push_back(vexo::testing::text(tab.state.value_or(Data())));
        return states;
    };

    ImageActions::quickLook(files[0]);
    // The second picture takes the place of the first: one preview is left, holding b.png, and not
    // one tab per file.
    ImageActions::quickLook(files[1]);
    EXPECT_EQ(previews(), std::vector<std::string>{files[1]});
    EXPECT_EQ(host.workspace()->focusedTab()->type, "preview.preview");
    // No opener takes it: the default application shows it, and the preview stays.
    ImageActions::quickLook(files[2]);
    EXPECT_EQ(previews(), std::vector<std::string>{files[1]});
    EXPECT_EQ(defaultApplication, (std::vector<std::vector<std::string>>{{"xdg-open", files[2]}}));

    opener();
    type();
    stopHost();
    ImageActions::quickLook(files[0]);  // the host is gone: only the default application is left
    EXPECT_EQ(defaultApplication.back(), (std::vector<std::string>{"xdg-open", files[0]}));
    // Drops the recorder, whose captured reference to defaultApplication would dangle once the
    // test returns.
    ui::Opener::setShared(nullptr);
}

}  // namespace
}  // namespace vexo::host
