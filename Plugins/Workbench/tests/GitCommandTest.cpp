// The git runner: its guards keep a repository's own programs and inherited git variables from
// counting, branches are named by their full refs, a run past its limit is ended and counts as
// failed, standard input is the null device, and output is repaired UTF-8.

#include "FileSearch.h"
#include "ProjectCaches.h"
#include "ProjectFacts.h"
#include "ProjectPage/DocExtraction.h"
#include "Kit/GitCommand.h"
#include "Timeline/MainCommits.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/HostileRepository.h"
#include "TestSupport/ProcessGone.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;
using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

using vexo::testing::HostileRepository;
using vexo::testing::ScopedEnvironment;

std::filesystem::path script(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
}

TEST(GitCommand, TheGuardsKeepTheRepositorysProgramsFromRunning) {
    ScratchFolder scratch;
    GitSandbox sandbox(scratch.path());
    HostileRepository trap(sandbox, "trap");
    // The trap is armed: git without the guards runs the programs.
    sandbox.tryGit(trap.path(), {"status", "--short"});
    sandbox.tryGit(trap.path(), {"diff", "HEAD"});
    ASSERT_TRUE(trap.marked());
    trap.clear();

    GitCommand git;
    std::string folder = trap.path().string();
    ProjectFacts facts = ProjectFacts::read(folder, true, git);
    EXPECT_EQ(facts.changed, 1);
    ASSERT_EQ(facts.docs.size(), 1u);
    EXPECT_EQ(facts.docs.front().title, "Guide");
    EXPECT_FALSE(FileSearch::list(git, folder).files.empty());
    std::vector<MainCommits::Commit> commits = MainCommits::log(git, folder, Date(std::chrono::seconds(1'000'000'000))).commits;
    ASSERT_EQ(commits.size(), 1u);
    // Diffs are shown without the repository's diff programs, whether or not the caller asks.
    EXPECT_NE(git.read({"diff", "HEAD"}, folder).find("+two"), std::string::npos);
    EXPECT_NE(git.read({"show", "--stat", "--patch", "--no-color", commits.front().sha}, folder).find("+one"), std::string::npos);
    EXPECT_NE(git.read({"log", "-p", "-1"}, folder).find("+one"), std::string::npos);
    EXPECT_NE(git.read({"status", "--short"}, folder).find("notes.txt"), std::string::npos);
    std::filesystem::path extracted = scratch.path() / "extracted";
    EXPECT_TRUE(DocOpener::extract(git, "/usr/bin/tar", folder, "main", extracted, 10s, nullptr));
    EXPECT_EQ(vexo::testing::fileContents(extracted / "docs" / "guide.md"), "# Guide\n");
    EXPECT_FALSE(trap.marked()) << trap.marks();
}

TEST(GitCommand, InheritedGitVariablesPointNowhere) {
    ScratchFolder scratch;
    GitSandbox sandbox(scratch.path());
    std::filesystem::path wanted = sandbox.committed("wanted", {{"docs/wanted.md", "# Wanted\n"}});
    std::filesystem::path other = sandbox.committed("other", {{"docs/other.md", "# Other\n"}, {"x.txt", "x\n"}}, "trunk");
    HostileRepository trap(sandbox, "trap");
    ScopedEnvironment dir("GIT_DIR", (other / ".git").string());
    ScopedEnvironment workTree("GIT_WORK_TREE", other.string());
    ScopedEnvironment index("GIT_INDEX_FILE", (other / ".git" / "index").string());
    ScopedEnvironment count("GIT_CONFIG_COUNT", "1");
    ScopedEnvironment key("GIT_CONFIG_KEY_0", "core.fsmonitor");
    ScopedEnvironment value("GIT_CONFIG_VALUE_0", trap.program().string());
    ScopedEnvironment parameters("GIT_CONFIG_PARAMETERS", "'core.pager'='" + trap.program().string() + "'");
    ScopedEnvironment external("GIT_EXTERNAL_DIFF", trap.program().string());

    GitCommand git;
    ProjectFacts facts = ProjectFacts::read(wanted.string(), true, git);
    EXPECT_EQ(facts.branch, "main");
    ASSERT_EQ(facts.docs.size(), 1u);
    EXPECT_EQ(facts.docs.front().title, "Wanted");
    EXPECT_EQ(git.read({"diff", "HEAD"}, wanted.string()), "");
    EXPECT_EQ(FileSearch::list(git, wanted.string()).files.size(), 1u);
    EXPECT_FALSE(trap.marked()) << trap.marks();
}

TEST(GitCommand, ABranchNamedLikeAFileOrTagIsStillTheBranch) {
    ScratchFolder scratch;
    GitSandbox sandbox(scratch.path());
    std::filesystem::path repo = sandbox.committed("app", {{"main/readme.txt", "a folder named main\n"},
                                                           {"master", "a file named master\n"},
                                                           {"docs/guide.md", "# Guide\n"}});
    // A tag "main" on another line of history, where the docs differ.
    sandbox.git(repo, {"switch", "-q", "-c", "side"});
    GitSandbox::write(repo, "docs/guide.md", "# Tagged\n");
    sandbox.commit(repo, "side");
    sandbox.git(repo, {"tag", "main"});
    sandbox.git(repo, {"switch", "-q", "main"});

    GitCommand git;
    MainCommits::Reading reading = MainCommits::log(git, repo.string(), Date(std::chrono::seconds(1'000'000'000)));
    EXPECT_EQ(reading.branch, "main");
    ASSERT_EQ(reading.commits.size(), 1u);
    EXPECT_EQ(reading.commits.front().subject, "first");
    ProjectFacts facts = ProjectFacts::read(repo.string(), true, git);
    ASSERT_EQ(facts.docs.size(), 1u);
    EXPECT_EQ(facts.docs.front().title, "Guide");
    std::filesystem::path extracted = scratch.path() / "extracted";
    EXPECT_TRUE(DocOpener::extract(git, "/usr/bin/tar", repo.string(), "main", extracted, 10s, nullptr));
    EXPECT_EQ(vexo::testing::fileContents(extracted / "docs" / "guide.md"), "# Guide\n");
}

TEST(GitCommand, ARunPastItsLimitIsEndedAndFails) {
    ScratchFolder scratch;
    std::filesystem::path child = scratch.path() / "child";
    // The program waits long, with a child of its own in the same group; a limit that did not hold
    // would keep the test waiting until its own time runs out.
    std::filesystem::path slow = script(scratch.path() / "slow", "sleep 600 &\necho $! > '" + child.string() + "'\nsleep 600");
    GitCommand git(slow.string(), 300ms);
    EXPECT_EQ(git.output({"status"}, scratch.path().string()), std::nullopt);
    // Its child went with it (when the machine was quick enough for it to start one in time).
    std::ifstream named(child);
    if (pid_t pid = 0; named >> pid) {
        const auto givenUp = std::chrono::steady_clock::now() + 60s;
        while (!vexo::testing::processGone(pid) && std::chrono::steady_clock::now() < givenUp)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(vexo::testing::processGone(pid));
    }
    // Standard input is the null device: a program reading it ends at once.
    std::filesystem::path reader = script(scratch.path() / "reader", "cat; printf 'caf\\303 ok'");
    EXPECT_EQ(GitCommand(reader.string()).output({}, "/"), "caf\xef\xbf\xbd ok");
    std::filesystem::path failing = script(scratch.path() / "failing", "echo partial; exit 3");
    EXPECT_EQ(GitCommand(failing.string()).output({}, "/"), std::nullopt);
    EXPECT_EQ(GitCommand(failing.string()).read({}, "/"), "");
    EXPECT_EQ(GitCommand((scratch.path() / "missing").string()).output({}, "/"), std::nullopt);
}

TEST(GitCommand, CommandsCarryTheGuardsThenTheFolderAndTheEnvironment) {
    vexo::testing::ScopedEnvironment prompt("GIT_TERMINAL_PROMPT", "1");
    base::ProcessCommand command = GitCommand().command({"status"}, "/w/app");
    std::vector<std::string> expected = GitCommand::guards();
    expected.insert(expected.end(), {"-C", "/w/app", "status"});
    EXPECT_EQ(command.executable, "/usr/bin/git");
    EXPECT_EQ(command.arguments, expected);
    EXPECT_EQ(command.environment->at("GIT_TERMINAL_PROMPT"), "0");
    EXPECT_EQ(command.environment->at("GIT_OPTIONAL_LOCKS"), "0");
    EXPECT_EQ(GitCommand::guards().front(), "--no-pager");
}

}  // namespace
}  // namespace vexo::workbench
