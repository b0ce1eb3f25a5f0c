// Tests of finding a repository's top folder from the file system alone.

#include "Base/RepositoryRoot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport/ScratchFolder.h"

namespace vexo::base {
namespace {

namespace fs = std::filesystem;
using vexo::testing::ScratchFolder;

TEST(RepositoryRoot, TheNearestFolderHoldingGitUnderEachRule) {
    ScratchFolder tree;
    fs::create_directories(tree / "repo" / ".git");
    fs::create_directories(tree / "repo" / "src" / "deep");
    fs::create_directories(tree / "repo" / "lane" / "sub");
    std::ofstream(tree / "repo" / "lane" / ".git") << "gitdir: ../.git/worktrees/lane\n";
    fs::create_directories(tree / "loose" / "dir");
    fs::create_directory_symlink(tree / "repo" / "src", tree / "link");
    const fs::path repo = tree / "repo";
    const fs::path lane = tree / "repo" / "lane";
    const RepositoryRootRule anyEntry{};
    const RepositoryRootRule gitFolder{.needsGitFolder = true};
    struct Case {
        fs::path folder;
        RepositoryRootRule rule;
        std::optional<fs::path> root;
    };
    const Case cases[] = {
        {repo, anyEntry, repo},
        {repo / "src" / "deep", anyEntry, repo},
        {repo / "src" / "deep" / "", anyEntry, repo},
        {repo / "src" / "not" / "made", anyEntry, repo},  // paths, not folders, are walked
        {repo / "src" / ".." / "lane" / "sub", anyEntry, lane},
        {lane / "sub", gitFolder, repo},  // a worktree's ".git" file is passed over
        {tree / "loose" / "dir", anyEntry, std::nullopt},
        {tree / "link", anyEntry, std::nullopt},  // links are the caller's to resolve
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(repositoryRoot(c.folder, c.rule), c.root);
    }
}

}  // namespace
}  // namespace vexo::base
