#pragma once

// The store's world in a test: the fake host on a manual-clock main loop with pages and a thread
// list, a test-made repository whose origin is on GitHub, and a `gh` on the login shell's path
// (bash, reading the temporary home's profile) that answers with a canned reply or fails as told
// and counts its runs.

#include "Model/PullRequestStore.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace vexo::mergeway::testing {

using vexo::testing::FakeHost;
using vexo::testing::GitSandbox;

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() {
        host->pagesService = pages;
        host->threadsService = threads;
        std::filesystem::create_directories(bin());
        GitSandbox::write(sandbox.root() / "home", ".bash_profile", "export PATH=\"" + bin().string() + ":$PATH\"\n");
        GitSandbox::write(bin(), "gh",
                          "#!/bin/sh\necho run >> '" + bin().string() + "/gh.runs'\ncat > /dev/null\n"
                          "if [ -f '" + bin().string() + "/gh.fail' ]; then cat '" + bin().string() + "/gh.fail' >&2; exit 1; fi\n"
                          "cat '" + bin().string() + "/gh.reply'\n");
        ::chmod((bin() / "gh").c_str(), 0755);
        answer({{1, "main"}});
        sandbox.git(project, {"remote", "add", "origin", "https://github.com/acme/site.git"});
    }
    ~StoreFixture() override { scope->dispose(); }

    std::filesystem::path bin() const { return scratch.path() / "bin"; }

    // gh answers with these pull requests (number and branch) and a total of 12.
    void answer(const std::vector<std::pair<int, std::string>>& pulls, bool fromFork = false) {
        std::string nodes;
        for (const auto& [number, branch] : pulls)
            nodes += std::string(nodes.empty() ? "" : ",") + R"({"number": )" + std::to_string(number) +
                     R"(, "title": "PR )" + std::to_string(number) + R"(", "url": "https://github.com/acme/site/pull/)" +
                     std::to_string(number) + R"(", "headRefName": ")" + branch +
                     R"(", "isCrossRepository": )" + (fromFork ? "true" : "false") + "}";
        GitSandbox::write(bin(), "gh.reply",
                          R"({"data": {"repository": {"pullRequests": {"totalCount": 12, "nodes": [)" + nodes + "]}}}}");
        std::filesystem::remove(bin() / "gh.fail");
    }
    void failWith(const std::string& error) { GitSandbox::write(bin(), "gh.fail", error); }
    int ghRuns() const {
        std::ifstream log(bin() / "gh.runs");
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
    }

    // Runs the loop until the project's refresh has stored its result.
    void settle(const std::string& path) {
        fixture.loop.runUntilIdle();
        ASSERT_TRUE(fixture.loop.runUntil([&] { return !store->isRefreshingForTesting(path); }, vexo::testing::kGiveUp));
    }
    const ProjectPulls* pulls(const std::string& path) const {
        auto found = store->projects().peek().find(path);
        return found == store->projects().peek().end() ? nullptr : &found->second;
    }
    void advance(std::chrono::seconds by) {
        fixture.clock->advance(by);
        fixture.loop.runUntilIdle();
    }
    // A lane under the project with `branch` checked out.
    void lane(const std::string& name, const std::string& branch) {
        std::filesystem::path gitdir = project / ".git/worktrees" / name;
        GitSandbox::write(gitdir, "HEAD", "ref: refs/heads/" + branch + "\n");
        GitSandbox::write(project / ".lane/trees" / name, ".git", "gitdir: " + gitdir.string() + "\n");
    }

    vexo::testing::ScratchFolder scratch;
    GitSandbox sandbox{scratch.path() / "sandbox"};
    vexo::testing::ScopedEnvironment shellVariable{"SHELL", "/bin/bash"};
    std::filesystem::path project = sandbox.repository("site");
    std::string path = project.string();
    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<PluginScope> scope = host->makeScope("pull-requests");
    std::shared_ptr<PullRequestStore> store = std::make_shared<PullRequestStore>(scope);
};

}  // namespace vexo::mergeway::testing
