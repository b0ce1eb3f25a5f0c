// The last step: the starters offered for each role and the first thread that ends the welcome.

#include "WelcomeFixture.h"

#include "Testing/FakePages.h"

namespace vexo::doorstep::testing {
namespace {

using base::Json;

// Checks which starters a role is offered and what starting the first thread does to tabs, pages
// and storage. The starter lists are reduced to their titles, so content and order are compared
// together. The start tests swap in a fake page service, call start() and then read back the calls
// the fakes recorded; the last test exercises the joining of the prompt by itself.
std::vector<std::string> titles(const std::vector<Starter>& starters) {
    std::vector<std::string> list;
    for (const Starter& starter : starters) list.push_back(starter.title);
    return list;
}

// A model without a role already has a list. Choosing design puts "Prototype a page" first and
// drops "Fix a failing test".
TEST_F(WelcomeFixture, StartersFollowTheRole) {
    auto model = makeModel();
    EXPECT_EQ(titles(model->starters()), (std::vector<std::string>{"Explain a codebase", "Fix a failing test",
                                                                   "Make a small app", "Review my changes"}));
    model->choose(Role::design);
    EXPECT_EQ(titles(model->starters()), (std::vector<std::string>{"Prototype a page", "Make a small app",
                                                                   "Explain a codebase", "Review my changes"}));
}

class StartFixture : public WelcomeFixture {
protected:
    // `pages` is declared below but initialised before this body runs. Starting on another page
    // and clearing the calls means a later "show" can only come from the code under test.
    StartFixture() {
        host->pagesService = pages;
        pages->show("elsewhere");
        pages->calls.clear();
    }
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
};

TEST_F(StartFixture, AStarterOpensANewThreadTabWithItsPrompt) {
    auto model = makeModel();
    model->choose(Role::research);
    std::vector<Starter> starters = model->starters();
    model->start(starters.back());  // "Write a README"
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(stored("done"), Json(true));
    const auto& workspace = *host->fakeWorkspace;
    ASSERT_EQ(workspace.openTabCalls.size(), 1u);
    EXPECT_EQ(workspace.openTabCalls[0].type, "chat.new");
    // No description was given, so the prompt is the starter's text without the "About my work"
    // lead.
    EXPECT_EQ(readJSONBytes(*workspace.openTabCalls[0].state),
              Json::object({{"prompt", "Write a README for this project: what it is, how to run it, and how it's organised."}}));
    EXPECT_EQ(workspace.openTabCalls[0].placement, TabPlacement::focusedPane);
    EXPECT_EQ(pages->calls, std::vector<std::string>{"show"});
    EXPECT_EQ(pages->current(), "vexo.stage");
}

TEST_F(StartFixture, ADescriptionAloneStartsTheThread) {
    auto model = makeModel();
    model->choose(Role::other);
    model->describe("I bake");
    // Without a starter the description still makes a prompt, which keeps the blank line that
    // would separate it from a starter's text.
    model->start(std::nullopt);
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    EXPECT_EQ(readJSONBytes(*host->fakeWorkspace->openTabCalls[0].state),
              Json::object({{"prompt", "About my work: I bake\n\n"}}));
}

// With no description and no starter there is no prompt, hence no tab, yet the welcome must still
// finish and leave the user on the stage.
TEST_F(StartFixture, NeitherOpensNoTabButStillMakesAWorkspaceAndShowsTheStage) {
    auto model = makeModel();
    model->start(std::nullopt);
    EXPECT_TRUE(host->fakeWorkspace->openTabCalls.empty());
    EXPECT_EQ(std::ranges::count(host->fakeWorkspace->calls, "newWorkspace"), 1);
    EXPECT_EQ(pages->calls, std::vector<std::string>{"show"});
    EXPECT_EQ(pages->current(), "vexo.stage");
    EXPECT_EQ(finishes, 1);
}

TEST(WelcomePrompt, JoinsTheDescriptionAndTheStartersPrompt) {
    Starter starter{.prompt = "Do it."};
    EXPECT_EQ(WelcomeModel::prompt("I bake", starter), "About my work: I bake\n\nDo it.");
    EXPECT_EQ(WelcomeModel::prompt(std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vexo::doorstep::testing
