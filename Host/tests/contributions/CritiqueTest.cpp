// The review plug-in in the host: loading it registers its two tools, its two project sections and
// its launch instructions, an agent launch carries the instructions, and unloading takes it all away.

#include "HostFixture.h"

#include "Host/AgentLaunch.h"

#include "Kit/ProjectSections.h"

namespace vexo::host {
namespace {

using testing::HostFixture;

// Follows one plug-in library through a host: load, plan an agent launch, unload. Loading fills
// both the host's contribution registry and the shared ProjectSections. The launch plan is built
// from that same registry, so loading has to come before planLaunch.
class CritiqueTest : public HostFixture {};

// Keeps only ids with the plug-in's prefix, so other sections in the shared list cannot upset the
// comparison.
std::vector<std::string> reviewSections() {
    std::vector<std::string> ids;
    for (const ProjectSection& section : ProjectSections::shared()->all())
        if (section.id.starts_with("review.")) ids.push_back(section.id + ":" + section.title);
    return ids;
}

TEST_F(CritiqueTest, LoadsWithItsToolsSectionsAndInstructionsAndUnloadsCleanly) {
    addPlugins({"libCritique.so"});
    Host& host = startHost();
    host.loadPlugins();
    ContributionRegistry& registry = host.contributions();
    EXPECT_TRUE(registry.find(ContributionKind::mcpTools, "review.ask"));
    EXPECT_TRUE(registry.find(ContributionKind::mcpTools, "review.present_proof"));
    EXPECT_TRUE(registry.find(ContributionKind::launchContributors, "review.proofs"));
    EXPECT_EQ(reviewSections(), (std::vector<std::string>{"review.waiting:Waiting for you", "review.done:Recently done"}));

    LaunchContext context;
    context.claudeProgram = "/opt/claude";
    context.enginePort = 4321;
    context.agentFiles = temporary.path() / "Agents";
    context.engineHome = temporary.path();
    LaunchPlan plan = planLaunch(AgentStart{.agent = "claude", .folder = "/work/app"}, registry, context);
    auto prompt = std::find(plan.argv.begin(), plan.argv.end(), "--append-system-prompt");
    // Has to end the test on failure, because the checks below read the element after the flag.
    ASSERT_NE(prompt, plan.argv.end());
    // Counts bytes, so an edit that changes the length of the instructions needs a new number
    // here.
    EXPECT_EQ(prompt[1].size(), 1496u);
    EXPECT_TRUE(prompt[1].starts_with("When you finish"));
    EXPECT_TRUE(prompt[1].ends_with("for a visual pick."));

    // Unloading goes by the plug-in's id, not by the library's file name.
    EXPECT_TRUE(host.plugins().unload("review"));
    EXPECT_TRUE(registry.ofPlugin("review").empty());
    EXPECT_TRUE(reviewSections().empty());
}

}  // namespace
}  // namespace vexo::host
