// The plug-in library as the host loads it: its entry, what it registers and undoes on disposal,
// its commands, the "log" tab type, and a disposal while a poll is in flight.

#include "RunsFixture.h"

#include "Model/LogTab.h"

#include "Kit/Contributions.h"
#include "Kit/TabContext.h"
#include "Kit/VEXOPlugin.h"
#include "TestSupport/BuildFolders.h"

#include "UI/Driver.h"
#include "UI/Services/Opener.h"

#include <dlfcn.h>

namespace vexo::conveyor::testing {
namespace {

using namespace std::chrono_literals;

// Opens the built library, takes the factory from its entry symbol and drives the plug-in against
// a fake host and a fake service. Activation puts the contributions into the scope "runs"; the
// tests then fetch them by ID, run the commands and draw the views. Fetching an ID throws unless
// it is registered, so activation comes first. Answers reach the views through the fixture's loop,
// which is why tests wait on a condition before they read them.
std::shared_ptr<PluginFactory> loadConveyor() {
    std::string path = (vexo::testing::outputFolder() / "libConveyor.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

class ConveyorPlugin : public RunsFixture {
protected:
    ConveyorPlugin() {
        // Takes the place of the real opener: it starts no program, keeps the last argument (the
        // address to open) and reports success.
        ui::Opener::setShared(std::make_shared<ui::Opener>([this](ui::Opener::Program program, std::function<void(bool)> done) {
            opened.push_back(program.argv.back());
            done(true);
        }));
    }
    // The scope goes first, while the host and the loop in the base fixture still exist. Two tests
    // have disposed it already by then, so a second disposal must do no harm. The shared opener
    // holds a pointer to this fixture and has to be removed before the next test.
    ~ConveyorPlugin() override {
        runs->dispose();
        ui::Opener::setShared(nullptr);
    }

    void activate() {
        std::shared_ptr<PluginFactory> factory = loadConveyor();
        // The version is written out, so a new one must be entered here as well. A mismatch leaves
        // only this method: no plug-in is made, and the test's first fetch of a contribution then
        // throws.
        ASSERT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
        plugin = factory->makePlugin();
        plugin->activate(runs);
    }
    // Focuses a session tab whose folder is a repository on the fake, as o/n.
    void focusRepository() {
        const std::string folder = hostedRepository("w", "o", "n");
        const TabInfo focused{UUID::random(), "vexo.session", "Fix the build"};
        const std::string state = R"({"thread":"t1","folder":")" + folder + R"("})";
        // Focusing passes on the tab's info alone. The state that names the folder is kept in this
        // list, so the tab is added before it gets the focus.
        host->fakeWorkspace->tabs.push_back({focused, Data(state.begin(), state.end())});
        host->fakeWorkspace->setFocusedTab(focused);
    }
    // Asking for the wrong kind of payload throws as well, so a fetch also checks what was
    // registered under the ID.
    template <class Payload>
    const Payload& registered(const std::string& id) {
        const FakeHost::Registration* registration = host->registration(id);
        if (!registration) throw std::runtime_error("not registered: " + id);
        return std::get<Payload>(registration->contribution.payload);
    }
    void command(const std::string& id) { registered<Contribution::Command>(id).run(); }
    static ui::Rendered shown(const PluginView& view) {
        return ui::Rendered(std::dynamic_pointer_cast<ui::HostingView>(view.makeNSView(PluginView::Sizing::fill)));
    }
    // Stands in for the host opening a log tab: the state goes in as bytes, the scope is a child
    // of the plug-in's, state the tab wants saved is ignored, and titles are recorded in order.
    PluginView tab(const std::string& state) {
        auto context = TabContext::make(TabInfo{UUID::random(), "runs.log", "Run Log"}, runs->child("tab"),
                                        Data(state.begin(), state.end()), [](const std::optional<Data>&) {},
                                        [this](const std::string& title) { titles.push_back(title); });
        return registered<Contribution::TabType>("runs.log").view(context);
    }

    std::shared_ptr<PluginScope> runs = host->makeScope("runs");
    std::shared_ptr<VEXOPlugin> plugin;
    std::vector<std::string> opened;
    std::vector<std::string> titles;
};

TEST_F(ConveyorPlugin, RegistersItsContributionsUnderTheirIdsAndUndoesThemOnDispose) {
    activate();
    const auto& item = registered<Contribution::StatusItem>("runs.latest");
    EXPECT_EQ(item.alignment, StatusAlignment::trailing);
    EXPECT_EQ(item.order, -5);
    const auto& section = registered<Contribution::SidebarPanel>("runs.runs");
    EXPECT_EQ(section.title, "Runs");
    EXPECT_EQ(section.order, 40);
    EXPECT_TRUE(section.section);
    const auto& type = registered<Contribution::TabType>("runs.log");
    EXPECT_EQ(type.title, "Run Log");
    EXPECT_EQ(type.symbol, "text.alignleft");
    EXPECT_FALSE(type.showsInNewTab);
    EXPECT_FALSE(type.showsThreads);
    struct Case {
        std::string id;
        std::string title;
    };
    for (const Case& c : {Case{"runs.show", "Show Workflow Runs"}, Case{"runs.dispatch", "Run Workflow"},
                          Case{"runs.openWeb", "Open Workflow Runs in Browser"}}) {
        SCOPED_TRACE(c.id);
        const auto& made = registered<Contribution::Command>(c.id);
        EXPECT_EQ(made.title, c.title);
        // The commands carry no key, no menu entry and no enabling condition. They can be run at
        // any time and have to answer for themselves when there is nothing to act on.
        EXPECT_FALSE(made.key);
        EXPECT_FALSE(made.menu);
        EXPECT_FALSE(made.isEnabled);
    }
    EXPECT_EQ(shown(item.view).tree().root(), nullptr) << "no repository in focus";

    runs->dispose();
    for (const std::string id : {"runs.latest", "runs.runs", "runs.log", "runs.show", "runs.dispatch", "runs.openWeb"})
        EXPECT_FALSE(host->registration(id)) << id;
    EXPECT_FALSE(section.section->state()) << "the model is gone with the scope";
}

TEST_F(ConveyorPlugin, ShowSignsInWhenSignedOutAndOtherwiseOpensTheNewestRunsLogEachTime) {
    activate();
    // Signed out, this starts the sign-in and leaves no notice, so the two notices checked below
    // come from the other two commands. Notices and sign-ins add up over the whole test.
    command("runs.show");
    EXPECT_EQ(counting->signIns, 1u);
    command("runs.openWeb");
    EXPECT_TRUE(opened.empty()) << "no repository, no address";
    command("runs.dispatch");
    EXPECT_EQ(host->notices, (std::vector<std::string>{"Open a project to see its workflow runs.",
                                                       "Open a project to see its workflow runs."}))
        << "each command that does nothing says why";
    signIn();
    // Lets the plug-in take in the sign-in before the command runs.
    fixture.loop.runUntilIdle();
    command("runs.show");
    EXPECT_EQ(host->notices.size(), 3u) << "signed in without a project: no sign-in, and why";
    EXPECT_EQ(counting->signIns, 1u);

    forgely.workflows().addRun("o", "n", run("r1", 1, "success"));
    // Number 2 is the newest and the only one still running. Both are in place before the
    // repository gets the focus, so the first answer can hold them.
    forgely.workflows().addRun("o", "n", run("r2", 2, "running"));
    focusRepository();
    ui::Rendered item = shown(registered<Contribution::StatusItem>("runs.latest").view);
    // The commands below open the newest run, which is known only once the poll's answer is in.
    // The status item shows when that is.
    waitFor([&] { return item.find(ui::byText("CI #2 \u00b7 Running 0s")).exists(); });
    command("runs.show");
    // A second call must open a second tab and not reuse the first.
    command("runs.show");
    EXPECT_EQ(counting->signIns, 1u) << "signed in: no sign-in";
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 2u);
    for (const auto& call : host->fakeWorkspace->openTabCalls) {
        EXPECT_EQ(call.type, "runs.log");
        EXPECT_EQ(call.placement, TabPlacement::splitRight);
        EXPECT_EQ(LogTabState::decode(call.state), (LogTabState{"o", "n", "r2", 2, "CI"}));
    }
    ui::Rendered section = shown(registered<Contribution::SidebarPanel>("runs.runs").view);
    EXPECT_TRUE(section.find(ui::byText("o/n")).exists());
    // Two runs are listed and one of them is running.
    EXPECT_EQ(registered<Contribution::SidebarPanel>("runs.runs").section->state()->badge, 1);

    command("runs.openWeb");
    // Comparing the whole list also shows that the earlier call, made without a project, added
    // nothing.
    EXPECT_EQ(opened, std::vector<std::string>{forgely.origin() + "/o/n/actions"});
}

TEST_F(ConveyorPlugin, ALogTabFollowsItsRunOrSaysItLostIt) {
    activate();
    // This state has no title and nobody is signed in. The tab says that it lost its run and
    // leaves the tab's title alone.
    ui::Rendered lost = shown(tab(R"({"owner":"o","repo":"n","run":"r1","number":7})"));
    EXPECT_TRUE(lost.find(ui::byText(std::string(lostRunText))).exists());
    EXPECT_TRUE(titles.empty());

    signIn();
    forgely.workflows().addRun("o", "n", run("r1", 7, "running"));
    forgely.workflows().appendLog("o", "n", "r1", {{"build", 1767225600000.0, "compiling"}});
    ui::Rendered following = shown(tab(R"({"owner":"o","repo":"n","run":"r1","number":7,"title":"CI"})"));
    // The title comes from the state and is set without waiting for an answer; the log line below
    // needs one.
    EXPECT_EQ(titles, std::vector<std::string>{"CI #7"});
    waitFor([&] { return following.find(ui::byText("compiling")).exists(); });
    EXPECT_TRUE(following.find(ui::byText("CI #7")).exists());
    EXPECT_TRUE(following.find(ui::byText("Live")).exists());
}

TEST_F(ConveyorPlugin, DisposingDuringAPollDropsItsAnswerAndPollsNoMore) {
    forgely.workflows().addRun("o", "n", run("r1", 1, "running"));
    // Held before the plug-in is activated, so its very first request for the runs stays
    // unanswered.
    forgely.workflows().hold("o", "n");
    signIn();
    focusRepository();
    activate();
    const auto& section = registered<Contribution::SidebarPanel>("runs.runs");
    // The fake's thread records the request; nothing wakes the loop for that, so turn it in slices.
    for (int slice = 0; slice < 400 && requestCount("GET", "/repos/o/n/actions/runs") == 0; ++slice)
        fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
    // The loop above gives up after 400 slices of 50 ms, 20 seconds in all. This check then ends
    // the test, which would prove nothing without a request in flight.
    ASSERT_EQ(requestCount("GET", "/repos/o/n/actions/runs"), 1u);
    // A copy, so its state can still be asked for once disposal has taken the registration away.
    std::optional<SidebarSection> kept = section.section;
    // Must come before the release: the answer has to arrive when the scope is already gone.
    runs->dispose();
    forgely.workflows().release("o", "n");
    // Waits until no request is open, so the late answer has come in before the requests are
    // counted.
    waitFor([&] { return counting->started == counting->finished; });
    const std::size_t sent = requestCount();
    // A minute on the loop's clock gives a leftover timer the chance to fire. The count must not
    // change.
    fixture.loop.advance(60s);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(requestCount(), sent);
    EXPECT_FALSE(kept->state());
}

}  // namespace
}  // namespace vexo::conveyor::testing
