// The plug-in scope: qualification, registrars, clean-ups, child scopes and disposal.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Drives plug-in scopes made by a fake host and reads the outcome from the host's records. A scope
// puts its plug-in's id before each contribution id, passes the contribution to the host and
// counts what is still live. Disposal ends the children and then the scope's own clean-ups, newest
// first in both groups, and later work on the scope is undone at once. Each test gets a fresh host
// and an empty `order`, to which the closures from `note` append their names as they run.
class PluginScopeTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::vector<std::string> order;

    std::function<void()> note(std::string name) {
        return [this, name] { order.push_back(name); };
    }
};

TEST_F(PluginScopeTest, QualifiesEveryIdWithThePluginID) {
    auto timer = host->makeScope("timer");
    EXPECT_EQ(timer->qualify("panel"), "timer.panel");
    // An empty id is not refused; it leaves the prefix with its dot.
    EXPECT_EQ(timer->qualify(""), "timer.");
    EXPECT_EQ(timer->qualify("a.b"), "timer.a.b");

    auto chat = host->makeScope("chat");
    // The prefix is added even when the id equals the plug-in's own, hence "chat.chat" below.
    chat->tabType("chat", "Chat", "bubble.left", true, true, nullptr);
    chat->wrap(ViewPoint::paneHeader, "header", 0, nullptr);
    ASSERT_TRUE(host->registration("chat.chat"));
    const auto* wrap = host->registration("chat.header")->contribution.as<Contribution::ViewWrap>();
    ASSERT_TRUE(wrap);
    EXPECT_EQ(wrap->point, ViewPoint::paneHeader);
}

TEST_F(PluginScopeTest, RegistrarsFillTheFixedPayloadFields) {
    auto scope = host->makeScope("p");
    // Extensions are put in lower case but keep their order and duplicates: MD, Txt, md become md,
    // txt, md.
    scope->documentType("docs", {"MD", "Txt", "md"}, nullptr);
    scope->toolbarItem("item", "Item", 3, PluginView());
    scope->toolbarItem("lead", "Lead", ToolbarPlacement::leading, 4, PluginView());
    // The short form of a page: placed in the rail, with neither a sidebar nor a route, as checked
    // below.
    scope->page("page", "Page", "book", 5, PluginView());
    scope->page("routed", "Routed", "map", 6, PagePlacement::hidden, [](const std::optional<std::string>&) {},
                PluginView(), PluginView());
    scope->sidebarPanel("panel", SidebarSide::left, "Panel", "square", 7, PluginView());

    EXPECT_EQ(host->registration("p.docs")->contribution.as<Contribution::DocumentType>()->extensions,
              (std::vector<std::string>{"md", "txt", "md"}));
    EXPECT_EQ(host->registration("p.item")->contribution.as<Contribution::ToolbarItem>()->placement,
              ToolbarPlacement::trailing);
    EXPECT_EQ(host->registration("p.lead")->contribution.as<Contribution::ToolbarItem>()->placement,
              ToolbarPlacement::leading);
    const auto* page = host->registration("p.page")->contribution.as<Contribution::Page>();
    EXPECT_EQ(page->placement, PagePlacement::rail);
    EXPECT_FALSE(page->sidebar);
    EXPECT_FALSE(page->route);
    const auto* routed = host->registration("p.routed")->contribution.as<Contribution::Page>();
    EXPECT_EQ(routed->placement, PagePlacement::hidden);
    EXPECT_TRUE(routed->sidebar);
    EXPECT_TRUE(routed->route);
    EXPECT_FALSE(host->registration("p.panel")->contribution.as<Contribution::SidebarPanel>()->section);

    scope->mcpTool("show_url", "Shows a page.", JSONValue::object({{"type", "object"}}), nullptr);
    const auto* tool = host->registration("p.show_url")->contribution.as<Contribution::MCPTool>();
    // The tool's own name stays bare, while the registration is found under the qualified
    // "p.show_url".
    EXPECT_EQ(tool->name, "show_url");
    EXPECT_EQ(tool->description, "Shows a page.");
}

TEST_F(PluginScopeTest, DisposesChildrenLastFirstThenCleanupsLastFirst) {
    auto scope = host->makeScope("p");
    // Clean-ups and children are added in turn as A, x, B, y, C. A plain reversal would give C, Y,
    // B, X, A, so the expected order shows that children go before any clean-up of their parent.
    scope->onDispose(note("A"));
    auto x = scope->child("x");
    x->onDispose(note("X"));
    scope->onDispose(note("B"));
    auto y = scope->child("y");
    y->onDispose(note("Y"));
    scope->onDispose(note("C"));

    scope->dispose();
    EXPECT_EQ(order, (std::vector<std::string>{"Y", "X", "C", "B", "A"}));
    EXPECT_TRUE(x->isDisposed());
    EXPECT_TRUE(y->isDisposed());

    // Disposing again does nothing, so the five entries stay five.
    scope->dispose();
    EXPECT_EQ(order.size(), 5u);
}

TEST_F(PluginScopeTest, WorkOnADisposedScopeIsUndoneAtOnce) {
    auto scope = host->makeScope("p");
    scope->dispose();

    // The clean-up runs within this call, so whatever it is meant to release does not outlive the
    // disposed scope.
    scope->onDispose(note("late"));
    EXPECT_EQ(order, std::vector<std::string>{"late"});

    scope->command("c", "C", std::nullopt, std::nullopt, nullptr, [] {});
    scope->launchContributor("l", 0, nullptr);
    scope->searchProvider("s", "S", 0, nullptr);
    scope->timelineProvider("t", nullptr);
    scope->agentProvider("codex", "Codex", nullptr, nullptr, nullptr, std::nullopt, nullptr);
    // This list keeps entries even after they are unregistered, so its being empty means that none
    // of the five calls above reached the host.
    EXPECT_TRUE(host->registrations.empty());
    EXPECT_EQ(scope->liveCount(), 0);

    // A clean-up added by a clean-up during disposal runs at once.
    auto other = host->makeScope("q");
    // Captures the scope by reference: a copy of the pointer would make the scope hold itself
    // through its own clean-up.
    other->onDispose([&] { other->onDispose(note("inner")); });
    other->dispose();
    // The first entry is left from the earlier part of this test, as `order` is not cleared in
    // between.
    EXPECT_EQ(order, (std::vector<std::string>{"late", "inner"}));
}

TEST_F(PluginScopeTest, ChildScopes) {
    auto root = host->makeScope("automations", Data{1, 2});
    auto run = root->child("run");
    // The path grows with each child, while the plug-in id, and so the prefix of contribution ids,
    // stays the root's.
    EXPECT_EQ(run->path(), "automations/run");
    EXPECT_EQ(run->pluginID(), "automations");
    // Storage is shared between parent and child. Handed-off data is seen by the root only, and
    // settings are one object per scope, the same on repeated calls.
    EXPECT_EQ(run->storage(), root->storage());
    EXPECT_EQ(run->handedOff(), std::nullopt);
    EXPECT_EQ(root->handedOff(), (Data{1, 2}));
    EXPECT_NE(run->settings(), root->settings());
    EXPECT_EQ(root->settings(), root->settings());

    // Two registrations and one child holding one clean-up count 2 + (1 + 1).
    root->urlRoute("a", nullptr);
    root->urlRoute("b", nullptr);
    run->onDispose([] {});
    EXPECT_EQ(root->liveCount(), 4);

    // Disposing a child removes it from its parent; the parent does not dispose it again.
    int runs = 0;
    run->onDispose([&] { ++runs; });
    run->dispose();
    // Only the two routes remain: the child and its two clean-ups leave the count together.
    EXPECT_EQ(root->liveCount(), 2);
    root->dispose();
    EXPECT_EQ(runs, 1);

    // A child of a disposed scope is born disposed and drops its registrations.
    auto late = root->child("late");
    EXPECT_TRUE(late->isDisposed());
    late->urlRoute("c", nullptr);
    // Still the two routes "a" and "b", which stay listed after disposal; "c" never arrived.
    EXPECT_EQ(host->registrations.size(), 2u);
    EXPECT_EQ(root->liveCount(), 0);
}

TEST_F(PluginScopeTest, ScopeObservationsEndWithTheScope) {
    auto pages = std::make_shared<testing::FakePages>();
    // Put in place before the scope subscribes, so that its page observer attaches to this object.
    host->pagesService = pages;
    auto scope = host->makeScope("p");
    std::vector<std::string> shown;
    std::vector<std::optional<TabInfo>> focused;
    std::vector<std::int64_t> sessions;
    // The observers write into locals by reference, so the scope has to be disposed before those
    // go out of scope.
    scope->onPageChange([&](const std::string& id) { shown.push_back(id); });
    scope->onFocusedTabChange([&](const std::optional<TabInfo>& tab) { focused.push_back(tab); });
    scope->onMachineLoad([&](const MachineLoadSample& sample) { sessions.push_back(sample.sessions); });

    pages->show("projects.projects");
    TabInfo tab{UUID::random(), "chat.chat", "Chat"};
    host->fakeWorkspace->setFocusedTab(tab);
    host->sendMachineLoad(MachineLoadSample{{}, 3, 1});

    scope->dispose();
    // The three events are repeated with different values, so an observer that was still attached
    // would add an entry and break the comparisons below.
    pages->show(std::string(PagesID::stage));
    host->fakeWorkspace->setFocusedTab(std::nullopt);
    host->sendMachineLoad(MachineLoadSample{{}, 4, 1});

    EXPECT_EQ(shown, std::vector<std::string>{"projects.projects"});
    EXPECT_EQ(focused, std::vector<std::optional<TabInfo>>{tab});
    EXPECT_EQ(sessions, std::vector<std::int64_t>{3});
    // The counts show that the observers were removed from their sources, not merely silenced.
    EXPECT_EQ(pages->observerCount(), 0u);
    EXPECT_EQ(host->fakeWorkspace->focusObserverCount(), 0u);
    EXPECT_EQ(host->machineLoadObserverCount(), 0u);
}

}  // namespace
}  // namespace vexo
