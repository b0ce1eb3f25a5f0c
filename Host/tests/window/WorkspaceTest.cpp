// The workspace: placements, focus, closing, openers, tab contexts, MCP stages and the file.

#include "HostFixture.h"

#include "Host/Workspace.h"

#include "Base/FileIO.h"
#include "Base/TranscriptFolder.h"

#include "Testing/FakeHost.h"
#include "TestSupport/Bytes.h"
#include "UI/Services/Dialogs.h"
#include "UI/Services/Opener.h"

#include <fstream>
#include <set>

namespace vexo::host {
namespace {

using vexo::testing::bytes;

// Tests a Workspace by itself: the host's services are lambdas that read and fill the fixture's
// fields, so a test sets what the host would answer and reads what the workspace asked of it. Tab
// types and openers go through a real registry, and registering or removing a type builds or drops
// the contexts of tabs that are already open. The clock moves by hand, so timed writes can be
// counted. The services capture the fixture, and each workspace is a local of its test, gone
// before the fields it refers to.
class WorkspaceTest : public ::testing::Test {
protected:
    // Without persistence no file is passed, and the workspace lives in memory. With it the path
    // is the same for each call in a test, so a second make(true) after the first workspace is
    // gone acts as a restart.
    std::shared_ptr<Workspace> make(bool persisted = false) {
        Workspace::Services services;
        // The one plug-in with a scope is "notes"; any other name gets null.
        services.scope = [this](const std::string& plugin) { return plugin == "notes" ? scope : nullptr; };
        // A test lowers this flag to put another page in front, and showStage raises it again, so
        // the flag also tells whether the workspace asked for its stage to be shown.
        services.stageShown = [this] { return stageShown; };
        services.showStage = [this] { stageShown = true; };
        // Event names alone are kept, without their details, so the lists compared in the tests
        // stay short.
        services.log = [this](const std::string& event, const std::string&) { logged.push_back(event); };
        services.sessionRuns = [this](const SessionID& id) { return running.contains(id.rawValue); };
        // Nothing is started here. Each request is recorded, so the length of the list tells how
        // often a thread was resumed.
        services.resume = [this](const SessionID& thread, const std::optional<std::string>& folder,
                                 const std::optional<std::string>& title) {
            resumed.push_back(Resume{thread.rawValue, folder, title});
        };
        std::optional<std::filesystem::path> file;
        if (persisted) file = temporary.path() / "workspace.json";
        return Workspace::make(registry, std::move(services), loop, file);
    }

    // Registers the tab type "notes.note", whose views count the contexts they were built with.
    Off registerNoteType(std::string title = "Note") {
        Contribution::TabType type{"notes.note", std::move(title), "note.text", true, false,
                                   [this](std::shared_ptr<TabContext> context) {
                                       // This keeps the context alive after its tab has closed, so
                                       // tests can still read it. A test of whether contexts are
                                       // released needs a type of its own that holds them weakly.
                                       contexts.push_back(context);
                                       return PluginView();
                                   }};
        // Calling the returned Off takes the type away again, which is how the tests let a
        // plug-in's type go while its tabs stay open.
        return registry->add(type, "notes");
    }

    // Declared first and so destroyed last: the folder outlasts the other fields.
    testing::ScratchFolder temporary;
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    // The loop is built on the clock above and the binding on this loop, so the three must stay in
    // this order.
    rt::MainLoop loop{clock};
    MainThread::Binding binding{loop};
    std::shared_ptr<vexo::testing::FakeHost> fakeHost = vexo::testing::FakeHost::make();
    // Made from the fake host above, so it must be declared after it.
    std::shared_ptr<PluginScope> scope = fakeHost->makeScope("notes");
    std::shared_ptr<ContributionRegistry> registry = std::make_shared<ContributionRegistry>();
    struct Resume {
        std::string thread;
        std::optional<std::string> folder;
        std::optional<std::string> title;
        // Lets a whole list of requests be compared at once, folders and titles included.
        friend bool operator==(const Resume&, const Resume&) = default;
    };

    bool stageShown = true;
    std::vector<std::string> logged;
    std::set<std::string> running;
    std::vector<Resume> resumed;
    std::vector<std::shared_ptr<TabContext>> contexts;
};

TEST_F(WorkspaceTest, PlacementsFocusAndWhatIsShown) {
    auto workspace = make();
    Off type = registerNoteType();
    std::vector<std::optional<TabInfo>> focus;
    // Registering reports nothing by itself: four openings follow and exactly four reports are
    // expected.
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { focus.push_back(tab); });

    workspace->openTab("notes.note", bytes("1"), TabPlacement::focusedPane);
    workspace->openTab("notes.note", bytes("2"), TabPlacement::focusedPane);
    workspace->openTab("notes.note", bytes("3"), TabPlacement::splitRight);
    // No type of this name is registered. The tab opens all the same, titled by its type's name,
    // and is logged as dormant.
    workspace->openTab("other.kind", std::nullopt, TabPlacement::splitDown);

    const Workspace::Stage& stage = workspace->focusedStage();
    ASSERT_EQ(stage.panes.size(), 3u);
    // The first two tabs share the first pane; each split then added a pane of its own.
    EXPECT_EQ(stage.panes[0].tabs.size(), 2u);
    EXPECT_EQ(stage.panes[1].split, PaneSplit::right);
    EXPECT_EQ(stage.panes[2].split, PaneSplit::down);
    EXPECT_EQ(stage.focusedPane, stage.panes[2].id);
    ASSERT_EQ(focus.size(), 4u);
    EXPECT_EQ(focus[0]->title, "Note");
    EXPECT_EQ(focus[3]->type, "other.kind");
    EXPECT_EQ(focus[3]->title, "other.kind");
    EXPECT_EQ(logged, std::vector<std::string>{"tab.dormant"});

    std::vector<OpenTab> open = workspace->openTabs("notes.note");
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[2].state, bytes("3"));
    // Shown tabs are the ones selected in their panes. "1" is open but stands behind "2", so two
    // of the three notes count.
    std::vector<OpenTab> shown = workspace->shownTabs("notes.note");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].state, bytes("2"));
    EXPECT_EQ(shown[1].state, bytes("3"));
    stageShown = false;
    // With another page in front no tab is shown, although the selections are unchanged.
    EXPECT_TRUE(workspace->shownTabs("notes.note").empty());

    EXPECT_TRUE(workspace->revealTab("notes.note"));
    // Three tabs have this type. The one taken is "2", which is selected in the first pane, and
    // not "1", which comes before it in the strip.
    EXPECT_EQ(workspace->focusedTab()->id, open[1].info.id);
    // A type or an id that matches no tab gives false.
    EXPECT_FALSE(workspace->revealTab("missing.kind"));
    EXPECT_FALSE(workspace->revealTab(UUID::random()));
    EXPECT_TRUE(workspace->revealTab(open[0].info.id));
    EXPECT_EQ(focus.back()->id, open[0].info.id);
}

// A split asked for beside an empty pane would leave that pane empty on screen: the tab takes it.
TEST_F(WorkspaceTest, ASplitFromAnEmptyPaneOpensInIt) {
    auto workspace = make();
    Off type = registerNoteType();
    // The stage starts with one empty pane, so this split has nothing to stand beside.
    workspace->openTab("notes.note", bytes("1"), TabPlacement::splitRight);
    ASSERT_EQ(workspace->focusedStage().panes.size(), 1u);
    EXPECT_EQ(workspace->focusedStage().panes[0].tabs.size(), 1u);
    workspace->openTab("notes.note", bytes("2"), TabPlacement::splitRight);
    EXPECT_EQ(workspace->focusedStage().panes.size(), 2u) << "beside a pane that holds a tab, it splits";
}

TEST_F(WorkspaceTest, ClosingSelectsANeighbourAndDropsEmptySplitPanes) {
    auto workspace = make();
    std::vector<std::optional<TabInfo>> focus;
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { focus.push_back(tab); });
    // The types are not registered, as closing and selecting need no views. The first pane gets a,
    // b and c; the split gets d alone.
    workspace->openTab("a.a", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.b", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.c", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.d", std::nullopt, TabPlacement::splitRight);
    UUID b = workspace->openTabs("a.b")[0].info.id;

    workspace->closeTab(workspace->focusedTab()->id);
    // d was the only tab of its pane, so the pane goes too and the focus returns to the first
    // pane, where c was selected.
    EXPECT_EQ(workspace->focusedStage().panes.size(), 1u);
    EXPECT_EQ(workspace->focusedTab()->type, "a.c");

    workspace->revealTab(b);
    workspace->closeTab(b);
    // b stood between a and c, and the neighbour selected after it is the one on its right.
    EXPECT_EQ(workspace->focusedTab()->type, "a.c");
    workspace->closeTab(workspace->focusedTab()->id);
    workspace->closeTab(workspace->focusedTab()->id);
    EXPECT_EQ(workspace->focusedTab(), std::nullopt);
    EXPECT_EQ(focus.back(), std::nullopt);
    // The stage's last pane stays when its last tab closes, so there is a pane for the next tab to
    // open in.
    EXPECT_EQ(workspace->focusedStage().panes.size(), 1u);
    // This tab is already closed. Closing it once more must do no harm.
    workspace->closeTab(b);
}

TEST_F(WorkspaceTest, OpenersAreAskedByPriorityAndTheFirstTakerOpensTheTab) {
    auto workspace = make();
    std::vector<std::string> asked;
    // Makes an opener that notes its id when asked, then takes the URL or passes it on by
    // returning nothing.
    auto opener = [&](std::string id, std::int64_t priority, bool takes) {
        return registry->add(Contribution::Opener{id, id, priority,
                                                 [&asked, id, takes](const URL&) -> std::optional<OpenedTab> {
                                                     asked.push_back(id);
                                                     if (!takes) return std::nullopt;
                                                     return OpenedTab{"preview.preview", bytes("{}")};
                                                 }},
                            "preview");
    };
    Off low = opener("preview.low", 1, true);
    Off high = opener("preview.high", 5, false);
    EXPECT_TRUE(workspace->open(URL("https://example.com"), TabPlacement::splitRight));
    // Priority 5 is asked before priority 1, although it was registered later. As it declines, the
    // next one is asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"preview.high", "preview.low"}));
    EXPECT_EQ(workspace->focusedTab()->type, "preview.preview");
    EXPECT_EQ(workspace->focusedStage().panes.size(), 1u) << "the split from an empty pane opens in it";
    // With the taker gone the one opener left declines, so open() reports that nothing opened.
    low();
    EXPECT_FALSE(workspace->open(URL("https://example.com"), TabPlacement::focusedPane));
}

TEST_F(WorkspaceTest, ATabOfATypeNoPlugInShowsOpensWhatItNamesInTheDefaultApplication) {
    auto workspace = make();
    std::vector<std::vector<std::string>> ran;
    // Takes the place of the shared opener: it records the command line and reports success at
    // once, so no program starts.
    ui::Opener::setShared(std::make_shared<ui::Opener>([&](ui::Opener::Program program, std::function<void(bool)> done) {
        ran.push_back(program.argv);
        done(true);
    }));
    // Clears dialogs left by earlier tests, so that what front() returns below comes from this
    // one.
    ui::Dialogs::shared().withdrawAllForTesting();
    const std::filesystem::path picture = temporary.path() / "shot.png";
    std::ofstream(picture) << "png";
    auto preview = [](const std::string& url) { return bytes("{\"url\":\"" + url + "\",\"name\":\"shot.png\"}"); };

    workspace->openTab("preview.preview", preview("file://" + picture.string()), TabPlacement::splitRight);
    EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{{"xdg-open", picture.string()}}));
    EXPECT_EQ(workspace->focusedTab(), std::nullopt);  // no blank tab
    EXPECT_FALSE(ui::Dialogs::shared().front());

    // Gone meanwhile: the person hears why nothing opened.
    workspace->openTab("preview.preview", preview("file://" + (temporary.path() / "gone.png").string()), TabPlacement::splitRight);
    // Still one: a file that does not exist is not handed to a program.
    EXPECT_EQ(ran.size(), 1u);
    std::optional<ui::Dialogs::Pending> told = ui::Dialogs::shared().front();
    ASSERT_TRUE(told);
    // The name is the missing file's own. The state's "name" says "shot.png", so the message does
    // not take it from there.
    EXPECT_EQ(std::get<ui::Alert>(told->request).message, "Couldn't open gone.png");
    ui::Dialogs::shared().withdrawAllForTesting();

    // A state that names nothing to open waits for its plug-in, as a restored tab does.
    workspace->openTab("notes.note", bytes("old"), TabPlacement::focusedPane);
    // "old" is no state with a URL in it, so the tab stays open, with no view.
    EXPECT_EQ(workspace->focusedTab()->type, "notes.note");
    // The recorder holds a reference to a local, so it must not stay the shared opener after this
    // test.
    ui::Opener::setShared(nullptr);
}

TEST_F(WorkspaceTest, TabsGetContextsWhileTheirTypeIsRegistered) {
    auto workspace = make();
    // Opened before its type exists: the tab is there, but without a context.
    workspace->openTab("notes.note", bytes("old"), TabPlacement::focusedPane);
    UUID id = workspace->focusedTab()->id;
    EXPECT_EQ(workspace->tab(id)->context, nullptr);

    // Registering the type builds the waiting tab's view at once, with no call from the test.
    Off type = registerNoteType();
    ASSERT_EQ(contexts.size(), 1u);
    std::shared_ptr<TabContext> context = contexts[0];
    EXPECT_EQ(context->tab().id, id);
    // The tab's scope lies below the plug-in's and is named by the tab's id, so tabs of one
    // plug-in do not share a scope.
    EXPECT_EQ(context->scope()->path(), "notes/tab-" + id.toString());
    EXPECT_EQ(context->state(), bytes("old"));

    std::vector<std::string> titles;
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { titles.push_back(tab->title); });
    context->save(bytes("new"));
    context->setTitle("Shopping");
    EXPECT_EQ(workspace->state(id), bytes("new"));
    // One report for two calls: a new title is told to the observers of the focused tab, a saved
    // state is not.
    EXPECT_EQ(titles, std::vector<std::string>{"Shopping"});

    int restored = -1;
    // The first function gives the value to keep, the second takes a kept one back.
    context->restorable<int>("line", [] { return std::optional<int>(7); }, [&](int value) { restored = value; });
    workspace->tabPlaced(id);
    type();
    EXPECT_EQ(workspace->tab(id)->context, nullptr);
    // As the context goes, the value's getter is read and its result kept with the tab: 7 is
    // stored under "line" as the text "7".
    EXPECT_EQ(workspace->tab(id)->viewState, (TabContext::ViewState{{"line", bytes("7")}}));

    Off again = registerNoteType();
    ASSERT_EQ(contexts.size(), 2u);
    // This getter returns nothing, so the 7 seen below can come only from what the tab kept.
    contexts[1]->restorable<int>("line", [] { return std::optional<int>(); }, [&](int value) { restored = value; });
    workspace->tabPlaced(id);
    // Once the new view is placed, its setter gets the kept value.
    EXPECT_EQ(restored, 7);
}

TEST_F(WorkspaceTest, ATabsScopeEndsWhenItClosesOrLosesItsContext) {
    auto workspace = make();
    Off type = registerNoteType();
    workspace->openTab("notes.note", bytes("1"), TabPlacement::focusedPane);
    workspace->openTab("notes.note", bytes("2"), TabPlacement::focusedPane);
    workspace->openTab("notes.note", bytes("3"), TabPlacement::focusedPane);
    ASSERT_EQ(contexts.size(), 3u);
    std::vector<std::string> ended;
    // Each callback reads its context's state while the scope is ending, so the list tells which
    // scopes ended, in what order, and that the state could still be read.
    for (const std::shared_ptr<TabContext>& context : contexts)
        context->scope()->onDispose([&ended, context] {
            ended.push_back(std::string(context->state()->begin(), context->state()->end()));
        });

    workspace->closeTab(contexts[0]->tab().id);
    EXPECT_EQ(ended, std::vector<std::string>{"1"});
    workspace->replaceTab(contexts[1]->tab().id, "notes.note", bytes("2b"));
    // The old context ends with the old state "2". The replacement has a new context, the fourth,
    // with a live scope of its own.
    EXPECT_EQ(ended, (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(contexts.size(), 4u);
    EXPECT_FALSE(contexts[3]->scope()->isDisposed());
    type();
    // Removing the type ends what is left. The replaced tab's new scope ends as well, but it has
    // no callback and adds nothing to the list.
    EXPECT_EQ(ended, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(scope->isDisposed());
    // The ended tab scopes have left nothing behind in the plug-in's scope, which itself goes on.
    EXPECT_EQ(scope->liveCount(), 0);
}

// Typing in a note for 10 seconds at 20 keys a second: each key saves the tab's state.
TEST_F(WorkspaceTest, ChangesWriteTheFileAtMostTwiceASecondAndSaveWritesAtOnce) {
    auto workspace = make(true);
    Off type = registerNoteType();
    workspace->openTab("notes.note", bytes(R"({"text":""})"), TabPlacement::focusedPane);
    // The write caused by opening the tab is finished first, so that the loop below starts from a
    // settled file.
    loop.runUntilIdle();
    workspace->waitForWrites();
    const std::filesystem::path file = temporary.path() / "workspace.json";
    std::string written = base::readTextFile(file);
    int writes = 0;
    std::string text;
    for (int key = 0; key < 200; ++key) {
        text += 'a';
        // The text grows with each key, so any write changes the file and the comparison below
        // counts it.
        contexts[0]->save(bytes(R"({"text":")" + text + R"("})"));
        loop.advance(std::chrono::milliseconds(50));
        // The file must not be read while a write is under way.
        workspace->waitForWrites();
        std::string now = base::readTextFile(file);
        if (now != written) ++writes;
        written = std::move(now);
    }
    // 200 keys at 50 ms make 10 seconds, so two writes a second come to 20. One either way is
    // allowed for where the first and last writes fall.
    EXPECT_LE(writes, 21);
    EXPECT_GE(writes, 19);

    contexts[0]->save(bytes(R"({"text":"done"})"));
    // The clock has not moved since the last change and nothing is awaited, so the text must be on
    // disk when save() returns.
    workspace->save();
    EXPECT_NE(base::readTextFile(file).find(R"({"text":"done"})"), std::string::npos);
}

// A state saved lazily is read once per write of the file, however many keys came before it, and
// whenever the host hands the tab's state out or the tab's view goes.
TEST_F(WorkspaceTest, ALazilySavedStateIsReadWhenTheFileIsWrittenOrTheStateIsNeeded) {
    auto workspace = make(true);
    Off type = registerNoteType();
    workspace->openTab("notes.note", bytes(R"({"t":"a"})"), TabPlacement::focusedPane);
    loop.runUntilIdle();
    const UUID id = contexts[0]->tab().id;
    const std::filesystem::path file = temporary.path() / "workspace.json";
    std::string text = "a";
    auto state = [&] { return bytes(R"({"t":")" + text + R"("})"); };
    int reads = 0;
    // Each key hands over a function that carries the state as it was at that key and counts its
    // own reading. A later function replaces an earlier one that has not been read.
    auto typeKeys = [&](int keys) {
        for (int key = 0; key < keys; ++key) {
            text += 'b';
            contexts[0]->saveLazily([&reads, shown = state()]() -> std::optional<Data> {
                ++reads;
                return shown;
            });
        }
    };

    typeKeys(10);
    // The clock has not moved, so no write was due and no state was needed.
    EXPECT_EQ(reads, 0);
    loop.advance(std::chrono::seconds(1));
    workspace->waitForWrites();
    // Ten keys, one reading: the write used the last function alone, and the file below holds the
    // full text.
    EXPECT_EQ(reads, 1);
    EXPECT_NE(base::readTextFile(file).find(R"("state":{"json":{"t":")" + text + R"("}})"), std::string::npos);

    typeKeys(3);
    EXPECT_EQ(workspace->state(id), state());
    EXPECT_EQ(workspace->openTabs("notes.note").at(0).state, state());
    // Two askings after three keys add one reading, not two: the first keeps what it read, and the
    // second finds it there.
    EXPECT_EQ(reads, 2);

    typeKeys(2);
    type();  // the view goes with its type
    // The last function must be read before the context is dropped, or the two keys just typed
    // would be lost.
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(workspace->tab(id)->state, state());
}

TEST_F(WorkspaceTest, ReplaceTabKeepsItsPlaceAndIdentity) {
    auto workspace = make();
    Off type = registerNoteType("Note");
    workspace->openTab("a.first", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.second", std::nullopt, TabPlacement::focusedPane);
    // The tab to replace is not the focused one; "a.second" is in front of it.
    UUID id = workspace->openTabs("a.first")[0].info.id;
    workspace->replaceTab(id, "notes.note", bytes("s"));
    const Workspace::Pane& pane = workspace->focusedStage().panes[0];
    // The id and the place in the strip stay; the type, the title and the state are new. The title
    // is that of the registered type.
    EXPECT_EQ(pane.tabs[0].info, (TabInfo{id, "notes.note", "Note"}));
    EXPECT_EQ(pane.tabs[0].state, bytes("s"));
    // The new view is built at once, though the tab stands behind another.
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(workspace->state(UUID::random()), std::nullopt);
}

TEST_F(WorkspaceTest, ASessionsStageServesItsToolsAndNoOtherStage) {
    auto workspace = make();
    EXPECT_EQ(workspace->stageOf(SessionID("s1")), std::nullopt);
    workspace->openTab("a.main", std::nullopt, TabPlacement::focusedPane);
    // The stage is added without taking the focus: the focused tab is still "a.main" further down.
    workspace->addStage(SessionID("s1"), false);

    MCPCall call(SessionID("s1"), {}, workspace->stageOf(SessionID("s1")));
    EXPECT_TRUE(call.stageTabs().empty());
    UUID opened = call.openTab("a.preview", std::string("Docs"), bytes("{}"), MCPPlacement::besideCaller);
    ASSERT_EQ(call.stageTabs().size(), 1u);
    // A tool can name a tab by its title as well as by its id.
    EXPECT_EQ(call.tab("Docs")->info.id, opened);
    EXPECT_EQ(workspace->focusedTab()->type, "a.main");
    // The focused tab belongs to the other stage, so a tool of this session may not close it. The
    // error is thrown and the tab stays.
    EXPECT_THROW(call.closeTab(workspace->focusedTab()->id), MCPToolError);
    call.closeTab(opened);
    EXPECT_TRUE(call.stageTabs().empty());
    EXPECT_EQ(workspace->openTabs("a.main").size(), 1u);
}

// Tools fill a session's stage up to the bound. A tab closed there leaves nothing behind: its
// context goes with its state, and the file no longer holds it.
TEST_F(WorkspaceTest, ASessionsToolsOpenTabsUpToTheBoundAndAClosedTabIsGivenBack) {
    auto workspace = make(true);
    // Weak pointers, so the list does not itself keep a closed tab's context alive.
    std::vector<std::weak_ptr<TabContext>> built;
    Off type = registry->add(Contribution::TabType{"notes.note", "Note", "note.text", true, false,
                                                   [&built](std::shared_ptr<TabContext> context) {
                                                       built.push_back(context);
                                                       return PluginView();
                                                   }},
                             "notes");
    workspace->addStage(SessionID("s1"), false);
    MCPCall call(SessionID("s1"), {}, workspace->stageOf(SessionID("s1")));
    std::vector<UUID> opened;
    // Each tab carries 64 KiB of text, 65,536 characters, so a closed tab that was kept would hold
    // a good deal of memory.
    for (std::size_t i = 0; i < MCPLimits::stageTabs; ++i)
        opened.push_back(call.openTab("notes.note", "Note " + std::to_string(i),
                                      bytes(R"({"text":")" + std::string(64 * 1024, 'x') + R"("})"),
                                      MCPPlacement::besideCaller));
    EXPECT_THROW(call.openTab("notes.note", "One more", std::nullopt, MCPPlacement::besideCaller), MCPToolError);
    // The refused opening built no context: there are as many as the bound allows.
    ASSERT_EQ(built.size(), MCPLimits::stageTabs);

    call.closeTab(opened[0]);
    EXPECT_TRUE(built[0].expired()) << "the closed tab's context, and the state it held, are still kept";
    EXPECT_FALSE(built[1].expired());
    EXPECT_EQ(workspace->tab(opened[0]), nullptr);
    // Writes the file at once, so the two searches below see the layout after the closing.
    workspace->save();
    const std::string written = base::readTextFile(temporary.path() / "workspace.json");
    EXPECT_EQ(written.find(opened[0].toString()), std::string::npos);
    EXPECT_NE(written.find(opened[1].toString()), std::string::npos);
    call.openTab("notes.note", "One more", std::nullopt, MCPPlacement::besideCaller);
    // Closing one tab made room for exactly one more.
    EXPECT_EQ(call.stageTabs().size(), MCPLimits::stageTabs);
}

TEST_F(WorkspaceTest, AThreadOpensAtItsPlacementOnceAndIsRevealedAfterwards) {
    // What each placement leads to: the number of stages, the number of panes on the focused one,
    // the tabs in its last pane, and the thread the stage belongs to, if any.
    struct Case {
        ThreadPlacement placement;
        std::size_t stages, panes, tabsInPane;
        std::optional<std::string> stageThread;
    };
    // The first two cases look alike, one stage with one pane of two tabs. They differ in that
    // "automatic" gives the plain stage to the thread, while "focusedPane" leaves it without one.
    for (const Case& c : {Case{ThreadPlacement::automatic, 1, 1, 2, "t1"},
                          Case{ThreadPlacement::focusedPane, 1, 1, 2, std::nullopt},
                          Case{ThreadPlacement::splitRight, 1, 2, 1, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(c.placement));
        // The list belongs to the fixture and lasts over the cases, while each case counts from
        // zero.
        resumed.clear();
        auto workspace = make();
        workspace->openTab("a.main", std::nullopt, TabPlacement::focusedPane);
        const UUID main = workspace->focusedTab()->id;
        std::vector<std::optional<TabInfo>> focus;
        Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { focus.push_back(tab); });

        workspace->openThread("t1", std::string("/work/p"), std::string("Fix"), c.placement);
        const Workspace::Stage& stage = workspace->focusedStage();
        EXPECT_EQ(workspace->stages().size(), c.stages);
        ASSERT_EQ(stage.panes.size(), c.panes);
        EXPECT_EQ(stage.panes.back().tabs.size(), c.tabsInPane);
        EXPECT_EQ(stage.focusedPane, stage.panes.back().id);
        EXPECT_EQ(stage.panes.back().split, c.panes == 2 ? PaneSplit::right : PaneSplit::none);
        ASSERT_TRUE(workspace->focusedTab());
        const TabInfo thread = *workspace->focusedTab();
        EXPECT_EQ(thread.type, "vexo.session");
        EXPECT_EQ(thread.title, "Fix");
        // Compared byte for byte, so the order of the keys and the escaped slashes are part of
        // what is checked.
        EXPECT_EQ(workspace->state(thread.id), bytes(R"({"thread":"t1","folder":"\/work\/p"})"));
        // Opening a thread reports the focus once, with the title already set, and not first for
        // an untitled tab.
        EXPECT_EQ(focus, std::vector<std::optional<TabInfo>>{thread});
        EXPECT_EQ(workspace->focusedThread(), "t1");
        EXPECT_EQ(workspace->stageThread(), c.stageThread);
        EXPECT_EQ(resumed, (std::vector<Resume>{{"t1", "/work/p", "Fix"}}));

        // Open again from elsewhere: the same tab comes forward, and nothing is resumed again.
        workspace->revealTab(main);
        // The placement asks for a split, but the thread is open already, so no pane is added.
        workspace->openThread("t1", std::nullopt, std::nullopt, ThreadPlacement::splitRight);
        EXPECT_EQ(workspace->focusedTab(), thread);
        EXPECT_EQ(focus.back(), thread);
        EXPECT_EQ(workspace->openTabs("vexo.session").size(), 1u);
        EXPECT_EQ(workspace->stages().size(), c.stages);
        EXPECT_EQ(workspace->focusedStage().panes.size(), c.panes);
        EXPECT_EQ(resumed.size(), 1u);
    }
}

// A plug-in's type that shows threads takes a thread, with the session tab's state, whether the
// session type (the agent's terminal) is registered or not; without one the session tab opens.
TEST_F(WorkspaceTest, AThreadOpensInAPluginTypeThatShowsThreads) {
    auto workspace = make();
    Off notes = registerNoteType();
    // Registers a type that shows threads. The id is a parameter so that the session type can be
    // registered the same way.
    auto threadType = [this](const std::string& id) {
        return registry->add(Contribution::TabType{id, "Thread", "bubble.left", false, true,
                                                   [this](std::shared_ptr<TabContext> context) {
                                                       contexts.push_back(context);
                                                       return PluginView();
                                                   }},
                             "notes");
    };
    Off threads = threadType("notes.thread");

    workspace->openThread("t1", std::string("/work/p"), std::string("Fix"));
    const TabInfo shown = *workspace->focusedTab();
    EXPECT_EQ(shown.type, "notes.thread");
    // The state has the form a session tab's has, so either kind of tab can be read for its
    // thread.
    EXPECT_EQ(workspace->state(shown.id), bytes(R"({"thread":"t1","folder":"\/work\/p"})"));
    ASSERT_EQ(contexts.size(), 1u) << "the tab is built at once";
    EXPECT_EQ(contexts.back()->tab().id, shown.id);
    EXPECT_TRUE(workspace->isThreadOpen("t1"));
    EXPECT_EQ(workspace->focusedThread(), "t1");
    workspace->openTab("notes.note", bytes(R"({"thread":"t9"})"), TabPlacement::focusedPane);
    EXPECT_FALSE(workspace->isThreadOpen("t9")) << "a type that shows no threads names none";
    workspace->openThread("t1", std::nullopt, std::nullopt);
    EXPECT_EQ(workspace->focusedTab(), shown) << "revealed, not opened again";

    Off sessions = threadType("vexo.session");
    workspace->openThread("t2", std::nullopt, std::nullopt);
    // With both types registered the plug-in's is preferred.
    EXPECT_EQ(workspace->focusedTab()->type, "notes.thread");
    threads();
    workspace->openThread("t3", std::nullopt, std::nullopt);
    // Once the plug-in's type is gone a new thread opens in the session tab.
    EXPECT_EQ(workspace->focusedTab()->type, "vexo.session");
}

TEST_F(WorkspaceTest, TheOpenFocusedAndStageThreadsFollowFocusTabsAndClosing) {
    auto workspace = make();
    // The workspace will be told that t2 runs already, which is what keeps it from being resumed
    // below.
    running = {"t2"};
    EXPECT_EQ(workspace->focusedThread(), std::nullopt);
    EXPECT_EQ(workspace->stageThread(), std::nullopt);

    workspace->openThread("t1", std::string("/work/p"), std::nullopt);
    const UUID t1 = workspace->focusedTab()->id;
    // The title of a session tab that was given none.
    EXPECT_EQ(workspace->focusedTab()->title, "Agent");
    workspace->newWorkspace();
    // The thread is open on another stage, although it is no longer the focused one.
    EXPECT_TRUE(workspace->isThreadOpen("t1"));
    EXPECT_EQ(workspace->focusedThread(), std::nullopt);
    EXPECT_EQ(workspace->stageThread(), std::nullopt);

    // A running session is shown, not resumed; a thread tab on a plain stage leaves no stage thread.
    workspace->openThread("t2", std::nullopt, std::nullopt, ThreadPlacement::focusedPane);
    const UUID t2 = workspace->focusedTab()->id;
    // No folder was given, so the state has no "folder" key.
    EXPECT_EQ(workspace->state(t2), bytes(R"({"thread":"t2"})"));
    EXPECT_EQ(workspace->focusedThread(), "t2");
    EXPECT_EQ(workspace->stageThread(), std::nullopt);
    // The one request is t1's.
    EXPECT_EQ(resumed.size(), 1u);

    // Revealing a tab also brings its stage forward, so both the focused thread and the stage's
    // thread change.
    workspace->revealTab(t1);
    EXPECT_EQ(workspace->focusedThread(), "t1");
    EXPECT_EQ(workspace->stageThread(), "t1");
    stageShown = false;  // a page is in front, as the automations page is
    EXPECT_TRUE(workspace->showSession(SessionID("t2")));
    EXPECT_EQ(workspace->focusedTab()->id, t2);
    EXPECT_TRUE(stageShown) << "a session shown brings the stage to the front";
    stageShown = false;
    EXPECT_FALSE(workspace->showSession(SessionID("t9")));
    EXPECT_FALSE(stageShown) << "nothing to show leaves the page";
    stageShown = true;

    // Plug-ins rewrite a session tab's state; a state naming no thread shows none.
    workspace->replaceTab(t2, "vexo.session", bytes(R"({"thread":"t3","folder":"/w","agent":"claude"})"));
    EXPECT_TRUE(workspace->isThreadOpen("t3"));
    EXPECT_FALSE(workspace->isThreadOpen("t2"));
    workspace->openTab("vexo.session", bytes(R"({"thread":7})"), TabPlacement::focusedPane);
    // The thread must be a string; a number names none.
    EXPECT_EQ(workspace->focusedThread(), std::nullopt);
    workspace->openTab("a.other", bytes(R"({"thread":"t4"})"), TabPlacement::focusedPane);
    // A type that is not known to show threads is not read for one, even when its state looks the
    // part.
    EXPECT_FALSE(workspace->isThreadOpen("t4"));
    // An empty id matches no tab, not even one whose state names no thread.
    EXPECT_FALSE(workspace->isThreadOpen(""));

    workspace->revealTab(t1);
    workspace->closeTab(t1);
    EXPECT_FALSE(workspace->isThreadOpen("t1"));
    EXPECT_EQ(workspace->focusedThread(), std::nullopt);
    EXPECT_EQ(workspace->stageThread(), "t1") << "the session's stage stays";
    workspace->openThread("t1", std::string("/work/p"), std::nullopt);
    EXPECT_EQ(workspace->stages().size(), 2u) << "the thread's tab goes back to its session's stage";
    EXPECT_EQ(workspace->stageThread(), "t1");
    // The closed thread is opened anew and so resumed again: one request from the start and one
    // now.
    EXPECT_EQ(resumed.size(), 2u);

    stageShown = false;
    workspace->openSession(SessionID("t5"), std::string("Nightly"), std::string("/work/p"));
    EXPECT_TRUE(stageShown) << "a session opened is shown too";
    EXPECT_EQ(workspace->focusedTab()->title, "Nightly");
}

// New thread shows the stage without a session empty; the tabs opened there (a terminal) stay in
// its strip, so nothing opened on it is left on a stage that no thread leads back to.
TEST_F(WorkspaceTest, ANewWorkspaceIsThePlainStageShownEmptyWithItsTabsKept) {
    auto workspace = make();
    Off type = registerNoteType();
    // Kept to tell below whether the same stage comes back or another one was made.
    const UUID plain = workspace->focusedStage().id;
    workspace->openTab("notes.note", std::nullopt, TabPlacement::focusedPane);
    const UUID terminal = workspace->focusedTab()->id;
    std::vector<std::optional<TabInfo>> focus;
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { focus.push_back(tab); });

    workspace->newWorkspace();
    // The same stage is shown again with nothing selected; its tab is neither closed nor moved.
    EXPECT_EQ(workspace->focusedStage().id, plain);
    EXPECT_EQ(workspace->stages().size(), 1u) << "no stage is added for it";
    EXPECT_EQ(workspace->focusedTab(), std::nullopt) << "the empty stage's form shows";
    EXPECT_EQ(focus.back(), std::nullopt);
    EXPECT_EQ(workspace->stageThread(), std::nullopt);
    EXPECT_EQ(workspace->focusedStage().panes[0].tabs.size(), 1u) << "the tab stays in the strip";
    EXPECT_EQ(contexts.size(), 1u) << "and keeps its view";
    // Nothing is selected on the stage, yet its tab can still be brought forward by its id.
    EXPECT_TRUE(workspace->revealTab(terminal));
    EXPECT_EQ(workspace->focusedTab()->id, terminal);

    // From a thread's stage (the plain one, taken by the thread) a plain stage is made once.
    workspace->openThread("t1", std::nullopt, std::nullopt);
    // The first pass makes the plain stage, the second finds it and uses it again, so the count is
    // 2 both times.
    for (int again = 0; again < 2; ++again) {
        workspace->newWorkspace();
        EXPECT_EQ(workspace->stages().size(), 2u);
        EXPECT_NE(workspace->focusedStage().id, plain);
        EXPECT_EQ(workspace->focusedTab(), std::nullopt);
        EXPECT_EQ(workspace->stageThread(), std::nullopt);
    }

    // What is opened next goes into the new workspace's focused pane.
    const UUID fresh = workspace->focusedStage().id;
    workspace->openTab("notes.note", bytes(R"({"prompt":"p"})"), TabPlacement::focusedPane);
    EXPECT_EQ(workspace->focusedStage().id, fresh);
    EXPECT_EQ(workspace->state(workspace->focusedTab()->id), bytes(R"({"prompt":"p"})"));
}

// The thread started from the stage in sight that is no thread's takes that stage: the terminal
// opened before the first message stays beside the thread's tab, and the thread's tools see both.
// A thread opened from a thread's stage gets a stage of its own; every stage stays reachable by
// its name.
TEST_F(WorkspaceTest, TheFirstThreadTakesThePlainStageWithItsTabs) {
    auto workspace = make();
    Off type = registerNoteType();
    const UUID plain = workspace->focusedStage().id;
    // The name of a stage that belongs to no thread.
    EXPECT_EQ(workspace->stageTitle(workspace->focusedStage()), "No thread");
    workspace->openTab("notes.note", std::nullopt, TabPlacement::focusedPane);
    const UUID terminal = workspace->focusedTab()->id;

    workspace->openSession(SessionID("t1"), std::string("Fix the build"));
    ASSERT_EQ(workspace->stages().size(), 1u);
    // Read only up to the next opening, which adds a stage. From there on the stage is looked up
    // afresh.
    const Workspace::Stage& first = workspace->focusedStage();
    EXPECT_EQ(first.id, plain);
    EXPECT_EQ(workspace->stageThread(), "t1");
    EXPECT_EQ(workspace->focusedThread(), "t1");
    ASSERT_EQ(first.panes.size(), 1u);
    ASSERT_EQ(first.panes[0].tabs.size(), 2u);
    // The thread's tab was added after the terminal, so it is at index 1, where it is closed
    // further down.
    EXPECT_EQ(first.panes[0].tabs[0].info.id, terminal);
    EXPECT_EQ(workspace->stageTitle(first), "Fix the build");
    ASSERT_TRUE(workspace->stageOf(SessionID("t1")));
    // The session's tools get the whole stage, including the tab opened before the session was
    // there.
    EXPECT_EQ(workspace->stageOf(SessionID("t1"))->tabs().size(), 2u);

    // A run opened from the thread's stage: a stage of its own, and the first stays whole.
    workspace->openThread("run", std::nullopt, std::string("Nightly run"));
    ASSERT_EQ(workspace->stages().size(), 2u);
    EXPECT_EQ(workspace->stageThread(), "run");
    EXPECT_EQ(workspace->stageTitle(workspace->focusedStage()), "Nightly run");
    // The first stage keeps its name: each takes its title from its own thread's tab, not from the
    // focused one.
    EXPECT_EQ(workspace->stageTitle(workspace->stages()[0]), "Fix the build");
    EXPECT_TRUE(workspace->focusStage(plain));
    // Focusing the stage is enough to make its thread the current one again.
    EXPECT_EQ(workspace->stageThread(), "t1");
    EXPECT_TRUE(workspace->revealTab(terminal));
    EXPECT_EQ(workspace->focusedStage().id, plain);
    // An unknown stage is refused.
    EXPECT_FALSE(workspace->focusStage(UUID::random()));

    // Once the thread's tab is closed the stage keeps its tabs under the thread's plain name.
    workspace->closeTab(workspace->stages()[0].panes[0].tabs[1].info.id);
    // The stage's title came from the thread's tab and went with it. The stage still belongs to
    // the thread, so it is not "No thread".
    EXPECT_EQ(workspace->stageTitle(workspace->stages()[0]), "Thread");
    EXPECT_NE(workspace->tab(terminal), nullptr);
}

TEST_F(WorkspaceTest, OpenThreadsComeBackAfterARestart) {
    UUID tab;
    {
        auto workspace = make(true);
        workspace->openThread("t1", std::string("/work/p"), std::string("Fix"), ThreadPlacement::automatic);
        workspace->openThread("t2", std::nullopt, std::nullopt, ThreadPlacement::splitRight);
        tab = workspace->focusedTab()->id;
        // Lets the pending changes be handed to the file before the block ends and the workspace
        // goes.
        loop.runUntilIdle();
    }
    auto workspace = make(true);
    EXPECT_TRUE(workspace->isThreadOpen("t1"));
    EXPECT_EQ(workspace->focusedThread(), "t2");
    // The stage belongs to the thread that took it, t1, although the focus is on the split that
    // holds t2.
    EXPECT_EQ(workspace->stageThread(), "t1");
    workspace->openThread("t2", std::nullopt, std::nullopt);
    // The restored tab is found by the thread in its state and revealed, so its id is the one from
    // before the restart.
    EXPECT_EQ(workspace->focusedTab()->id, tab);
    EXPECT_EQ(workspace->openTabs("vexo.session").size(), 2u);
}

TEST_F(WorkspaceTest, TheLayoutStatesAndViewStatesComeBackAfterARestart) {
    UUID first, second;
    {
        auto workspace = make(true);
        Off type = registerNoteType();
        workspace->openTab("notes.note", bytes(R"({"text":"a"})"), TabPlacement::focusedPane);
        // These bytes are no JSON text, so they test that a state of any bytes survives the file.
        workspace->openTab("other.kind", Data{0, 1, 2}, TabPlacement::splitDown);
        first = workspace->openTabs("notes.note")[0].info.id;
        second = workspace->focusedTab()->id;
        // The value is not saved by hand; its getter is there for the workspace to ask when it
        // stores the tab.
        contexts[0]->restorable<int>("line", [] { return std::optional<int>(12); }, [](int) {});
        contexts[0]->setTitle("Kept");
        workspace->addStage(SessionID("s1"), false);
        loop.runUntilIdle();
    }
    // A state that is JSON is written as JSON, not as a quoted or encoded string.
    EXPECT_NE(base::readTextFile(temporary.path() / "workspace.json").find(R"("state":{"json":{"text":"a"}})"),
              std::string::npos);

    auto workspace = make(true);
    ASSERT_EQ(workspace->stages().size(), 2u);
    EXPECT_EQ(workspace->stages()[1].session, SessionID("s1"));
    EXPECT_EQ(workspace->focusedTab()->id, second);
    EXPECT_EQ(workspace->state(second), (Data{0, 1, 2}));
    // The title comes from the file: no type is registered yet that could give one.
    EXPECT_EQ(workspace->tab(first)->info.title, "Kept");
    EXPECT_EQ(workspace->focusedStage().panes[1].split, PaneSplit::down);

    Off type = registerNoteType();
    // The fixture still holds the context from before the restart at index 0, so the restored
    // tab's is at index 1.
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[1]->restoredViewState<int>("line"), 12);
    EXPECT_EQ(contexts[1]->state(), bytes(R"({"text":"a"})"));
}

TEST_F(WorkspaceTest, ADamagedFileIsKeptAsideAndTheWorkspaceStartsEmpty) {
    // The text breaks off inside a list. The stream is a temporary, so it is closed and the file
    // complete before the workspace reads it.
    std::ofstream(temporary.path() / "workspace.json") << "{\"stages\": [";
    auto workspace = make(true);
    // One empty stage, as with no file at all.
    EXPECT_EQ(workspace->stages().size(), 1u);
    EXPECT_EQ(workspace->focusedTab(), std::nullopt);
    EXPECT_EQ(logged, std::vector<std::string>{"workspace.corrupt"});
    // The name carries the manual clock's time, written without colons, which makes it predictable
    // here.
    EXPECT_TRUE(std::filesystem::exists(temporary.path() / "workspace.json.corrupt-2026-01-01T000000Z"));
}

TEST_F(WorkspaceTest, UnreadableEntriesOfTheFileAreSkippedAndTheRestIsMadeWhole) {
    // Of four tabs one can be used: the others repeat its id, have an id that is no UUID, or have
    // none. The first stage lacks an id, the second lacks panes, and the third entry is a number.
    std::ofstream(temporary.path() / "workspace.json") << R"({"focusedStage":"nope","stages":[
        {"panes":[{"tabs":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","type":"a.b","state":{"base64":"AAE="}},
                           {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","type":"a.dup"},
                           {"id":"bad","type":"a.c"},{"type":"a.d"}]}]},
        {"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF"}, 5]})";
    auto workspace = make(true);
    ASSERT_EQ(workspace->stages().size(), 2u);
    // The stage without panes was given one, so each stage has a place to open a tab.
    EXPECT_EQ(workspace->stages()[1].panes.size(), 1u);
    ASSERT_EQ(workspace->focusedStage().panes[0].tabs.size(), 1u);
    // The focused stage named in the file does not exist, and the first stage takes its place.
    EXPECT_EQ(workspace->focusedTab()->type, "a.b");
    EXPECT_EQ(workspace->focusedTab()->title, "a.b");
    // The other form a state has in the file: base64, here for the bytes 0 and 1.
    EXPECT_EQ(workspace->state(workspace->focusedTab()->id), (Data{0, 1}));
}

// Uses a real host, so the requests to resume go to its sessions and not into a list.
class HostWorkspaceTest : public testing::HostFixture {};

// The host resumes through its sessions with the thread list's agent and folder; without an
// engine the start fails and is logged. A thread whose folder nobody knows is not started, nor one
// that has no transcript yet: its first start, with its message, is its opener's.
TEST_F(HostWorkspaceTest, OpeningAThreadAsksTheHostsSessionsToResumeIt) {
    const std::filesystem::path claude = temporary.path() / "claude";
    // Two threads that differ in one thing: the first gets a transcript below, the second does
    // not.
    const std::string listed = "a6f2c1de-0000-4000-8000-000000000001", fresh = "a6f2c1de-0000-4000-8000-000000000002";
    // The path follows from the thread, its folder and the configuration folder, so it must be
    // built from the same values the host will use.
    const std::filesystem::path transcript = *base::transcriptPath(listed, "/work/listed", claude);
    std::filesystem::create_directories(transcript.parent_path());
    base::writeFileAtomically(transcript, std::string_view("{}\n"));
    HostOptions options;
    // Points the host at the test's own folder, so it does not look in the configuration of
    // whoever runs the test. It has to be set before the host starts.
    options.environment["CLAUDE_CONFIG_DIR"] = claude.string();
    Host& host = startHost(options);
    // The thread is opened below without a folder, so the list published here is where
    // "/work/listed" must come from.
    host.threads()->publish({ThreadSummary{listed, "claude", "Listed", std::string("/work/listed"), Date{}, std::nullopt, std::nullopt}},
                            "strands");
    host.stages()->openThread(listed, std::nullopt, std::nullopt);
    host.stages()->openThread("unknown", std::nullopt, std::nullopt);
    // Its folder is known, so the missing transcript is the one reason left to skip it.
    host.stages()->openThread(fresh, std::string("/work/listed"), std::nullopt);
    loop.runUntilIdle();
    // The tab opens even though nothing could be resumed for it.
    EXPECT_TRUE(host.stages()->isThreadOpen("unknown"));
    std::vector<std::string> failed = log("thread.resume.failed");
    // Only the listed thread got as far as a start, which then failed for want of an engine.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("VEXO Engine isn't running"), std::string::npos);
    std::vector<std::string> skipped = log("thread.resume.skipped");
    // The skipped threads are logged in the order they were opened: "unknown" first, then the
    // fresh one.
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_NE(skipped[1].find(fresh + ": it has no transcript yet"), std::string::npos) << skipped[1];
}

}  // namespace
}  // namespace vexo::host
