// A Claude session started in a repository by a host whose sessions run in a real terminal core,
// with the lanes plug-in loaded from its library and a fake `lane` first on the login shell's
// PATH: the fake agent records the lane instructions in --append-system-prompt and lane's folder
// first on its PATH.

#include "CoreFixture.h"

#include "Host/AgentLaunch.h"

#include "Base/JsonParser.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScopedEnvironment.h"

#include <sys/stat.h>

#include <fstream>

namespace vexo::host {
namespace {

class LanesSessionTest : public testing::CoreFixture {
protected:
    LanesSessionTest() {
        std::filesystem::create_directories(bin);
        std::ofstream(home / ".bash_profile") << "export PATH=\"" << bin.string() << ":$PATH\"\n";
        std::ofstream(bin / "lane") << "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'lane 0.9.1' ;;\n"
                                       "  init) printf '<!-- lane:protocol -->\\nOne lane per change.\\n<!-- /lane:protocol -->\\n'"
                                       " > AGENTS.md ;;\nesac\n";
        ::chmod((bin / "lane").c_str(), 0755);
        vexo::testing::runProgram({"/usr/bin/git", "init", "-q"}, project());
    }

    std::vector<base::Json> invocations() const {
        std::vector<base::Json> records;
        for (const std::string& line : vexo::testing::fileLines(claudeHome() / "fake-claude" / "invocations.jsonl"))
            records.push_back(base::parseJson(line));
        return records;
    }

    std::filesystem::path home = temporary.path() / "user";
    std::filesystem::path bin = temporary.path() / "bin";
    vexo::testing::ScopedEnvironment homeVariable{"HOME", (std::filesystem::create_directories(home), home.string())};
    vexo::testing::ScopedEnvironment shellVariable{"SHELL", "/bin/bash"};
};

TEST_F(LanesSessionTest, AClaudeSessionInARepositoryIsToldToWorkInLanes) {
    addPlugins({"libCauseway.so"});
    Host& host = startCoreHost();
    host.loadPlugins();
    // The first look for lane runs as the plug-in activates; launches get nothing until it ends.
    ASSERT_TRUE(until([&] {
        LaunchAdditions additions = combineAdditions(host.contributions(), {.agent = "claude", .folder = project().string()});
        return additions.instructions.has_value();
    }));

    SessionID id = await(host.sessions()->start(AgentStart{.agent = "claude", .folder = project().string()}));
    ASSERT_TRUE(until([&] { return !invocations().empty(); }));
    const base::Json started = invocations().front();
    EXPECT_EQ(started.stringAt("sessionId"), id.rawValue);
    const std::string instructions = started.stringAt("appendSystemPrompt").value_or("");
    EXPECT_TRUE(instructions.starts_with("This computer uses lane for changes in git repositories.")) << instructions;
    EXPECT_TRUE(instructions.ends_with("\n\nOne lane per change.")) << instructions;
    const base::Json* environment = started.find("environment");
    ASSERT_TRUE(environment);
    EXPECT_TRUE(environment->stringAt("PATH").value_or("").starts_with(bin.string() + ":")) << environment->stringAt("PATH").value_or("");
}

}  // namespace
}  // namespace vexo::host
