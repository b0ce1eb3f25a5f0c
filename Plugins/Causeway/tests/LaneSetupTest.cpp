// Finding `lane`, its protocol text, the states a check goes through, and the repository test.

#include "LaneFixture.h"

#include "LaneStatusPane.h"

namespace vexo::causeway::testing {
namespace {

using LaneSetupTest = LaneFixture;

// Checks the protocol and repository rules with tables, and the look for `lane` with small shell
// scripts in place of the program. The tests of the look put their scripts on the login shell's
// PATH, in the install folder or in both, call check, and let settle drive the loop until the
// state is final. They then read the state, the found value and the log, which can differ: a
// program may be installed and still give agents nothing.
TEST(LaneProtocol, CutsTheSectionBetweenTheMarkers) {
    struct Case { std::string text; std::optional<std::string> section; };
    const Case cases[] = {
        {"a\n<!-- lane:protocol -->\n  Use lanes.\n\n<!-- /lane:protocol -->\nb", "Use lanes."},
        {"<!-- lane:protocol --><!-- /lane:protocol -->", std::nullopt},
        {"<!-- lane:protocol --> \n\t <!-- /lane:protocol -->", std::nullopt},
        {"<!-- lane:protocol --> no end", std::nullopt},
        {"<!-- /lane:protocol --> x <!-- lane:protocol -->", std::nullopt},
        {"<!-- /lane:protocol --> <!-- lane:protocol -->one<!-- /lane:protocol -->two<!-- /lane:protocol -->", "one"},
        {"no markers", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LaneSetup::protocolSection(c.text), c.section);
    }
}

TEST_F(LaneSetupTest, FindsLaneOnTheLoginShellsPathFirst) {
    // The two programs give different versions, so the result shows which one was taken.
    write(bin() / "lane", laneScript("lane 2.0 (path)"));
    write(installDir() / "lane", laneScript("lane 1.0 (home)"));
    auto setup = makeSetup();
    setup->check(false);
    EXPECT_EQ(settle(*setup), (LaneSetup::State{LaneSetup::Installed{(bin() / "lane").string(), "lane 2.0 (path)"}}));
    ASSERT_TRUE(setup->found().peek());
    EXPECT_EQ(setup->found().peek()->protocolText, protocolBody);
    // Getting the protocol text means running "init", which writes AGENTS.md into the current
    // folder; nothing of that may stay behind.
    EXPECT_TRUE(temporaryEntries().empty()) << "the scratch repository is removed";
}

TEST_F(LaneSetupTest, TriesTheInstallFolderWhenTheShellAnswersNoProgram) {
    write(installDir() / "lane", laneScript("lane 1.0 (home)"));
    // With a function of that name the shell's answer is no path to a program, so the look falls
    // back to the install folder. The fixture bin is empty here.
    profile("lane() { echo 'a function'; }");
    auto setup = makeSetup();
    setup->check(false);
    EXPECT_EQ(settle(*setup), (LaneSetup::State{LaneSetup::Installed{(installDir() / "lane").string(), "lane 1.0 (home)"}}));
}

TEST_F(LaneSetupTest, AProgramThatIsNotLaneFindsNothing) {
    // The version has to begin with "lane". A wrong program on the PATH ends the look, and the
    // good one in the install folder is not tried.
    write(bin() / "lane", laneScript("ln (GNU coreutils) 9.1"));
    write(installDir() / "lane", laneScript("lane 1.0 (home)"));
    auto setup = makeSetup();
    setup->check(false);
    EXPECT_EQ(settle(*setup), (LaneSetup::State{LaneSetup::Failed{"lane isn't installed."}}));
    EXPECT_FALSE(setup->found().peek());
    EXPECT_EQ(LaneStatusPane::stateText(*setup), "Not installed: lane isn't installed.");
}

TEST_F(LaneSetupTest, LaneWithoutAProtocolIsInstalledButGivesAgentsNothing) {
    write(bin() / "lane", laneScript("lane 0.9.1", /*protocol=*/false));
    auto setup = makeSetup();
    setup->check(false);
    EXPECT_EQ(settle(*setup), (LaneSetup::State{LaneSetup::Installed{(bin() / "lane").string(), "lane 0.9.1"}}));
    EXPECT_FALSE(setup->found().peek());
    // The message is the program's path and its version with a space between. The missing protocol
    // is logged but isn't a failure.
    EXPECT_EQ(log(), (std::vector<std::pair<std::string, std::string>>{{"protocol.missing", (bin() / "lane").string() + " lane 0.9.1"}}));
}

TEST_F(LaneSetupTest, ALaterFailedCheckKeepsWhatWasFound) {
    write(bin() / "lane", laneScript());
    auto setup = makeSetup();
    setup->check(false);
    settle(*setup);
    ASSERT_TRUE(setup->found().peek());
    // The install folder was never filled, so after this neither place has a `lane`.
    std::filesystem::remove(bin() / "lane");
    setup->check(true);  // installs: no installer address is set, so it fails
    EXPECT_EQ(settle(*setup),
              (LaneSetup::State{LaneSetup::Failed{"The installer address (installerURL) isn't a valid web address."}}));
    EXPECT_TRUE(setup->found().peek()) << "launches keep the earlier program";
    // The first check left no line: finding a program with its protocol is silent when no
    // installer ran.
    EXPECT_EQ(log(), (std::vector<std::pair<std::string, std::string>>{
                         {"install.start", ""}, {"install.fail", "The installer address (installerURL) isn't a valid web address."}}));

    // Without installing, a look that finds nothing clears it.
    setup->check(false);
    settle(*setup);
    EXPECT_FALSE(setup->found().peek());
}

TEST_F(LaneSetupTest, TheStateTextsOfThePane) {
    auto setup = makeSetup();
    // The state begins as Checking, so the pane has a text even before the first check.
    EXPECT_EQ(LaneStatusPane::stateText(*setup), "Checking\u2026");
    write(installDir() / "lane", laneScript("lane 3.1"));
    setup->check(false);
    settle(*setup);
    // HOME is the scratch home here, so the path is shortened to a tilde.
    EXPECT_EQ(LaneStatusPane::stateText(*setup), "lane 3.1 \u00B7 ~/.local/bin/lane");
    EXPECT_EQ(LaneStatusPane::description("https://lane.example/docs"),
              "In a git repository, agents are told to make each change in its own lane: a copy-on-write worktree whose "
              "notes on the code outlive it (lane.example). lane is installed if it's missing. Takes effect as sessions "
              "start or resume; turn the plugin off to stop.");
    // Without a host the full stop follows directly, with no parentheses and no stray space.
    EXPECT_NE(LaneStatusPane::description("").find("outlive it. lane is installed"), std::string::npos);
}

TEST_F(LaneSetupTest, KnowsWhetherAFolderIsInARepository) {
    const std::filesystem::path repo = scratch.path() / "repo";
    std::filesystem::create_directories(repo / ".git");
    std::filesystem::create_directories(repo / "src/deep");
    // A linked worktree has a ".git" file in place of a folder.
    write(repo / ".lane/trees/fix/.git", "gitdir: " + (repo / ".git/worktrees/fix").string() + "\n", false);
    // The folders outside are searched up to the root, so their rows hold only while the scratch
    // folder itself lies in no repository.
    std::filesystem::create_directories(scratch.path() / "outside");
    // This file is the only ".git" above "~/code/app", so that row needs the tilde expanded, a
    // file accepted and the missing "app" passed over.
    write(home() / "code/.git", "gitdir: /elsewhere\n", false);
    struct Case { std::string folder; bool inside; };
    // The rows with a trailing slash, ".." or a folder not yet made must give the same answer as
    // the plain path, since the path is worked out as text before the climb.
    const Case cases[] = {
        {repo.string(), true},
        {(repo / "src/deep").string(), true},
        {(repo / "src/deep/").string(), true},
        {(repo / "not/made/yet").string(), true},
        {(repo / ".lane/trees/fix").string(), true},
        {(repo / "src/../src").string(), true},
        {"~/code/app", true},
        {(scratch.path() / "outside").string(), false},
        {(scratch.path() / "outside/../outside").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(LaneSetup::inRepository(c.folder), c.inside);
    }
}

}  // namespace
}  // namespace vexo::causeway::testing
