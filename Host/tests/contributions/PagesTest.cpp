// Pages: showing, routes and history, titles, and pages that go away.

#include "Host/Pages.h"

#include <gtest/gtest.h>

namespace vexo::host {
namespace {

// Drives Pages over a bare contribution registry, without a host, and records what it reports in
// three lists: page changes for observers, routes handed to a page, and logged event names. Tests
// show, push, go back and go forward, then compare the lists and the current page. Withdrawing a
// page through its Off checks how history treats entries whose page is no longer registered.
class PagesTest : public ::testing::Test {
protected:
    PagesTest() {
        pages = Pages::make(registry, [this](const std::string& event, const std::string&) { logged.push_back(event); });
        observation = pages->observe([this](const std::string& id) { observed.push_back(id); });
    }

    // The page's route callback appends its id and the route, with "-" standing for no route, so
    // one list shows both which page was told and what.
    Off registerPage(const std::string& id) {
        Contribution::Page page{id, "Title", "book", 0, PluginView()};
        page.route = [this, id](const std::optional<std::string>& route) { routes.push_back(id + " " + route.value_or("-")); };
        return registry->add(page, "projects");
    }

    std::shared_ptr<ContributionRegistry> registry = std::make_shared<ContributionRegistry>();
    std::shared_ptr<Pages> pages;
    std::vector<std::string> observed;
    std::vector<std::string> routes;
    std::vector<std::string> logged;
    Off observation;
};

TEST_F(PagesTest, RoutesAndHistoryTellThePageAndObserversHearPageChanges) {
    Off index = registerPage("projects.projects");
    Off project = registerPage("projects.project");
    EXPECT_EQ(pages->current(), "vexo.stage");
    EXPECT_FALSE(pages->canGoBack());

    pages->show("projects.projects");
    pages->show("projects.project", std::string("project//work/a"));
    pages->push(std::string("project//work/b"));
    // Pushing the route already showing adds nothing: the page hears it once, and one step back
    // leads to route a.
    pages->push(std::string("project//work/b"));
    EXPECT_EQ(pages->route(), "project//work/b");
    EXPECT_EQ(routes, (std::vector<std::string>{"projects.projects -", "projects.project project//work/a",
                                                "projects.project project//work/b"}));
    // The pushes stay within one page, so only the two show calls count as page changes.
    EXPECT_EQ(observed, (std::vector<std::string>{"projects.projects", "projects.project"}));

    pages->back();
    EXPECT_EQ(pages->route(), "project//work/a");
    pages->back();
    // The steps back run from route b to route a, then to projects.projects, then to the stage.
    pages->back();
    EXPECT_EQ(pages->current(), "vexo.stage");
    EXPECT_FALSE(pages->canGoBack());
    // Going back at the oldest entry does nothing and keeps the forward entries, so forward still
    // reaches projects.projects.
    pages->back();
    EXPECT_TRUE(pages->canGoForward());
    pages->forward();
    EXPECT_EQ(pages->current(), "projects.projects");
    EXPECT_EQ(observed.back(), "projects.projects");

    // Showing a page from the middle of the history discards the entries ahead of it.
    pages->show("projects.project");
    EXPECT_FALSE(pages->canGoForward());
}

TEST_F(PagesTest, AnUnknownPageIsRefusedAndAPageThatGoesReturnsToTheStage) {
    pages->show("nowhere.page");
    EXPECT_EQ(pages->current(), "vexo.stage");
    EXPECT_EQ(logged, std::vector<std::string>{"page.unknown"});

    Off first = registerPage("a.first");
    Off second = registerPage("b.second");
    pages->show("a.first");
    pages->show("b.second");
    first();
    // a.first is no longer registered, so going back skips its entry and lands on the stage.
    pages->back();
    EXPECT_EQ(pages->current(), "vexo.stage");
    second();
    EXPECT_FALSE(pages->canGoForward());

    // The forward entry was only passed over while its page was missing; registering the same id
    // again makes it reachable.
    Off again = registerPage("b.second");
    pages->forward();
    EXPECT_EQ(pages->current(), "b.second");
    again();
    EXPECT_EQ(pages->current(), "vexo.stage");
    EXPECT_EQ(observed.back(), "vexo.stage");
}

TEST_F(PagesTest, TitlesAreSetAndDropped) {
    pages->setTitle(std::string("Nightly"), "automations.automations");
    EXPECT_EQ(pages->title("automations.automations"), "Nightly");
    pages->setTitle(std::nullopt, "automations.automations");
    EXPECT_EQ(pages->title("automations.automations"), std::nullopt);
}

}  // namespace
}  // namespace vexo::host
