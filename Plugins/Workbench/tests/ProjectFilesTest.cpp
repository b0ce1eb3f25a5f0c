// The files the project page writes and opens: the changes file of a folder, and documents opened
// from the working copy or from an extraction of the main branch, kept apart per project.

#include "ProjectCaches.h"
#include "ProjectPage/DocExtraction.h"
#include "ProjectPage/ProjectActions.h"
#include "WorkbenchFixture.h"

#include "Base/FileIO.h"
#include "Kit/Pages.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;

struct Files : ::testing::Test, testing::WorkbenchFixture {
    std::string openedFile(std::size_t index) { return host->fakeWorkspace->openedURLs.at(index).filePath(); }
    bool openedCount(std::size_t count) {
        return until([&] { return host->fakeWorkspace->openedURLs.size() >= count; });
    }
};

TEST_F(Files, TheChangesFileHoldsTheStatusLinesABlankLineAndTheDiff) {
    EXPECT_EQ(changesText(" M a.txt\n?? b.txt\n", "D"), "#  M a.txt\n# ?? b.txt\n\nD");
    EXPECT_EQ(changesText("", ""), "\n\n");

    std::string app = git.committed("app", {{"a.txt", "one\n"}}).string();
    git.write(app, "a.txt", "two\n");
    git.write(app, "b.txt", "new\n");
    std::filesystem::create_directories(scratch.path() / "other");
    std::string twin = git.committed("other/app", {{"a.txt", "one\n"}}).string();
    make();
    ProjectActions::openChanges(scope, GitCommand(), app);
    ASSERT_TRUE(openedCount(1));
    std::string file = openedFile(0);
    EXPECT_EQ(std::filesystem::path(file).filename(), "app changes.diff");
    std::string text = base::readTextFile(file);
    EXPECT_TRUE(text.starts_with("#  M a.txt\n# ?? b.txt\n\ndiff --git a/a.txt b/a.txt")) << text;
    EXPECT_EQ(pages->current(), PagesID::stage);

    // A project with the same folder name has a file of its own, and a clean one holds just the
    // two line feeds.
    ProjectActions::openChanges(scope, GitCommand(), twin);
    ASSERT_TRUE(openedCount(2));
    EXPECT_NE(openedFile(1), file);
    EXPECT_EQ(base::readTextFile(openedFile(1)), "\n\n");
    EXPECT_EQ(base::readTextFile(file).substr(0, 12), "#  M a.txt\n#");
    EXPECT_EQ(projectCacheName(app).substr(0, 4), "app-");
    EXPECT_NE(projectCacheName(app), projectCacheName(twin));
}

TEST_F(Files, ADocumentOpensFromTheWorkingCopyOnTheMainBranch) {
    std::string site = git.committed("site", {{"docs/guide.md", "# Guide main"}}).string();
    make();
    model->documents().open(site, "docs/guide.md", "main", "main");
    ASSERT_TRUE(openedCount(1));
    EXPECT_EQ(openedFile(0), site + "/docs/guide.md");
    EXPECT_EQ(pages->current(), PagesID::stage);
    EXPECT_EQ(model->documents().pendingForTesting(), 0u);  // no extraction ran

    // Missing from the working copy: the main branch's version from an extraction.
    std::filesystem::remove(site + "/docs/guide.md");
    model->documents().open(site, "docs/guide.md", "main", "main");
    ASSERT_TRUE(openedCount(2));
    EXPECT_EQ(base::readTextFile(openedFile(1)), "# Guide main");
    EXPECT_TRUE(openedFile(1).starts_with((scratch.path() / "caches" / "Project Docs").string()));

    // No main branch and no working-copy file: nothing.
    model->documents().open(site, "docs/missing.md", std::nullopt, "main");
    loop.loop.runUntilIdle();
    EXPECT_EQ(host->fakeWorkspace->openedURLs.size(), 2u);
}

TEST_F(Files, OnAnotherBranchTheMainVersionOpensAndOverlappingOpensBothSucceed) {
    std::string site = git.committed("site", {{"docs/guide.md", "# Guide main"}, {"docs/api/x.md", "# X main"}}).string();
    git.git(site, {"checkout", "-q", "-b", "feature/x"});
    git.write(site, "docs/guide.md", "# Guide feature");
    git.commit(site, "feature work");
    std::filesystem::create_directories(scratch.path() / "elsewhere");
    std::string twin = git.committed("elsewhere/site", {{"docs/guide.md", "# Twin"}}).string();
    make();
    model->documents().open(site, "docs/guide.md", "main", "feature/x");
    model->documents().open(site, "docs/api/x.md", "main", "feature/x");
    model->documents().open(twin, "docs/guide.md", "main", std::nullopt);  // unknown branch: extracted too
    ASSERT_TRUE(openedCount(3));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3; ++i) texts.push_back(base::readTextFile(openedFile(i)));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"# Guide main", "# Twin", "# X main"}));
    EXPECT_TRUE(std::filesystem::exists(*docsFolder(site, "main") / "docs" / "guide.md"));
    EXPECT_TRUE(std::filesystem::exists(*docsFolder(twin, "main") / "docs" / "guide.md"));
    ASSERT_TRUE(until([&] { return model->documents().pendingForTesting() == 0; }));
}

TEST_F(Files, NothingOpensOutsideItsFolder) {
    std::string site = git.committed("site", {{"docs/guide.md", "# Guide"}}).string();
    std::filesystem::path secret = scratch.file("secret.md", "secret");
    // A link in the tree that leads out of the extraction, and one in the working copy.
    std::filesystem::create_symlink(secret, site + "/docs/escape.md");
    git.commit(site, "link");
    make();
    model->documents().open(site, "docs/escape.md", "main", "main");
    model->documents().open(site, "docs/escape.md", "main", "feature");
    loop.loop.runUntil([&] { return model->documents().pendingForTesting() == 0; }, 20s);
    loop.loop.runUntilIdle();
    EXPECT_TRUE(host->fakeWorkspace->openedURLs.empty());
    // An extraction whose tar fails opens nothing, though the file came out.
    std::filesystem::path failing = scratch.file("failing-tar", "#!/bin/sh\n/usr/bin/tar \"$@\"\nexit 2\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    auto opener = std::make_shared<DocOpener>(scope, GitCommand(), failing.string());
    opener->open(site, "docs/guide.md", "main", "feature");
    ASSERT_TRUE(until([&] { return opener->pendingForTesting() == 0; }));
    EXPECT_TRUE(std::filesystem::exists(*docsFolder(site, "main") / "docs" / "guide.md"));
    loop.loop.runUntilIdle();
    EXPECT_TRUE(host->fakeWorkspace->openedURLs.empty());
    // Branch names that would leave the docs cache are refused.
    EXPECT_EQ(docsFolder(site, "../x"), std::nullopt);
    EXPECT_EQ(docsFolder(site, "/etc"), std::nullopt);
    EXPECT_NE(docsFolder(site, "release/1.2"), std::nullopt);
}

}  // namespace
}  // namespace vexo::workbench
