// The plug-in's registrations, and what an agent launch is given.

#include "LaneFixture.h"

#include "Causeway.h"
#include "LaneAdditions.h"
#include "LaneStatusPane.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"
#include "Kit/Launch.h"

#include "UI/Driver.h"

#include <algorithm>

namespace vexo::causeway::testing {
namespace {

// Checks what the plug-in registers with the host and what it adds to an agent's launch. The
// launch tests go through the registrations: activate starts the plug-in, which begins a look for
// `lane` by itself, and launch asks the registered contributor about a folder. Additions come only
// when that look has found `lane` and the folder is in a repository. The pane test renders the
// registered view and taps its button while the loop carries out the checks.
const std::string instructions =
    "This computer uses lane (https://lane.example) for changes in git repositories. Make each change in its own "
    "lane: `lane new <name>` creates a branch and a copy-on-write worktree and prints its path; work there, not in "
    "the parent checkout. If this folder is already a lane's worktree (under `.lane/trees/`), work in it. lane works "
    "in a repository that hasn't run `lane init`; run that only if the user asks, since it writes `.lane/` and "
    "AGENTS.md into the repository for them to commit.\n\n";

TEST(LaneAdditions, GiveTheInstructionsAndTheProgramsFolder) {
    // The braces fill a Found in order: binary, version, protocol text. The version appears
    // nowhere in the additions.
    LaunchAdditions additions = LaneAdditions::make({"/opt/tools/bin/lane", "lane 1.0", "Use lanes."}, "https://lane.example");
    EXPECT_EQ(additions.instructions, instructions + "Use lanes.");
    // The path gets the folder of the program, "/opt/tools/bin" for "/opt/tools/bin/lane", so that
    // an agent can call it by name.
    EXPECT_EQ(additions.path, std::vector<std::string>{"/opt/tools/bin"});
    EXPECT_TRUE(additions.environment.empty());
    EXPECT_TRUE(additions.arguments.empty());
    EXPECT_FALSE(additions.folder);
}

class LaunchTest : public LaneFixture {
protected:
    void activate() {
        // Set before the plug-in starts, so the address is there whenever it is read; the expected
        // instructions contain it.
        host->settings[{"lanes", "homePage"}] = std::string("https://lane.example");
        plugin->activate(scope);
    }
    std::optional<LaunchAdditions> launch(const std::string& folder) {
        const auto* registration = host->registration("lanes.protocol");
        // Nothing comes back both when the contributor isn't registered and when it has nothing to
        // add; the registration test tells the two apart.
        if (!registration) return std::nullopt;
        const auto* contributor = registration->contribution.as<Contribution::LaunchContributor>();
        return contributor->contribute({.folder = folder});
    }
    std::filesystem::path repository() const {
        std::filesystem::path repo = scratch.path() / "repo";
        // An empty ".git" folder is enough, because the repository rule only asks whether the
        // entry exists.
        std::filesystem::create_directories(repo / ".git");
        return repo;
    }

    std::shared_ptr<Causeway> plugin = std::make_shared<Causeway>();
};

TEST_F(LaunchTest, RegistersTheContributorThePaneAndTheCommand) {
    write(bin() / "lane", laneScript());
    activate();
    ASSERT_TRUE(host->registration("lanes.protocol"));
    EXPECT_EQ(host->registration("lanes.protocol")->contribution.as<Contribution::LaunchContributor>()->order, 0);
    const auto* pane = host->registration("lanes.status")->contribution.as<Contribution::SettingsPane>();
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->title);
    const auto* command = host->registration("lanes.check")->contribution.as<Contribution::Command>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->title, "Check for lane");
}

TEST_F(LaunchTest, LaunchesInARepositoryGetTheInstructionsOnceLaneIsFound) {
    write(bin() / "lane", laneScript());
    activate();
    const std::string repo = repository().string();
    // The loop hasn't been turned since activate, so the look can't have ended yet.
    EXPECT_FALSE(launch(repo)) << "the first look is still running";
    // The model is out of the test's reach, so the wait asks for a launch again and again until
    // one gets additions.
    ASSERT_TRUE(fixture.loop.runUntil([&] { return launch(repo).has_value(); }, vexo::testing::kGiveUp));

    // "src" was never made; the ".git" in the folder above it decides.
    std::optional<LaunchAdditions> additions = launch(repo + "/src");
    ASSERT_TRUE(additions);
    EXPECT_EQ(additions->instructions, instructions + std::string(protocolBody));
    EXPECT_EQ(additions->path, std::vector<std::string>{bin().string()});
    // `lane` is known by now, so only the folder can be the reason for getting nothing.
    EXPECT_FALSE(launch((scratch.path() / "elsewhere").string())) << "outside any repository";
}

TEST_F(LaunchTest, ThePaneOffersInstallAfterAFailure) {
    activate();
    ui::EnvironmentValues values;
    // The pane's body reads its colours from this environment value.
    values.set(vexoAppearance, Appearance::system());
    const auto* pane = host->registration("lanes.status")->contribution.as<Contribution::SettingsPane>();
    // Rendered once: the later finds on the same tree see each new state, as the view follows the
    // model.
    ui::Rendered tree = ui::render(pane->view, values);
    EXPECT_TRUE(tree.find(ui::byText("Checking\u2026")).exists());
    EXPECT_FALSE(tree.find(ui::byText("Install")).exists());
    ASSERT_TRUE(fixture.loop.runUntil([&] { return tree.find(ui::byText("Install")).exists(); }, vexo::testing::kGiveUp));
    // No installer address is set: the first look reports lane missing, not a failed installation.
    EXPECT_TRUE(tree.find(ui::byText("Not installed: lane isn't installed.")).exists());
    // This look was started by the plug-in and not by a person, so without an address it must not
    // try to install.
    EXPECT_TRUE(std::ranges::none_of(host->logLines, [](const auto& line) { return line.event == "install.start"; }));
    EXPECT_TRUE(tree.find(ui::byText("lane")).exists());

    // Asked to install, it says why it can't.
    tree.find(ui::byText("Install")).tap();
    // The text differs from the earlier failure, so the wait can't end on the old state.
    ASSERT_TRUE(fixture.loop.runUntil(
        [&] { return tree.find(ui::byText("Not installed: The installer address (installerURL) isn't a valid web address.")).exists(); },
        vexo::testing::kGiveUp));

    // The button looks before it installs, so a `lane` that has turned up since is found although
    // there is still no installer address.
    write(bin() / "lane", laneScript("lane 5.0"));
    tree.find(ui::byText("Install")).tap();
    // The fixture bin lies beside the scratch home and not in it, so the path is shown in full.
    ASSERT_TRUE(fixture.loop.runUntil([&] { return tree.find(ui::byText("lane 5.0 \u00B7 " + (bin() / "lane").string())).exists(); },
                                      vexo::testing::kGiveUp));
    EXPECT_FALSE(tree.find(ui::byText("Install")).exists());
}

}  // namespace
}  // namespace vexo::causeway::testing
