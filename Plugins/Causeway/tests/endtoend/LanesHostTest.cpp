// The lanes and pull-request plug-ins in the real host, in process: loading them registers the
// launch contributor, the status pane, the command and the project section; once `lane` is found
// on the login shell's path, a Claude launch in a repository carries the lane instructions and
// lane's folder first on its PATH, a launch elsewhere carries neither; unloading takes it all away.

#include "HostFixture.h"

#include "Host/AgentLaunch.h"

#include "Kit/ProjectSections.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScopedEnvironment.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace vexo::host {
namespace {

using testing::HostFixture;

// Runs two plug-in libraries inside a host with a temporary home, where a fake `lane` script sits
// in a folder that the login shell's profile puts on PATH. The fixture prepares those files before
// the host starts, plan builds a launch from the host's contributions without starting an agent,
// and instructions reads the added prompt back out of its arguments. The test waits until the
// script has been found, compares a launch inside a repository with one outside, then unloads both
// plug-ins.
class LanesHostTest : public HostFixture {
protected:
    LanesHostTest() {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(repository / ".git");
        // Bash reads .bash_profile when it runs as a login shell, so the fake tool's folder has to
        // be found by that route; the PATH that plan passes does not have it.
        std::ofstream(home / ".bash_profile") << "export PATH=\"" << bin.string() << ":$PATH\"\n";
        std::ofstream(bin / "lane") << "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'lane 0.9.1' ;;\n"
                                       "  init) printf '<!-- lane:protocol -->\\nOne lane per change.\\n<!-- /lane:protocol -->\\n'"
                                       " > AGENTS.md ;;\nesac\n";
        ::chmod((bin / "lane").c_str(), 0755);
    }

    LaunchPlan plan(const std::string& folder) {
        LaunchContext context;
        context.claudeProgram = "/opt/claude";
        context.enginePort = 4321;
        context.agentFiles = temporary.path() / "Agents";
        context.engineHome = temporary.path();
        context.environment = {{"PATH", "/usr/bin:/bin"}};
        return planLaunch(AgentStart{.agent = "claude", .folder = folder}, currentHost().contributions(), context);
    }
    static std::optional<std::string> instructions(const LaunchPlan& plan) {
        auto flag = std::find(plan.argv.begin(), plan.argv.end(), "--append-system-prompt");
        // A flag that is the last argument has no value after it, so it counts as missing rather
        // than being read past the end.
        if (flag == plan.argv.end() || flag + 1 == plan.argv.end()) return std::nullopt;
        return flag[1];
    }

    std::filesystem::path home = temporary.path() / "user";
    std::filesystem::path bin = temporary.path() / "bin";
    std::filesystem::path repository = temporary.path() / "code" / "site";
    // The comma expression creates the folder before HOME points at it. Members are built in
    // declaration order and ahead of the constructor body, so home must stay declared above this
    // line, and the body can write the profile straight into the folder.
    vexo::testing::ScopedEnvironment homeVariable{"HOME", (std::filesystem::create_directories(home), home.string())};
    vexo::testing::ScopedEnvironment shellVariable{"SHELL", "/bin/bash"};
};

TEST_F(LanesHostTest, LaunchesInARepositoryAreToldToWorkInLanes) {
    addPlugins({"libCauseway.so", "libMergeway.so"});
    Host& host = startHost();
    host.loadPlugins();
    ContributionRegistry& registry = host.contributions();
    EXPECT_TRUE(registry.find(ContributionKind::launchContributors, "lanes.protocol"));
    EXPECT_TRUE(registry.find(ContributionKind::settingsPanes, "lanes.status"));
    EXPECT_TRUE(registry.find(ContributionKind::commands, "lanes.check"));
    const auto sections = ProjectSections::shared()->all();
    EXPECT_TRUE(std::any_of(sections.begin(), sections.end(), [](const ProjectSection& s) {
        return s.id == "pull-requests.open" && s.title == "Pull requests" && s.order == 4;
    }));

    // The search for lane may end after loadPlugins returns, so the plan is rebuilt on each check
    // until it carries instructions. The src folder lies below the one that holds .git, so the
    // repository has to be recognised from inside it.
    ASSERT_TRUE(loop.runUntil([&] { return instructions(plan((repository / "src").string())).has_value(); }, vexo::testing::kGiveUp));
    LaunchPlan inside = plan((repository / "src").string());
    const std::string text = *instructions(inside);
    EXPECT_TRUE(text.starts_with("This computer uses lane for changes in git repositories.")) << text;
    // What the script's init wrote arrives without its two marker lines, joined to the fixed text
    // by a blank line.
    EXPECT_TRUE(text.ends_with("for them to commit.\n\nOne lane per change.")) << text;
    EXPECT_EQ(inside.launch.environment["PATH"], bin.string() + ":/usr/bin:/bin");

    LaunchPlan outside = plan(temporary.path().string());
    EXPECT_FALSE(instructions(outside));
    EXPECT_FALSE(outside.launch.environment.contains("PATH") && outside.launch.environment["PATH"].starts_with(bin.string()));

    EXPECT_TRUE(host.plugins().unload("lanes"));
    EXPECT_TRUE(host.plugins().unload("pull-requests"));
    EXPECT_TRUE(registry.ofPlugin("lanes").empty());
    const auto left = ProjectSections::shared()->all();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const ProjectSection& s) { return s.id.starts_with("pull-requests."); }));
}

}  // namespace
}  // namespace vexo::host
