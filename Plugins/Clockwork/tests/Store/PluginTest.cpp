// The plug-in's activation on the fake host: its registrations, commands, document type, search,
// timeline, and the focus and page observers; and its disposal.

#include "tests/StoreFixture.h"

#include "Clockwork.h"
#include "Store/TabState.h"

#include "Kit/Contributions.h"
#include "Kit/PluginView.h"
#include "Kit/Search.h"
#include "Kit/SidebarSection.h"
#include "Kit/TabContext.h"
#include "Kit/Timeline.h"

#include "Testing/FakeWorkspace.h"

#include "UI/Driver.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;

// Activates the plug-in on a fake host and then acts as that host: it looks up what was
// registered, calls it and checks the store, pages, dialogs or workspace. activate() loads the
// given automations and makes `store` usable, so most tests begin with it; state the plug-in
// should find at activation is set up before. Searches and timelines are coroutines, which
// resultOf() runs to their end on the test's loop. registered() also finds contributions that were
// withdrawn, while registeredAs() finds active ones only.
template <class T>
T resultOf(rt::MainLoop& loop, rt::Task<T> task) {
    std::optional<T> result;
    // The task and the target are parameters, not captures, because parameters live in the
    // coroutine's own frame while captures would belong to the lambda object.
    auto keep = [](rt::Task<T> awaited, std::optional<T>* into) -> rt::Task<void> { *into = co_await std::move(awaited); };
    rt::spawn(loop, keep(std::move(task), &result));
    // The coroutine writes into a local variable, so it has to finish here, before the function
    // returns.
    loop.runUntilIdle();
    EXPECT_TRUE(result);
    // A task that is still waiting fails the test above, and an empty value lets the caller carry
    // on without a crash.
    return result.value_or(T{});
}

class Plugin : public testing::StoreFixture {
protected:
    // Built with the fixture's makers, so runs started through the plug-in land in `runners`,
    // where a test can add steps and end them.
    std::shared_ptr<Clockwork> plugin = std::make_shared<Clockwork>(makers());
    // Both are built before activation, so a test can use their ids in routes and tab states that
    // the plug-in is to find when it starts.
    Automation named = testing::automationOf({testing::step(NodeKind::manual)}, now(), "Deploy");
    Automation unnamed = testing::automationOf({testing::step(NodeKind::manual)}, now(), "");

    // The fake host keeps unregistered contributions for the tests to read; the commands hold the
    // store strongly, as the real host's registrations may until it drops them.
    ~Plugin() override {
        // The scope goes first, while the registrations still exist; clearing them then lets go of
        // the store the commands hold.
        scope->dispose();
        host->registrations.clear();
    }

    void activate(std::vector<Automation> automations = {}) {
        // The file has to be there before activation, which loads it. With no automations given,
        // no file is written and the plug-in starts as on a first use.
        if (!automations.empty()) writeAutomations(automations);
        plugin->activate(scope);
        // The plug-in has a store only from activation until its scope is disposed of, so the
        // pointer is fetched here and not earlier.
        store = plugin->store();
        settle();
    }
    // The registration of kind P under the id (a page and a search provider share one id).
    template <class P>
    const P& registered(const std::string& id) {
        // Matches on kind as well as id, and doesn't ask whether the registration is still active.
        for (const auto& registration : host->registrations)
            if (const P* found = registration.contribution.as<P>(); found && found->id == id) return *found;
        ADD_FAILURE() << id;
        // A static object, so the reference stays valid after a failed lookup and the test can go
        // on to its end.
        static const P none{};
        return none;
    }
    std::vector<SearchResult> search(const std::string& query) {
        // Goes through the registered provider and not the store, so the registration itself is
        // tested along with the search.
        return resultOf(loop.loop, registered<Contribution::SearchProvider>("automations.automations").search(query));
    }
    std::vector<TimelineEntry> timeline(Date since) {
        return resultOf(loop.loop, registered<Contribution::TimelineProvider>("automations.runs").entries(since));
    }
};

TEST_F(Plugin, RegistersItsCommandsDocumentTypeAndProvidersUnderItsId) {
    activate();
    EXPECT_EQ(registered<Contribution::Command>("automations.new").title, "New Automation\u2026");
    EXPECT_EQ(registered<Contribution::Command>("automations.import").title, "Import Automation\u2026");
    EXPECT_FALSE(registered<Contribution::Command>("automations.new").key);
    EXPECT_EQ(registered<Contribution::DocumentType>("automations.automation").extensions,
              (std::vector<std::string>{"vexoautomation"}));
    EXPECT_EQ(registered<Contribution::SearchProvider>("automations.automations").title, "Automations");
    EXPECT_EQ(registered<Contribution::SearchProvider>("automations.automations").order, 20);
    EXPECT_TRUE(host->registration("automations.runs"));

    scope->dispose();
    // Disposing of the scope takes the store away and withdraws the registrations;
    // host->registration() no longer finds them, though the host's list keeps the entries.
    EXPECT_FALSE(plugin->store());
    EXPECT_FALSE(host->registration("automations.new"));
    EXPECT_FALSE(host->registration("automations.runs"));
}

TEST_F(Plugin, NewOpensTheFormOnTheAutomationsPage) {
    activate();
    registered<Contribution::Command>("automations.new").run();
    EXPECT_EQ(pages->current(), AutomationStore::pageID);
    // The form for a new automation belongs to the page itself, so no single automation's route is
    // set.
    EXPECT_FALSE(pages->route());
    EXPECT_EQ(store->editing().peek(), AutomationStore::Editing::fresh());
}

TEST_F(Plugin, ImportAsksForDocumentsAndAddsThem) {
    activate();
    // The command only opens the panel. The import happens when the panel is answered below.
    registered<Contribution::Command>("automations.import").run();
    std::optional<ui::Dialogs::Pending> panel = ui::Dialogs::shared().front();
    ASSERT_TRUE(panel);
    const auto& open = std::get<ui::OpenPanel>(panel->request);
    EXPECT_EQ(open.prompt, "Import");
    EXPECT_TRUE(open.allowsMultipleSelection);
    EXPECT_EQ(open.allowedTypes, (std::vector<std::string>{"vexoautomation"}));
    std::filesystem::path file = scratch.path() / "deploy.vexoautomation";
    base::writeFileAtomically(file, AutomationFile::of(named).data());
    // Answering imports at once: the list is checked on the next line without a turn of the loop.
    ASSERT_TRUE(ui::Dialogs::shared().choose(panel->id, {file}));
    ASSERT_EQ(store->list().peek().size(), 1u);
    EXPECT_EQ(store->list().peek()[0].name, "Deploy");
    // With every file imported, no alert follows the panel.
    EXPECT_FALSE(ui::Dialogs::shared().front());
}

TEST_F(Plugin, OpenedDocumentsAreImportedAndFailuresShown) {
    activate();
    std::filesystem::path good = scratch.path() / "good.vexoautomation";
    base::writeFileAtomically(good, AutomationFile::of(named).data());
    std::filesystem::path bad = scratch.path() / "bad.vexoautomation";
    // Valid JSON that lacks all a document needs.
    writeText(bad, "{}");
    // One call with both files, as when several are opened together: the good one must be added
    // although the other fails.
    registered<Contribution::DocumentType>("automations.automation").open({URL::fileURL(good.string()), URL::fileURL(bad.string())});
    EXPECT_EQ(store->list().peek().size(), 1u);
    std::optional<ui::Dialogs::Pending> alert = ui::Dialogs::shared().front();
    ASSERT_TRUE(alert);
    EXPECT_EQ(std::get<ui::Alert>(alert->request).message, "Couldn't import that automation");
    EXPECT_TRUE(std::get<ui::Alert>(alert->request).informative.starts_with("bad.vexoautomation: "));
}

TEST_F(Plugin, SearchGivesTheAutomationsWhoseNameTheQueryFinds) {
    // Switched off so that its result carries the "Off" subtitle; a result for an automation that
    // is on has none.
    unnamed.enabled = false;
    activate({named, unnamed});
    // Titles in the order the provider gives them, so the comparisons below check order too.
    auto titles = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const SearchResult& result : search(query)) found.push_back(result.title);
        return found;
    };
    EXPECT_EQ(titles("nothing like it"), std::vector<std::string>{});
    // A query of blanks finds nothing, not everything.
    EXPECT_EQ(titles("  "), std::vector<std::string>{});
    EXPECT_EQ(titles("DEP"), std::vector<std::string>{"Deploy"});
    // The nameless automation is searched by the title it is shown under: "Untitled" has a "t" and
    // "Deploy" has none.
    EXPECT_EQ(titles("t"), (std::vector<std::string>{"Untitled"}));
    EXPECT_EQ(titles("e"), (std::vector<std::string>{"Deploy", "Untitled"}));
    std::vector<SearchResult> results = search("deploy");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, named.id.toString());
    EXPECT_FALSE(results[0].subtitle);
    results = search("untitled");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].subtitle, "Off");
    EXPECT_EQ(results[0].symbol, "clock.arrow.circlepath");
    // Opening a result leads to that automation's own route on the page.
    results[0].open();
    EXPECT_EQ(pages->route(), "automation/" + unnamed.id.toString());
}

TEST_F(Plugin, TheTimelineListsRunsThatEndedSinceTheDate) {
    setNow("2026-01-12T10:00:00Z");
    activate({named, unnamed});
    store->run(named.id);  // began 10:00, ends 10:02:05
    // A failed step inside a run that ends well: the entry must follow the outcome of the run, not
    // that of a step.
    runners.back()->addStep(runners.back()->step("Shell", RunRecord::State::failed, "exit 1"));
    RunRecord::Step folder = runners.back()->step("Agent", RunRecord::State::done);
    // The first step has no folder, so the entry has to take its folder from this one.
    folder.folder = "/work/app";
    runners.back()->addStep(folder);
    runners.back()->end();
    store->run(unnamed.id);
    // Two failed steps, so that the detail has to settle on one of them, the later.
    runners.back()->addStep(runners.back()->step("Agent", RunRecord::State::failed, "first"));
    runners.back()->addStep(runners.back()->step("Check", RunRecord::State::failed, "last"));
    runners.back()->end(true);

    // The date lies between the start at 10:00 and the end at 10:02:05. Both runs are listed, so
    // it is the end that is compared with the date.
    std::vector<TimelineEntry> entries = timeline(at("2026-01-12T10:01:00Z"));  // both began before it
    ASSERT_EQ(entries.size(), 2u);
    // From 10:00:00 to 10:02:05 is 125 seconds, written as 2m 5s; the entry's date is the end as
    // well.
    EXPECT_EQ(entries[0].detail, "Finished in 2m 5s");
    EXPECT_EQ(entries[0].date, at("2026-01-12T10:02:05Z"));
    EXPECT_EQ(entries[0].state, TimelineEntry::State::done);
    EXPECT_EQ(entries[0].folder, "/work/app");
    EXPECT_EQ(entries[0].kind, TimelineEntry::Kind::automation);
    ASSERT_TRUE(entries[0].episode);
    EXPECT_EQ(entries[0].episode->key, named.id.toString());
    EXPECT_EQ(entries[1].title, "Untitled");
    EXPECT_EQ(entries[1].state, TimelineEntry::State::failed);
    EXPECT_EQ(entries[1].detail, "Failed");  // the last failed step has no note
    // By 10:03 both runs had ended, so neither is listed.
    EXPECT_TRUE(timeline(at("2026-01-12T10:03:00Z")).empty());
}

TEST_F(Plugin, FailedEntriesTellTheNoteOfTheLastFailedStep) {
    setNow("2026-01-12T10:00:00Z");
    activate({named});
    store->run(named.id);
    runners.back()->addStep(runners.back()->step("Agent", RunRecord::State::failed, "first"));
    // Here the end brings a note for the last failed step, and the detail shows it after the
    // colon.
    runners.back()->end(true, "last");
    std::vector<TimelineEntry> entries = timeline(at("2026-01-12T00:00:00Z"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].detail, "Failed: last");
    entries[0].open();
    EXPECT_EQ(pages->current(), AutomationStore::pageID);
}

TEST_F(Plugin, ActivationFollowsWhatTheHostShowsAndThenItsChanges) {
    // Page and focused tab are set before there is a store. No change is announced after
    // activation, so the plug-in has to read what is already shown.
    pages->show(std::string(AutomationStore::pageID), "automation/" + named.id.toString());
    TabInfo tab{UUID::random(), std::string(AutomationStore::tabType), "Deploy"};
    // The tab's information doesn't name an automation; its id is in the saved state, so the
    // workspace must hold the tab with that state.
    host->fakeWorkspace->tabs = {OpenTab{tab, TabState{named.id}.data()}};
    host->fakeWorkspace->setFocusedTab(tab);
    activate({named, unnamed});
    EXPECT_EQ(store->selected().peek(), named.id);
    EXPECT_EQ(store->focusedAutomation().peek(), named.id);

    // From here on the observers are tested: losing the focused tab clears the focused automation.
    host->fakeWorkspace->setFocusedTab(std::nullopt);
    EXPECT_FALSE(store->focusedAutomation().peek());
    // Leaves the page first, so that coming back is a change of page as well as of route.
    pages->show("vexo.stage");
    pages->show(std::string(AutomationStore::pageID), "automation/" + unnamed.id.toString());
    EXPECT_EQ(store->selected().peek(), unnamed.id);
}

}  // namespace
}  // namespace vexo::clockwork

namespace vexo::clockwork {
namespace {

// The first active registration of kind P with the id, or null.
template <class P>
const P* registeredAs(vexo::testing::FakeHost& host, const std::string& id) {
    // Unlike registered(), this skips withdrawn registrations and reports a miss as null without
    // failing the test, so callers assert the pointer before they use it.
    for (const auto& registration : host.registrations)
        if (const P* found = registration.contribution.as<P>(); found && registration.active && found->id == id) return found;
    return nullptr;
}

TEST_F(Plugin, RegistersThePageTheSectionAndTheTabType) {
    activate({named});
    const auto* page = registeredAs<Contribution::Page>(*host, "automations.automations");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "Automations");
    EXPECT_EQ(page->symbol, "clock.arrow.circlepath");
    EXPECT_EQ(page->order, 10);
    EXPECT_EQ(page->placement, PagePlacement::rail);
    // Calls the page's route handler directly, as the host would on navigation, and expects the
    // automation to be selected.
    page->route("automation/" + store->list().peek()[0].id.toString());
    EXPECT_EQ(store->selected().peek(), store->list().peek()[0].id);

    const auto* section = registeredAs<Contribution::SidebarPanel>(*host, "automations.details");
    ASSERT_TRUE(section && section->section);
    EXPECT_EQ(section->title, "Automation");
    EXPECT_EQ(section->order, 50);
    // With no automation's tab in focus the section has nothing to show and gives no state.
    EXPECT_FALSE(section->section->state());
    auto& workspace = *host->fakeWorkspace;
    TabInfo tab{UUID::random(), std::string(AutomationStore::tabType), "Deploy"};
    // The tab goes into the workspace before the store hears of its focus, because the
    // automation's id is read from the state kept there.
    workspace.tabs = {OpenTab{tab, TabState{store->list().peek()[0].id}.data()}};
    store->focused(tab);
    std::optional<SidebarSectionState> state = section->section->state();
    ASSERT_TRUE(state && state->action);
    EXPECT_EQ(state->action->title, "Run");
    EXPECT_EQ(state->action->symbol, "play");
    // Performs the section's action as a click would; one runner must come of it.
    state->action->perform();
    ASSERT_EQ(runners.size(), 1u);
    // The state is a snapshot, so it is asked for again. While the run goes on, the section stays
    // but offers no Run.
    state = section->section->state();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->action);
    runners[0]->end();

    const auto* type = registeredAs<Contribution::TabType>(*host, "automations.automation");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->title, "Automation");
    EXPECT_EQ(type->symbol, "point.3.connected.trianglepath.dotted");
    // The tab type is left out of the choices for a new tab, since such a tab needs an automation
    // to show.
    EXPECT_FALSE(type->showsInNewTab);
    EXPECT_FALSE(type->showsThreads);
}

TEST_F(Plugin, TheTabKeepsItsModeInTheViewStateAndItsTitleInStep) {
    activate({named});
    const UUID id = store->list().peek()[0].id;
    const auto* type = registeredAs<Contribution::TabType>(*host, "automations.automation");
    ASSERT_TRUE(type);
    std::vector<std::string> titles;
    int changes = 0;
    const std::string viewport = R"({"x":12,"y":-30,"zoom":0.5})";
    // View state is kept as JSON bytes, so the quotes around "runs" are part of the saved value.
    TabContext::ViewState saved{{"mode", Data{'"', 'r', 'u', 'n', 's', '"'}}, {"viewport", Data(viewport.begin(), viewport.end())}};
    // The callbacks stand in for the host: one drops the tab's state, one collects the titles and
    // one counts the reported changes of view state.
    auto context = TabContext::make(TabInfo{UUID::random(), std::string(AutomationStore::tabType), "Deploy"}, scope,
                                    TabState{id}.data(), saved, [](const std::optional<Data>&) {},
                                    [&titles](const std::string& title) { titles.push_back(title); }, [&changes] { ++changes; });
    PluginView view = type->view(context);
    // Called once the view exists, in the order a host would: make the view, then say it was
    // placed.
    context->viewWasPlaced();
    auto hosting = std::dynamic_pointer_cast<ui::HostingView>(view.makeNSView(PluginView::Sizing::fill));
    ASSERT_TRUE(hosting);
    ui::Rendered tree(hosting);
    EXPECT_TRUE(tree.find(ui::byText("Runs")).isSelected() || tree.find(ui::byLabel("Runs")).isSelected());
    // The title is reported once at the start, even though it equals the one the tab already had.
    EXPECT_EQ(titles, std::vector<std::string>{"Deploy"});
    // Nothing was touched yet, so capturing must give back what was restored, the viewport down to
    // the same text.
    std::optional<TabContext::ViewState> captured = context->captureViewState();
    ASSERT_TRUE(captured);
    EXPECT_EQ(std::string(captured->at("mode").begin(), captured->at("mode").end()), "\"runs\"");
    EXPECT_EQ(std::string(captured->at("viewport").begin(), captured->at("viewport").end()), "{\"x\":12,\"y\":-30,\"zoom\":0.5}");
    // Restoring the viewport moved it; choosing a mode is one more change.
    const int restored = changes;
    // The count is compared with the one taken just before, so only the tap is measured: a change
    // of mode is reported once.
    tree.find(ui::byText("Editor")).tap();
    EXPECT_TRUE(tree.find(ui::byLabel("Editor")).isSelected());
    EXPECT_EQ(changes, restored + 1);
    captured = context->captureViewState();
    EXPECT_EQ(std::string(captured->at("mode").begin(), captured->at("mode").end()), "\"editor\"");
    // Clearing the name leaves the field empty, so the person can type a new one, while the tab's
    // title changes to "Untitled".
    tree.find(ui::byLabel("Name")).setText("");
    EXPECT_EQ(tree.find(ui::byLabel("Name")).fieldText(), "");
    EXPECT_EQ(titles.back(), "Untitled");
}

}  // namespace
}  // namespace vexo::clockwork
