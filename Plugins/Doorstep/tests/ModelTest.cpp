// The welcome model: its first state, each action's effect on storage, host patterns and the log,
// the pattern labels and the replies.

#include "WelcomeFixture.h"

#include <filesystem>

namespace vexo::doorstep::testing {
namespace {

using base::Json;

// Drives the welcome model through its actions and checks what each leaves behind: the step, the
// answers, the stored progress, the patterns handed to the host and the log. Tests create folders
// in a temporary home before or after making the model, depending on whether its first proposal or
// a later count is being checked. Most expectations follow a walk through the steps in order,
// since choosing a role or finishing a step is what moves the model to the next one.
TEST_F(WelcomeFixture, AFirstCreationProposesTheFirstCandidateFolderThatExists) {
    std::filesystem::create_directories(home.path() / "Projects");
    std::filesystem::create_directories(home.path() / "repos");
    auto model = makeModel();
    EXPECT_EQ(model->step.peek(), Step::work);
    EXPECT_EQ(model->patterns(), std::vector<std::string>{"~/Projects/*"});
    Json progress = *stored("progress");
    EXPECT_EQ(progress.stringAt("step"), "work");
    EXPECT_EQ(*progress.find("patterns"), Json::array({"~/Projects/*"}));
    EXPECT_EQ(progress.find("role"), nullptr);
    EXPECT_EQ(stored("done"), Json(false));
    EXPECT_FALSE(projects->patternList);
}

// The folder ~/code exists for the first two cases, so the first shows the host's list winning
// over a candidate and the second shows an empty list not counting as a choice. Removing the
// folder leaves nothing to propose.
TEST_F(WelcomeFixture, TheHostsPatternsComeFirstAndAnEmptyListFallsBackToACandidate) {
    std::filesystem::create_directories(home.path() / "code");
    // Each model starts afresh: no progress was saved before it.
    auto fresh = [this] {
        // Making a model saves progress, so without this the next one could take its patterns from
        // there instead of from the host.
        host->storage.erase({"welcome", "progress"});
        return makeModel()->patterns();
    };
    projects->patternList = std::vector<std::string>{"/srv/a/*", "~/b"};
    EXPECT_EQ(fresh(), (std::vector<std::string>{"/srv/a/*", "~/b"}));
    projects->patternList = std::vector<std::string>{};
    EXPECT_EQ(fresh(), std::vector<std::string>{"~/code/*"});
    std::filesystem::remove(home.path() / "code");
    EXPECT_TRUE(fresh().empty());
}

TEST_F(WelcomeFixture, ARoleMovesOnAndSomethingElseAsksFirst) {
    auto model = makeModel();
    model->choose(Role::other);
    EXPECT_EQ(model->step.peek(), Step::work);
    EXPECT_TRUE(model->asksAbout());
    EXPECT_TRUE(model->reply().starts_with("That's fine. "));
    // Whitespace alone is not a description: the step stays, and the complete log compared at the
    // end has no entry for this call.
    model->describe("  \n ");
    EXPECT_EQ(model->step.peek(), Step::work);
    // Gives the draft some content, so the later check that it is empty shows that describe()
    // cleared it.
    model->setAboutDraft("x");
    model->describe("  I bake bread\n");
    EXPECT_EQ(model->about.peek(), "I bake bread");
    EXPECT_EQ(model->step.peek(), Step::projects);
    EXPECT_EQ(model->aboutDraft(), "");
    EXPECT_TRUE(model->reply().starts_with("Thanks, that helps. "));
    // Answers are stored as a flat array with the step's name followed by its text.
    EXPECT_EQ(*stored("progress")->find("answers"), Json::array({"work", "Something else"}));
    EXPECT_EQ(stored("progress")->stringAt("about"), "I bake bread");
    // The log notes only that a description was given, not what it said.
    EXPECT_EQ(log(), (std::vector<std::pair<std::string, std::string>>{{"welcome.role", "Something else"},
                                                                      {"welcome.about", "given"}}));
}

// Skipping moves on but leaves `about` empty, so a skipped description can be told from a given
// one.
TEST_F(WelcomeFixture, SkippingTheDescriptionRecordsNothingMore) {
    auto model = makeModel();
    model->skipAbout();  // not asking: nothing happens
    EXPECT_EQ(model->step.peek(), Step::work);
    model->choose(Role::other);
    model->skipAbout();
    EXPECT_EQ(model->step.peek(), Step::projects);
    EXPECT_FALSE(model->about.peek());
    EXPECT_EQ(log().back(), (std::pair<std::string, std::string>{"welcome.about", "skipped"}));
}

// One list takes three forms: separate entries for the host, joined with ", " for the answer
// shown, and joined with a single space for the log.
TEST_F(WelcomeFixture, PatternsGoToTheHostJoinedForTheAnswerAndTheLog) {
    auto model = makeModel();
    model->choose(Role::design);
    EXPECT_EQ(model->step.peek(), Step::projects);
    model->setPatterns({"~/a/*", "~/b/*"});
    model->usePatterns();
    EXPECT_EQ(projects->patternList, (std::vector<std::string>{"~/a/*", "~/b/*"}));
    EXPECT_EQ(model->answers.peek().at(Step::projects), "~/a/*, ~/b/*");
    EXPECT_EQ(log().back(), (std::pair<std::string, std::string>{"welcome.patterns", "~/a/* ~/b/*"}));
    EXPECT_EQ(stored("progress")->stringAt("step"), "claude");
}

// The host receives a list that is empty, not an unset one. done() treats the two differently, so
// the distinction has to survive.
TEST_F(WelcomeFixture, SkippingPatternsHandsTheHostAnEmptyList) {
    auto model = makeModel();
    model->choose(Role::writing);
    model->skipPatterns();
    EXPECT_EQ(projects->patternList, std::vector<std::string>{});
    EXPECT_EQ(model->answers.peek().at(Step::projects), "I don't have any yet");
    EXPECT_EQ(log().back(), (std::pair<std::string, std::string>{"welcome.patterns", ""}));
}

TEST_F(WelcomeFixture, ContinuingPastTheCheckRecordsAnAnswerOnlyWhenNothingWasFound) {
    auto model = makeModel();
    model->choose(Role::research);
    model->usePatterns();
    // The loop hasn't run since the model was made, so no result has arrived and moving on is
    // recorded as "Continue anyway".
    model->claudeDone();  // still checking
    EXPECT_EQ(model->answers.peek().at(Step::claude), "Continue anyway");
    EXPECT_EQ(model->step.peek(), Step::grants);
    model->grantsDone("Not now");
    EXPECT_EQ(model->answers.peek().at(Step::grants), "Not now");
    EXPECT_EQ(stored("progress")->stringAt("step"), "start");
}

TEST_F(WelcomeFixture, DoneHandsOverPatternsOnlyToAHostWithoutAnyAndStopsStoring) {
    std::filesystem::create_directories(home.path() / "src");
    auto model = makeModel();
    model->done();
    EXPECT_EQ(projects->patternList, std::vector<std::string>{"~/src/*"});
    EXPECT_EQ(stored("done"), Json(true));
    EXPECT_FALSE(stored("progress"));
    EXPECT_EQ(log().back(), (std::pair<std::string, std::string>{"welcome.done", "work"}));
    EXPECT_EQ(finishes, 1);
    // A late draft change cannot bring a finished welcome back.
    model->setPatternDraft("~/late/*");
    EXPECT_FALSE(stored("progress"));

    // An empty list counts as the host having one: ~/src still exists and could be proposed, but
    // done() leaves the list empty.
    projects->patternList = std::vector<std::string>{};
    auto again = makeModel();
    again->done();
    EXPECT_EQ(projects->patternList, std::vector<std::string>{});
}

TEST_F(WelcomeFixture, EveryDraftAssignmentSavesEvenWhenUnchanged) {
    auto model = makeModel();
    // Counted after the model is made, so its own first stores are left out and the three
    // assignments must add exactly three.
    std::size_t before = host->stores.size();
    model->setPatternDraft("");
    model->setAboutDraft("");
    model->setPatterns(model->patterns());
    EXPECT_EQ(host->stores.size(), before + 3);
}

TEST_F(WelcomeFixture, PatternLabelsCountTheProjectsOnDiskAsTheSettingsDo) {
    auto model = makeModel();
    // The folders are made after the model, so the labels have to come from the disk at the time
    // of asking.
    std::filesystem::create_directories(home.path() / "one/only");
    std::filesystem::create_directories(home.path() / "three/a");
    std::filesystem::create_directories(home.path() / "three/b");
    std::filesystem::create_directories(home.path() / "three/c");
    struct Case {
        std::string pattern;
        std::string label;
    };
    for (const Case& c : {Case{"~/one", "1 project"}, Case{"~/missing", "Not found"}, Case{"~/one/*", "1 project"},
                          Case{"~/three/*", "3 projects"}, Case{"~/missing/*", "No projects"}}) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(model->pattern(c.pattern), c.label);
    }
}

// A reply exists even before a role is chosen, so reply() can be called at any step.
TEST_F(WelcomeFixture, RepliesFollowTheRole) {
    auto model = makeModel();
    EXPECT_TRUE(model->reply().starts_with("Nice. "));
    model->choose(Role::design);
    EXPECT_TRUE(model->reply().starts_with("Lovely. "));
}

}  // namespace
}  // namespace vexo::doorstep::testing
