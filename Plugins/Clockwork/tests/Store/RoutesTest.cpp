// Selection, the automations page's routes and the focused automation tab.

#include "tests/StoreFixture.h"

#include "Store/TabState.h"

#include "Testing/FakeWorkspace.h"

namespace vexo::clockwork {
namespace {

// Starts a store on one stored automation named Deploy and checks that selection, page route,
// title and editing state stay in step. Selection goes out through select or open, which push a
// route and title to the fake pages, and comes back in through route, so several tests feed the
// pushed route back by hand. The selected value may become empty, while shown keeps the last
// automation. The automation is written before the store starts, and the tests rely on it being
// loaded. The last test leaves the store aside and checks the saved form of a tab's state.
class Routes : public testing::StoreFixture {
protected:
    Automation automation = testing::automationOf({testing::step(NodeKind::manual)}, now(), "Deploy");
    std::string page{AutomationStore::pageID};

    void SetUp() override {
        writeAutomations({automation});
        start();
    }
};

TEST_F(Routes, SelectingOnTheAutomationsPagePushesItsRouteAndTitle) {
    pages->show(page);
    store->select(automation.id);
    EXPECT_EQ(store->selected().peek(), automation.id);
    EXPECT_EQ(store->shown().peek(), automation.id);
    EXPECT_EQ(pages->route(), "automation/" + automation.id.toString());
    EXPECT_EQ(pages->title(page), "Deploy");
    // Counting the calls shows that selecting what is already selected reaches the pages with no
    // call at all, not even a title.
    std::size_t calls = pages->calls.size();
    store->select(automation.id);
    EXPECT_EQ(pages->calls.size(), calls);

    // The route the page pushed comes back: nothing but the title is set again.
    store->route(pages->route());
    EXPECT_EQ(store->selected().peek(), automation.id);
    EXPECT_EQ(pages->calls.back(), "setTitle");
}

TEST_F(Routes, SelectingNothingElsewhereClearsTheTitleAndKeepsWhatWasShown) {
    store->select(automation.id);
    store->select(std::nullopt);
    EXPECT_FALSE(store->selected().peek());
    EXPECT_EQ(store->shown().peek(), automation.id);
    EXPECT_FALSE(pages->title(page));
    // With another page up, selecting neither switches to the automations page nor leaves a route
    // behind.
    EXPECT_EQ(pages->current(), PagesID::stage);
    EXPECT_FALSE(pages->route());
}

TEST_F(Routes, RoutesSelectExistingAutomationsAndOpenTheNewForm) {
    store->route("automation/" + automation.id.toLowercaseString());
    EXPECT_EQ(store->selected().peek(), automation.id);
    EXPECT_EQ(pages->title(page), "Deploy");
    // Each route fails for its own reason: a malformed id, a well-formed id that no automation
    // has, a capital in the prefix, a trailing slash, and no text. The first one clears the
    // selection made above; the others must not bring one back.
    for (const std::string& route : {std::string("automation/not-a-uuid"), "automation/" + UUID::random().toString(),
                                     "Automation/" + automation.id.toString(), "automation/" + automation.id.toString() + "/",
                                     std::string("")}) {
        SCOPED_TRACE(route);
        store->route(route);
        EXPECT_FALSE(store->selected().peek());
        EXPECT_EQ(store->shown().peek(), automation.id);
        EXPECT_FALSE(pages->title(page));
    }
    store->route("new");
    EXPECT_FALSE(store->selected().peek());
    EXPECT_EQ(store->editing().peek(), AutomationStore::Editing::fresh());
    EXPECT_EQ(store->editing().peek()->id(), "new");
    EXPECT_EQ(AutomationStore::Editing::of(automation.id).id(), automation.id.toString());
    EXPECT_EQ(AutomationStore::route(std::optional<UUID>()), std::nullopt);
}

TEST_F(Routes, OpeningShowsThePageWithTheRouteOrSelectsOnIt) {
    // The automations page is not up yet, so open shows it with the route, and the selection is
    // checked only once that route has come back.
    store->open(automation.id);
    EXPECT_EQ(pages->current(), page);
    EXPECT_EQ(pages->route(), "automation/" + automation.id.toString());
    store->route(pages->route());
    EXPECT_EQ(store->selected().peek(), automation.id);
    store->select(std::nullopt);
    // Now the page is already current, so open selects directly and needs no route to come back.
    store->open(automation.id);
    EXPECT_EQ(store->selected().peek(), automation.id);
    EXPECT_EQ(pages->current(), page);
}

TEST_F(Routes, TheFocusedAutomationFollowsAutomationTabsOnly) {
    auto& workspace = *host->fakeWorkspace;
    TabInfo tab{UUID::random(), std::string(AutomationStore::tabType), "Deploy"};
    TabInfo bare{UUID::random(), std::string(AutomationStore::tabType), "Lost"};
    // A TabInfo carries no automation id. It comes from the state the workspace holds for that
    // tab, so the bare tab, of the right type but without state, yields none.
    workspace.tabs = {OpenTab{tab, TabState{automation.id}.data()}, OpenTab{bare, std::nullopt}};
    store->focused(tab);
    EXPECT_EQ(store->focusedAutomation().peek(), automation.id);
    EXPECT_EQ(store->shown().peek(), automation.id);
    store->focused(TabInfo{UUID::random(), "vexo.terminal", "zsh"});
    EXPECT_FALSE(store->focusedAutomation().peek());
    EXPECT_EQ(store->shown().peek(), automation.id);
    store->focused(tab);
    // Focusing the good tab before each of these cases makes the empty result a real change, not a
    // leftover from the case before.
    store->focused(bare);
    EXPECT_FALSE(store->focusedAutomation().peek());
    store->focused(tab);
    store->focused(std::nullopt);
    EXPECT_FALSE(store->focusedAutomation().peek());
}

TEST(TabState, IsAnObjectWithTheUpperCaseIdAndReadsBackEqual) {
    UUID id = *UUID::fromString("3f2a9c00-0000-4000-8000-00000000000a");
    Data data = TabState{id}.data();
    EXPECT_EQ(std::string(data.begin(), data.end()), R"({"automation":"3F2A9C00-0000-4000-8000-00000000000A"})");
    EXPECT_EQ(TabState::read(data), TabState{id});
    auto read = [](std::string_view text) { return TabState::read(Data(text.begin(), text.end())); };
    // Reading is laxer than writing: lower case and unknown keys pass. A number as id, an array at
    // the top, a missing key or no data at all gives an empty result instead of throwing.
    EXPECT_EQ(read(R"({"automation":"3f2a9c00-0000-4000-8000-00000000000a","zoom":2})"), TabState{id});
    EXPECT_FALSE(read(R"({"automation":7})"));
    EXPECT_FALSE(read(R"(["3F2A9C00-0000-4000-8000-00000000000A"])"));
    EXPECT_FALSE(read("{}"));
    EXPECT_FALSE(TabState::read(std::nullopt));
}

}  // namespace
}  // namespace vexo::clockwork
