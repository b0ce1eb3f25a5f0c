// The git runner that changes repositories, over real repositories: its argument prefix and environment, the
// token kept out of arguments and messages, hooks off, failure texts, the overall limit, only the
// folder's own repository, and the deploy archive.

#include "Kit/Git.h"
#include "Testing/GitRuns.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vexo {
namespace {

using namespace std::chrono_literals;
using vexo::testing::archiveOf;
using vexo::testing::loggingGit;
using vexo::testing::TaskLoop;
using vexo::testing::fileLines;
using vexo::testing::GitSandbox;
using vexo::testing::runProgram;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

constexpr const char* secretToken = "fgt_s3cret-Token";
constexpr const char* clone = "https://forgely.test/git/ada/site.git";

struct GitRuns : ::testing::Test {
    TaskLoop tasks;
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path()};

    std::string failure(rt::Task<std::string> task) {
        try {
            tasks.finish(std::move(task));
        } catch (const GitError& error) {
            return error.message();
        }
        return "(no failure)";
    }
    std::vector<std::string> lines(const std::string& file) {
        return std::filesystem::exists(file) ? fileLines(file) : std::vector<std::string>{};
    }
};

TEST_F(GitRuns, PrefixesEveryRunAndPassesTheTokenOnlyThroughThatRunsEnvironment) {
    std::filesystem::path repo = sandbox.committed("site", {{"README.md", "hi\n"}});
    std::string expected = sandbox.git(repo, {"rev-parse", "HEAD"}).substr(0, 40);
    std::string program = loggingGit(scratch.path() / "git-log");
    ScopedEnvironment inheritedCount("GIT_CONFIG_COUNT", "0");
    ScopedEnvironment trace("GIT_TRACE", "1");
    ScopedEnvironment curl("GIT_CURL_VERBOSE", "1");
    ScopedEnvironment redact("GIT_TRACE_REDACT", "0");
    ScopedEnvironment otherRepository("GIT_DIR", (scratch.path() / "elsewhere").string());
    Git git(program);
    auto setting = [](const std::vector<std::string>& env, const std::string& key) -> std::optional<std::string> {
        for (const std::string& entry : env)
            if (entry.starts_with("GIT_CONFIG_KEY_") && entry.ends_with("=" + key)) {
                std::string number = entry.substr(15, entry.find('=') - 15);
                for (const std::string& value : env)
                    if (value.starts_with("GIT_CONFIG_VALUE_" + number + "=")) return value.substr(value.find('=') + 1);
            }
        return std::nullopt;
    };

    std::string head = tasks.finish(git.run({"rev-parse", "HEAD"}, repo.string()));
    EXPECT_EQ(head.size(), 40u);
    EXPECT_EQ(head, expected);
    std::vector<std::string> plainEnv = lines(program + ".env");
    EXPECT_EQ(std::ranges::find(plainEnv, "GIT_CONFIG_COUNT=0"), plainEnv.end()) << "an inherited count is replaced";
    EXPECT_EQ(setting(plainEnv, "core.hooksPath"), "/dev/null");
    EXPECT_TRUE(std::ranges::none_of(plainEnv, [](const std::string& e) { return e.find("extraHeader") != std::string::npos; }));
    EXPECT_NE(std::ranges::find(plainEnv, "GIT_TERMINAL_PROMPT=0"), plainEnv.end());
    EXPECT_NE(std::ranges::find(plainEnv, "GIT_CEILING_DIRECTORIES=" + sandbox.root().string()), plainEnv.end());
    EXPECT_NE(std::ranges::find(plainEnv, "GIT_HTTP_LOW_SPEED_LIMIT=1000"), plainEnv.end());
    EXPECT_NE(std::ranges::find(plainEnv, "GIT_HTTP_LOW_SPEED_TIME=60"), plainEnv.end());
    EXPECT_TRUE(std::ranges::none_of(plainEnv, [](const std::string& e) { return e.starts_with("GIT_DIR="); }));

    tasks.finish(git.run({"rev-parse", "--show-toplevel"}, repo.string(), Git::Access{secretToken, clone}));
    std::vector<std::string> tokenEnv = lines(program + ".env");
    // The header is for the token's address alone, and no redirect takes it elsewhere.
    EXPECT_EQ(setting(tokenEnv, std::string("http.") + clone + ".extraHeader"),
              "Authorization: Basic eDpmZ3RfczNjcmV0LVRva2Vu");
    EXPECT_EQ(setting(tokenEnv, "http.extraHeader"), std::nullopt);
    EXPECT_EQ(setting(tokenEnv, "http.followRedirects"), "false");
    EXPECT_TRUE(std::ranges::none_of(tokenEnv, [](const std::string& e) {
        return e.starts_with("GIT_TRACE") || e.starts_with("GIT_CURL_VERBOSE");
    })) << "nothing that prints the header";

    std::vector<std::string> runs = lines(program + ".args");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], "-c core.hooksPath=/dev/null -C " + repo.string() + " rev-parse HEAD");
    EXPECT_EQ(runs[1], "-c core.hooksPath=/dev/null -C " + repo.string() + " rev-parse --show-toplevel");
    for (const std::string& run : runs) EXPECT_EQ(run.find(secretToken), std::string::npos);
}

TEST_F(GitRuns, FailuresNameTheCommandAndNeverCarryTheToken) {
    std::filesystem::path repo = sandbox.committed("site", {{"README.md", "hi\n"}});
    struct Case {
        std::string before;
        std::string message;
    } cases[] = {
        {"exit 1", "git push: exit 1"},
        {"printf '\\n\\n' >&2; exit 3", "git push: exit 3"},
        {"echo '  fatal: no way  ' >&2; exit 128", "git push: fatal: no way"},
        {"echo \"Authorization: Basic eDpmZ3RfczNjcmV0LVRva2Vu for fgt_s3cret-Token\" >&2; exit 128",
         "git push: Authorization: Basic … for …"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string program = loggingGit(scratch.path() / ("git-fail-" + std::to_string(i)), cases[i].before);
        EXPECT_EQ(failure(Git(program).run({"push", "origin", "main"}, repo.string(), Git::Access{secretToken, clone})),
                  cases[i].message);
    }
    EXPECT_EQ(failure(Git().run({"rev-parse", "HEAD"}, (scratch.path() / "missing").string())).rfind("git rev-parse: ", 0),
              0u);
    // Options before the sub-command are not its name.
    EXPECT_EQ(failure(Git().run({"-c", "user.useConfigOnly=true", "var", "NO_SUCH_VARIABLE"}, repo.string())),
              "git var: usage: git var (-l | <variable>)");
}

TEST_F(GitRuns, WarningsOnStandardErrorLeaveTheOutputAlone) {
    std::filesystem::path repo = sandbox.committed("site", {{"README.md", "hi\n"}});
    std::string program = loggingGit(scratch.path() / "git-warn", "echo 'warning: careful' >&2");
    EXPECT_EQ(tasks.finish(Git(program).run({"log", "-1", "--format=%s"}, repo.string())), "first");
}

TEST_F(GitRuns, ARejectingHookNeverRuns) {
    std::filesystem::path repo = sandbox.committed("site", {{"README.md", "hi\n"}});
    std::filesystem::path hook = repo / ".git" / "hooks" / "pre-commit";
    std::ofstream(hook) << "#!/bin/sh\ntouch '" << (scratch.path() / "hook-ran").string() << "'\nexit 1\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    GitSandbox::write(repo, "index.html", "<h1>x</h1>\n");
    Git git;
    tasks.finish(git.run({"add", "-A"}, repo.string()));
    tasks.finish(git.run({"commit", "-q", "-m", "second"}, repo.string()));
    EXPECT_EQ(tasks.finish(git.run({"log", "-1", "--format=%s"}, repo.string())), "second");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "hook-ran"));
}

TEST_F(GitRuns, AStalledRunEndsAtItsLimitAndTheNextRunWorks) {
    std::filesystem::path repo = sandbox.committed("site", {{"README.md", "hi\n"}});
    std::string stalled = loggingGit(scratch.path() / "git-stall", "sleep 30");
    EXPECT_EQ(failure(Git(stalled, 300ms).run({"push", "origin", "main"}, repo.string(), Git::Access{secretToken, clone})),
              "git push: timed out");
    // The next run has the usual limit: on a busy machine a real git may take longer than the stall's.
    EXPECT_EQ(tasks.finish(Git().run({"log", "-1", "--format=%s"}, repo.string())), "first");
}

TEST_F(GitRuns, AFolderInsideAnotherRepositoryGetsItsOwn) {
    std::filesystem::path outer = sandbox.committed("dotfiles", {{".profile", "x\n"}});
    std::string outerHead = sandbox.git(outer, {"rev-parse", "HEAD"});
    std::filesystem::path folder = outer / "projects" / "site";
    std::filesystem::create_directories(folder);
    GitSandbox::write(folder, "README.md", "# site\n");
    Git git;

    EXPECT_EQ(failure(git.run({"rev-parse", "HEAD"}, folder.string())).rfind("git rev-parse: fatal: not a git repository", 0),
              0u);
    tasks.finish(git.run({"init", "-q", "-b", "main"}, folder.string()));
    tasks.finish(git.run({"add", "-A"}, folder.string()));
    tasks.finish(git.run({"commit", "-q", "-m", "Start"}, folder.string()));

    EXPECT_EQ(sandbox.git(outer, {"rev-parse", "HEAD"}), outerHead);
    EXPECT_EQ(sandbox.git(folder, {"log", "--format=%s"}), "Start\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".git"));
}

TEST_F(GitRuns, TheArchiveIsTheCommittedTreeWithoutGithub) {
    std::filesystem::path repo = sandbox.committed("site", {{"README.md", "committed\n"},
                                                            {"index.html", "<h1>x</h1>\n"},
                                                            {".github/applications/site.yaml", "id: x\n"},
                                                            {"docs/.github/keep", "kept\n"}});
    GitSandbox::write(repo, "README.md", "edited\n");
    GitSandbox::write(repo, "untracked.txt", "new\n");
    std::filesystem::path file = scratch.path() / "site.tar.gz";
    archiveOf(tasks, Git(), repo.string(), file);

    auto listing = runProgram({"/usr/bin/tar", "-tzf", file.string()}, scratch.path());
    ASSERT_EQ(listing.status, 0) << listing.error;
    EXPECT_EQ(listing.output, "README.md\ndocs/\ndocs/.github/\ndocs/.github/keep\nindex.html\n");
    EXPECT_EQ(runProgram({"/usr/bin/tar", "-xzOf", file.string(), "README.md"}, scratch.path()).output, "committed\n");
}

}  // namespace
}  // namespace vexo
