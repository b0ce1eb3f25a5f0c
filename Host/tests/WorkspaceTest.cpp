// The workspace: placements, focus, closing, openers, tab contexts, MCP stages and the file.

#include "HostFixture.h"

#include "Host/Workspace.h"

#include "Testing/FakeHost.h"

#include <fstream>

namespace vexo::host {
namespace {

// Drives a Workspace through its public calls and compares the stages, panes, tabs, focus reports
// and saved file that result. The fixture gives it a registry, a loop on a manual clock and
// services that read fixture fields, so a test changes what the workspace sees by setting a field
// or by adding and removing contributions. Calling the Off of a registration takes that
// contribution away again. Tests of the saved file build their workspace on the path
// workspace.json in a temporary folder, and the restart test builds two in a row on it.
Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

class WorkspaceTest : public ::testing::Test {
protected:
    // The services capture the fixture, so a workspace made here must be gone before the fixture
    // is. Without `persisted` no path is handed over, and the test has no file to read back.
    std::shared_ptr<Workspace> make(bool persisted = false) {
        Workspace::Services services;
        // Just the plug-in "notes" has a scope; any other name gets null.
        services.scope = [this](const std::string& plugin) { return plugin == "notes" ? scope : nullptr; };
        // Read at the time of the call, so a test can hide the stage after the workspace was
        // built.
        services.stageShown = [this] { return stageShown; };
        // The second text is dropped, so tests compare event names alone.
        services.log = [this](const std::string& event, const std::string&) { logged.push_back(event); };
        std::optional<std::filesystem::path> file;
        if (persisted) file = temporary.path() / "workspace.json";
        return Workspace::make(registry, std::move(services), loop, file);
    }

    // Registers the tab type "notes.note", whose views count the contexts they were built with.
    Off registerNoteType(std::string title = "Note") {
        Contribution::TabType type{"notes.note", std::move(title), "note.text", true, false,
                                   [this](std::shared_ptr<TabContext> context) {
                                       // The fixture keeps a share of the context. Tests use it
                                       // the way a plug-in's view would, and the count shows
                                       // whether a new one was built.
                                       contexts.push_back(context);
                                       return PluginView();
                                   }};
        return registry->add(type, "notes");
    }

    testing::TemporaryFolder temporary;
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};
    // Members are built in the order they are declared: the loop needs the clock and the binding
    // needs the loop, so these three can't change places.
    MainThread::Binding binding{loop};
    std::shared_ptr<vexo::testing::FakeHost> fakeHost = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = fakeHost->makeScope("notes");
    std::shared_ptr<ContributionRegistry> registry = std::make_shared<ContributionRegistry>();
    bool stageShown = true;
    std::vector<std::string> logged;
    std::vector<std::shared_ptr<TabContext>> contexts;
};

TEST_F(WorkspaceTest, PlacementsFocusAndWhatIsShown) {
    auto workspace = make();
    Off type = registerNoteType();
    std::vector<std::optional<TabInfo>> focus;
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { focus.push_back(tab); });

    // Notes 1 and 2 share the first pane. Note 3 and the other tab get a pane of their own, which
    // makes three panes with 2, 1 and 1 tabs.
    workspace->openTab("notes.note", bytes("1"), TabPlacement::focusedPane);
    workspace->openTab("notes.note", bytes("2"), TabPlacement::focusedPane);
    workspace->openTab("notes.note", bytes("3"), TabPlacement::splitRight);
    // No type with this name is registered. The tab opens all the same, takes its type as its
    // title and is logged as dormant.
    workspace->openTab("other.kind", std::nullopt, TabPlacement::splitDown);

    const Workspace::Stage& stage = workspace->focusedStage();
    ASSERT_EQ(stage.panes.size(), 3u);
    EXPECT_EQ(stage.panes[0].tabs.size(), 2u);
    EXPECT_EQ(stage.panes[1].split, PaneSplit::right);
    EXPECT_EQ(stage.panes[2].split, PaneSplit::down);
    EXPECT_EQ(stage.focusedPane, stage.panes[2].id);
    // Four openings make four reports, so each new tab took the focus and starting to observe
    // reported nothing.
    ASSERT_EQ(focus.size(), 4u);
    EXPECT_EQ(focus[0]->title, "Note");
    EXPECT_EQ(focus[3]->type, "other.kind");
    EXPECT_EQ(focus[3]->title, "other.kind");
    EXPECT_EQ(logged, std::vector<std::string>{"tab.dormant"});

    std::vector<OpenTab> open = workspace->openTabs("notes.note");
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[2].state, bytes("3"));
    // Note 1 is open but lies behind note 2 in the first pane, so two of the three notes count as
    // shown.
    std::vector<OpenTab> shown = workspace->shownTabs("notes.note");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].state, bytes("2"));
    EXPECT_EQ(shown[1].state, bytes("3"));
    // With the stage hidden no tab is shown, though the panes are as they were.
    stageShown = false;
    EXPECT_TRUE(workspace->shownTabs("notes.note").empty());

    // Revealing by type lands on note 2, which its pane already showed, and not on note 1, which
    // comes first in the list.
    EXPECT_TRUE(workspace->revealTab("notes.note"));
    EXPECT_EQ(workspace->focusedTab()->id, open[1].info.id);
    EXPECT_FALSE(workspace->revealTab("missing.kind"));
    EXPECT_FALSE(workspace->revealTab(UUID::random()));
    // Revealing by id brings note 1 forward although note 2 covered it, and the observer hears of
    // it.
    EXPECT_TRUE(workspace->revealTab(open[0].info.id));
    EXPECT_EQ(focus.back()->id, open[0].info.id);
}

TEST_F(WorkspaceTest, ClosingSelectsANeighbourAndDropsEmptySplitPanes) {
    auto workspace = make();
    std::vector<std::optional<TabInfo>> focus;
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { focus.push_back(tab); });
    workspace->openTab("a.a", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.b", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.c", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.d", std::nullopt, TabPlacement::splitRight);
    // The id is copied out because the list it comes from ends with this statement; it is used
    // again after the tab is gone.
    UUID b = workspace->openTabs("a.b")[0].info.id;

    // The focused tab is a.d, alone in the split pane. Closing it removes that pane, and the focus
    // goes back to a.c, the tab last opened in the first pane.
    workspace->closeTab(workspace->focusedTab()->id);
    EXPECT_EQ(workspace->focusedStage().panes.size(), 1u);
    EXPECT_EQ(workspace->focusedTab()->type, "a.c");

    workspace->revealTab(b);
    // The pane holds a.a, a.b and a.c. With a.b closed, the tab after it is selected, not the one
    // before.
    workspace->closeTab(b);
    EXPECT_EQ(workspace->focusedTab()->type, "a.c");
    // These two calls close a.c and then a.a, since the focused tab is looked up anew for the
    // second.
    workspace->closeTab(workspace->focusedTab()->id);
    workspace->closeTab(workspace->focusedTab()->id);
    EXPECT_EQ(workspace->focusedTab(), std::nullopt);
    // Losing the last tab is reported too, as an empty value.
    EXPECT_EQ(focus.back(), std::nullopt);
    // Unlike an emptied split pane, the last pane of the stage stays.
    EXPECT_EQ(workspace->focusedStage().panes.size(), 1u);
    // This tab was closed above; closing an unknown id must pass without an exception.
    workspace->closeTab(b);
}

TEST_F(WorkspaceTest, OpenersAreAskedByPriorityAndTheFirstTakerOpensTheTab) {
    auto workspace = make();
    std::vector<std::string> asked;
    auto opener = [&](std::string id, std::int64_t priority, bool takes) {
        // `id` and `takes` are captured by value because the registered function outlives this
        // helper's call. `asked` belongs to the test and may be a reference.
        return registry->add(Contribution::Opener{id, id, priority,
                                                 [&asked, id, takes](const URL&) -> std::optional<OpenedTab> {
                                                     asked.push_back(id);
                                                     if (!takes) return std::nullopt;
                                                     return OpenedTab{"preview.preview", bytes("{}")};
                                                 }},
                            "preview");
    };
    // The opener with the lower priority is registered first, so the order checked below, 5 before
    // 1, can't come from the order of registration.
    Off low = opener("preview.low", 1, true);
    Off high = opener("preview.high", 5, false);
    // The first opener asked declines by returning nothing, and the next one takes the URL.
    EXPECT_TRUE(workspace->open(URL("https://example.com"), TabPlacement::splitRight));
    EXPECT_EQ(asked, (std::vector<std::string>{"preview.high", "preview.low"}));
    EXPECT_EQ(workspace->focusedTab()->type, "preview.preview");
    // Nothing was open before, so splitting leaves the empty first pane beside the new one.
    EXPECT_EQ(workspace->focusedStage().panes.size(), 2u);
    // The opener that is left declines, so no tab is opened and the call says so.
    low();
    EXPECT_FALSE(workspace->open(URL("https://example.com"), TabPlacement::focusedPane));
}

TEST_F(WorkspaceTest, TabsGetContextsWhileTheirTypeIsRegistered) {
    auto workspace = make();
    // The tab is opened before its type is known: it has an id and a state, but no context yet.
    workspace->openTab("notes.note", bytes("old"), TabPlacement::focusedPane);
    UUID id = workspace->focusedTab()->id;
    EXPECT_EQ(workspace->tab(id)->context, nullptr);

    // Registering the type is enough to give the waiting tab its context, with the state it was
    // opened with.
    Off type = registerNoteType();
    ASSERT_EQ(contexts.size(), 1u);
    std::shared_ptr<TabContext> context = contexts[0];
    EXPECT_EQ(context->tab().id, id);
    EXPECT_EQ(context->scope(), scope);
    EXPECT_EQ(context->state(), bytes("old"));

    std::vector<std::string> titles;
    // Reading the title without a check is fine here because a tab stays focused while this
    // observer is used.
    Off observing = workspace->observeFocusedTab([&](const std::optional<TabInfo>& tab) { titles.push_back(tab->title); });
    context->save(bytes("new"));
    context->setTitle("Shopping");
    EXPECT_EQ(workspace->state(id), bytes("new"));
    // One entry, not two: saving a state isn't a change of the focused tab's info, a new title is.
    EXPECT_EQ(titles, std::vector<std::string>{"Shopping"});

    int restored = -1;
    // The first function gives the value to keep, the second takes a kept value back. The start
    // value -1 differs from the 7 expected at the end.
    context->restorable<int>("line", [] { return std::optional<int>(7); }, [&](int value) { restored = value; });
    workspace->tabPlaced(id);
    // Removing the type drops the context, but the 7 its view gave stays with the tab as the text
    // "7" under "line".
    type();
    EXPECT_EQ(workspace->tab(id)->context, nullptr);
    EXPECT_EQ(workspace->tab(id)->viewState, (TabContext::ViewState{{"line", bytes("7")}}));

    Off again = registerNoteType();
    ASSERT_EQ(contexts.size(), 2u);
    // This view has no value of its own to give, so the 7 it receives once placed can only be the
    // one kept from the earlier context.
    contexts[1]->restorable<int>("line", [] { return std::optional<int>(); }, [&](int value) { restored = value; });
    workspace->tabPlaced(id);
    EXPECT_EQ(restored, 7);
}

TEST_F(WorkspaceTest, ReplaceTabKeepsItsPlaceAndIdentity) {
    auto workspace = make();
    Off type = registerNoteType("Note");
    workspace->openTab("a.first", std::nullopt, TabPlacement::focusedPane);
    workspace->openTab("a.second", std::nullopt, TabPlacement::focusedPane);
    UUID id = workspace->openTabs("a.first")[0].info.id;
    // The replaced tab isn't the focused one. It keeps its id and index 0, and takes its title
    // from the registered type.
    workspace->replaceTab(id, "notes.note", bytes("s"));
    const Workspace::Pane& pane = workspace->focusedStage().panes[0];
    EXPECT_EQ(pane.tabs[0].info, (TabInfo{id, "notes.note", "Note"}));
    EXPECT_EQ(pane.tabs[0].state, bytes("s"));
    // The new type is registered, so the tab gets a context as part of being replaced.
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(workspace->state(UUID::random()), std::nullopt);
}

TEST_F(WorkspaceTest, ASessionsStageServesItsToolsAndNoOtherStage) {
    auto workspace = make();
    EXPECT_EQ(workspace->stageOf(SessionID("s1")), std::nullopt);
    workspace->openTab("a.main", std::nullopt, TabPlacement::focusedPane);
    // The session's stage is added beside the focused one; the focus stays on a.main, as checked
    // below.
    workspace->addStage(SessionID("s1"), false);

    MCPCall call(SessionID("s1"), {}, workspace->stageOf(SessionID("s1")));
    EXPECT_TRUE(call.stageTabs().empty());
    // The tab goes to the caller's stage although another stage has the focus, and the call can
    // then find it by its title.
    UUID opened = call.openTab("a.preview", std::string("Docs"), bytes("{}"), MCPPlacement::besideCaller);
    ASSERT_EQ(call.stageTabs().size(), 1u);
    EXPECT_EQ(call.tab("Docs")->info.id, opened);
    EXPECT_EQ(workspace->focusedTab()->type, "a.main");
    // A tab of another stage can't be closed through this call. The refusal is an exception, and
    // a.main is still open at the end.
    EXPECT_THROW(call.closeTab(workspace->focusedTab()->id), MCPToolError);
    call.closeTab(opened);
    EXPECT_TRUE(call.stageTabs().empty());
    EXPECT_EQ(workspace->openTabs("a.main").size(), 1u);
}

TEST_F(WorkspaceTest, TheLayoutStatesAndViewStatesComeBackAfterARestart) {
    UUID first, second;
    {
        // The inner scope ends this workspace and its tab type before the second workspace reads
        // the file.
        auto workspace = make(true);
        Off type = registerNoteType();
        workspace->openTab("notes.note", bytes(R"({"text":"a"})"), TabPlacement::focusedPane);
        // These bytes aren't JSON, so the file has to carry them in another form than the note's
        // state.
        workspace->openTab("other.kind", Data{0, 1, 2}, TabPlacement::splitDown);
        first = workspace->openTabs("notes.note")[0].info.id;
        second = workspace->focusedTab()->id;
        contexts[0]->restorable<int>("line", [] { return std::optional<int>(12); }, [](int) {});
        contexts[0]->setTitle("Kept");
        workspace->addStage(SessionID("s1"), false);
        // Runs what is waiting on the loop while the workspace still exists.
        loop.runUntilIdle();
    }
    // A state that is JSON is written as part of the file's own JSON, not as an escaped text.
    EXPECT_NE(base::readTextFile(temporary.path() / "workspace.json").find(R"("state":{"json":{"text":"a"}})"),
              std::string::npos);

    // No tab type is registered at this point, so titles, states and layout below come from the
    // file alone.
    auto workspace = make(true);
    ASSERT_EQ(workspace->stages().size(), 2u);
    EXPECT_EQ(workspace->stages()[1].session, SessionID("s1"));
    EXPECT_EQ(workspace->focusedTab()->id, second);
    EXPECT_EQ(workspace->state(second), (Data{0, 1, 2}));
    EXPECT_EQ(workspace->tab(first)->info.title, "Kept");
    EXPECT_EQ(workspace->focusedStage().panes[1].split, PaneSplit::down);

    Off type = registerNoteType();
    // One context is from before the restart and one is new.
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[1]->restoredViewState<int>("line"), 12);
    EXPECT_EQ(contexts[1]->state(), bytes(R"({"text":"a"})"));
}

TEST_F(WorkspaceTest, ADamagedFileIsKeptAsideAndTheWorkspaceStartsEmpty) {
    // The stream is a temporary, so it is flushed and closed by the end of the statement, before
    // the workspace reads the file.
    std::ofstream(temporary.path() / "workspace.json") << "{\"stages\": [";
    auto workspace = make(true);
    EXPECT_EQ(workspace->stages().size(), 1u);
    EXPECT_EQ(workspace->focusedTab(), std::nullopt);
    EXPECT_EQ(logged, std::vector<std::string>{"workspace.corrupt"});
    // The name ends in a time that can be compared exactly because nothing has moved the manual
    // clock.
    EXPECT_TRUE(std::filesystem::exists(temporary.path() / "workspace.json.corrupt-2026-01-01T000000Z"));
}

TEST_F(WorkspaceTest, UnreadableEntriesOfTheFileAreSkippedAndTheRestIsMadeWhole) {
    // The first stage lacks an id and holds four tabs: a good one, one repeating its id, one with
    // a malformed id and one with none. The second has an id but no panes, and the third entry is
    // a number.
    std::ofstream(temporary.path() / "workspace.json") << R"({"focusedStage":"nope","stages":[
        {"panes":[{"tabs":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","type":"a.b","state":{"base64":"AAE="}},
                           {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","type":"a.dup"},
                           {"id":"bad","type":"a.c"},{"type":"a.d"}]}]},
        {"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF"}, 5]})";
    auto workspace = make(true);
    // The number is skipped, while the stage without an id is kept. The stage without panes is
    // given one.
    ASSERT_EQ(workspace->stages().size(), 2u);
    EXPECT_EQ(workspace->stages()[1].panes.size(), 1u);
    ASSERT_EQ(workspace->focusedStage().panes[0].tabs.size(), 1u);
    // The focused stage named in the file doesn't exist, so the focus falls to the first stage and
    // its one remaining tab.
    EXPECT_EQ(workspace->focusedTab()->type, "a.b");
    EXPECT_EQ(workspace->focusedTab()->title, "a.b");
    EXPECT_EQ(workspace->state(workspace->focusedTab()->id), (Data{0, 1}));
}

}  // namespace
}  // namespace vexo::host
