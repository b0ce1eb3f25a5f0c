// The git runner: its guards keep a repository's own programs from running, a run past its limit
// is ended and counts as failed, standard input is the null device, and output is repaired UTF-8.

#include "FileSearch.h"
#include "ProjectCaches.h"
#include "ProjectFacts.h"
#include "ProjectPage/DocExtraction.h"
#include "Kit/GitCommand.h"
#include "Timeline/MainCommits.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;
using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

std::filesystem::path script(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
}

// A repository whose configuration names a marker-writing program everywhere git could run one:
// the file-system monitor, every hook, the pager, the signing programs (with a signed commit and
// signatures shown in logs), and a diff driver that converts its text.
struct Booby {
    ScratchFolder scratch;
    GitSandbox git{scratch.path()};
    std::filesystem::path marker = scratch.path() / "marker";
    std::filesystem::path repo;

    Booby() {
        std::filesystem::path program = script(scratch.path() / "mark", "echo \"$0 $*\" >> '" + marker.string() + "'\nexit 0");
        repo = git.committed("trap", {{"docs/guide.md", "# Guide\n"}, {"a.txt", "one\n"}, {".gitattributes", "*.txt diff=mark\n"}});
        for (const char* key : {"core.fsmonitor", "core.pager", "gpg.program", "gpg.ssh.program", "gpg.x509.program",
                                "diff.mark.textconv", "diff.external"})
            git.git(repo, {"config", key, program.string()});
        git.git(repo, {"config", "log.showSignature", "true"});
        std::filesystem::create_directories(repo / "hooks");
        for (const char* hook : {"pre-commit", "post-checkout", "post-index-change", "reference-transaction", "pre-auto-gc"})
            script(repo / "hooks" / hook, "echo hook >> '" + marker.string() + "'");
        git.git(repo, {"config", "core.hooksPath", (repo / "hooks").string()});
        // A commit that carries a signature, so that showing it would ask the signing program.
        std::string raw = git.git(repo, {"cat-file", "commit", "HEAD"});
        std::size_t end = raw.find("\n\n");
        raw.insert(end, "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEz\n -----END PGP SIGNATURE-----");
        std::filesystem::path object = scratch.path() / "signed";
        std::ofstream(object, std::ios::binary) << raw;
        std::string id = git.git(repo, {"hash-object", "-t", "commit", "-w", object.string()});
        git.git(repo, {"update-ref", "refs/heads/main", id.substr(0, id.find('\n'))});
        git.write(repo, "a.txt", "two\n");
        std::filesystem::remove(marker);
    }
    bool marked() const { return std::filesystem::exists(marker); }
};

TEST(GitCommand, TheGuardsKeepTheRepositorysProgramsFromRunning) {
    Booby trap;
    // The trap is armed: git without the guards runs the programs.
    trap.git.tryGit(trap.repo, {"log", "-1"});
    trap.git.tryGit(trap.repo, {"diff", "HEAD"});
    ASSERT_TRUE(trap.marked());
    std::filesystem::remove(trap.marker);

    GitCommand git;
    std::string folder = trap.repo.string();
    ProjectFacts facts = ProjectFacts::read(folder, true, git);
    EXPECT_EQ(facts.docs.size(), 1u);
    EXPECT_FALSE(FileSearch::list(git, folder).files.empty());
    EXPECT_EQ(MainCommits::log(git, folder, Date(std::chrono::seconds(1'000'000'000))).commits.size(), 1u);
    EXPECT_NE(git.read({"diff", "HEAD", "--no-color", "--no-ext-diff", "--no-textconv"}, folder).find("+two"), std::string::npos);
    git.read({"status", "--short"}, folder);
    std::string sha = MainCommits::log(git, folder, Date(std::chrono::seconds(1'000'000'000))).commits.front().sha;
    EXPECT_NE(git.read({"show", "--stat", "--patch", "--no-color", "--no-ext-diff", "--no-textconv", sha}, folder).find("one"),
              std::string::npos);
    std::filesystem::path extracted = trap.scratch.path() / "extracted";
    EXPECT_TRUE(DocOpener::extract(git, "/usr/bin/tar", folder, "main", extracted, 10s, nullptr));
    EXPECT_TRUE(std::filesystem::exists(extracted / "docs" / "guide.md"));
    EXPECT_FALSE(trap.marked());
}

TEST(GitCommand, ARunPastItsLimitIsEndedAndFails) {
    ScratchFolder scratch;
    std::filesystem::path marker = scratch.path() / "survived";
    // The program waits long, with a child of its own in the same group.
    std::filesystem::path slow = script(scratch.path() / "slow", "(sleep 30; touch '" + marker.string() + "') &\nsleep 30");
    GitCommand git(slow.string(), 300ms);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(git.output({"status"}, scratch.path().string()), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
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
