// The projects service's derived operations, the null projects service, and project folder
// patterns on real folders.

#include "Kit/Appearance.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// Without a projects service the filters let everything through: an absent folder counts as in
// focus and any path as shown, while the lists and optional answers stay empty.
TEST(ProjectsAccess, NoProjectsAnswersTheDefaults) {
    auto none = NoProjects::shared();
    EXPECT_EQ(none->patterns(), std::nullopt);
    EXPECT_TRUE(none->shown().empty());
    EXPECT_TRUE(none->inFocus(std::nullopt));
    EXPECT_EQ(none->newSessionFolder(), std::nullopt);
    EXPECT_TRUE(none->isShown("/any"));
    EXPECT_TRUE(none->showsNew());
    // The write is dropped. Reading the tint back still gives the initial one worked out from the
    // path, which a later test resolves to blue for this same folder.
    none->setTint(ProjectTint::accent, "/w/app");
    EXPECT_EQ(none->tint("/w/app"), initialProjectTint("/w/app"));
}

TEST(ProjectsAccess, DerivedOperations) {
    ScratchFolder scratch;
    testing::FakeProjects projects;
    // shown() filters without sorting: /c is dropped because it is hidden, and /b stays ahead of
    // /a as in the list.
    projects.projects = {{"/b", false}, {"/a", true}, {"/c", false}};
    projects.hidden = {"/c"};
    EXPECT_EQ(projects.shown(), (std::vector<Project>{{"/b", false}, {"/a", true}}));

    // Focus is matched without regard to letter case and by whole path components, so app/src is
    // inside App but Apple, which merely starts with the same letters, is not. Once a folder is
    // focused, an absent path is out of focus, the opposite of the null service's answer.
    projects.focusedFolder = "/Users/Me/App";
    EXPECT_TRUE(projects.inFocus("/users/me/app/src"));
    EXPECT_FALSE(projects.inFocus("/Users/Me/Apple"));
    EXPECT_FALSE(projects.inFocus(std::nullopt));

    // The focused folder is gone: the workspace folder (a link to a folder counts) is next.
    fs::create_directory_symlink(scratch.folder("real"), scratch / "link");
    projects.focusedFolder = (scratch / "gone").string();
    projects.workspaceFolder = (scratch / "link").string();
    projects.homeFolder = scratch.path().string();
    EXPECT_EQ(projects.newSessionFolder(), (scratch / "link").string());
    // A plain file doesn't count as a workspace folder. With the focused folder still missing, the
    // choice falls through to the home folder.
    projects.workspaceFolder = scratch.file("a-file").string();
    EXPECT_EQ(projects.newSessionFolder(), scratch.path().string());
}

TEST(ProjectsAccess, TintColoursFollowTheTheme) {
    Appearance theme = Appearance::system();
    // Giving red a value of its own ties the checks to the theme passed in, so a colour taken from
    // elsewhere would not match.
    theme.palette.red = ui::Color::rgb(0.9, 0.1, 0.1);
    EXPECT_EQ(color(ProjectTint::accent, theme), theme.colors.accent);
    EXPECT_EQ(color(ProjectTint::red, theme), theme.palette.red);
    EXPECT_EQ(color(ProjectTint::magenta, theme), theme.palette.magenta);
    testing::FakeProjects projects;
    projects.tints["/w/app"] = ProjectTint::red;
    EXPECT_EQ(projects.tintColor("/w/app", theme), theme.palette.red);
    EXPECT_EQ(NoProjects::shared()->tintColor("/w/app", theme), theme.palette.blue);  // app's default tint
}

TEST(ProjectsAccess, ScopeObservationEndsWithTheScope) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto projects = std::make_shared<testing::FakeProjects>();
    host->projectsService = projects;
    auto scope = host->makeScope("workbench");
    int changes = 0;
    scope->onProjectsChange([&] { ++changes; });
    projects->focus("/w");
    // The first focus change is counted and the one after disposal is not, so the total stays at
    // 1. The observer count shows that the callback was removed from the service, not merely
    // silenced.
    scope->dispose();
    projects->focus(std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(projects->observerCount(), 0u);
}

TEST(ProjectPatterns, TextRules) {
    ScopedEnvironment home("HOME", "/home/me");
    EXPECT_EQ(ProjectPatterns::pattern("/"), "//*");
    EXPECT_EQ(ProjectPatterns::pattern("~/code///"), "~/code/*");

    struct Case {
        std::string_view pattern;
        std::string_view expanded;
        std::string_view base;
    };
    // expand() trims blanks, replaces a leading tilde, drops empty and "." components and resolves
    // "..": in the fifth case c is cancelled, leaving /a/b/d. base() is the part before the first
    // component with a wildcard, so "/a/b?/c" gives /a, and "/" when nothing precedes it.
    for (const Case& c : {
             Case{"//*", "/*", "/"},
             Case{"  ~/code/*  ", "/home/me/code/*", "/home/me/code"},
             Case{"\t~", "/home/me", "/home/me"},
             Case{"~/code/*/src", "/home/me/code/*/src", "/home/me/code"},
             Case{"/a//b/./c/../d/", "/a/b/d", "/a/b/d"},
             Case{"/../x", "/x", "/x"},
             Case{"/a/b?/c", "/a/b?/c", "/a"},
             Case{"/a/[xy]z", "/a/[xy]z", "/a"},
             Case{"*", "*", "/"},
             Case{"   ", "", "/"},
         }) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ProjectPatterns::expand(c.pattern), c.expanded);
        EXPECT_EQ(ProjectPatterns::base(c.pattern), c.base);
    }
    // Blank patterns and bases that don't exist are passed over; with none left the answer is the
    // root.
    EXPECT_EQ(ProjectPatterns::home({"", "/nonexistent/*"}), "/");
}

TEST(ProjectPatterns, HoldsClosestAndIndex) {
    struct Case {
        std::string_view folder;
        std::optional<std::string> path;
        bool held;
    };
    // A folder holds itself and what lies below it. A trailing slash on the folder changes that:
    // "/a/b/" holds /a/b/c but not /a/b, so a folder meant to hold itself must be given without
    // the slash.
    for (const Case& c : {
             Case{"/a/b", "/A/B/c", true},
             Case{"/a/b", "/a/b", true},
             Case{"/a/b", "/a/bc", false},
             Case{"/a/b/", "/a/b", false},
             Case{"/a/b/", "/a/b/c", true},
             Case{"/", "/anything/at/all", true},
             Case{"/a", std::nullopt, false},
         }) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.path.value_or("nil"));
        EXPECT_EQ(ProjectPatterns::holds(c.folder, c.path), c.held);
    }

    // Keys are lower-cased paths and values keep the spelling given. /A and /a collide on one key,
    // and the first one listed wins.
    auto index = ProjectPatterns::index({"/Users/me/code/app", "/A", "/a"});
    EXPECT_EQ(index.at("/a"), "/A");
    // The answer is the spelling stored in the index, not the one in the path asked about.
    EXPECT_EQ(ProjectPatterns::closest("/Users/Me/Code/App/src/main.c", index), "/Users/me/code/app");
    EXPECT_EQ(ProjectPatterns::closest("/Users/me/code/apple", index), std::nullopt);
    EXPECT_EQ(ProjectPatterns::closest("/a/deep/file", index), "/A");
    EXPECT_EQ(ProjectPatterns::closest("relative", index), std::nullopt);
    EXPECT_EQ(ProjectPatterns::closest("/x/y", ProjectPatterns::index({"/"})), "/");
}

class PatternListingTest : public ::testing::Test {
protected:
    // Must stay the first member: home and code are initialised from it, and it is destroyed after
    // them.
    ScratchFolder scratch;
    ScopedEnvironment home{"HOME", scratch.path().string()};
    std::string code = (scratch / "code").string();

    void SetUp() override {
        // The names separate the ordering rules: a9 before a10 needs numeric comparison, and A
        // before b needs no special treatment of case. Just two folders contain src, for the
        // nested pattern.
        for (const char* name : {"code/b", "code/A", "code/a10", "code/a9", "code/.git", "code/b/src", "code/a9/src",
                                 "elsewhere/linked"})
            scratch.folder(name);
        scratch.file("code/c.txt");
        scratch.file("elsewhere/file.txt");
        fs::create_directory_symlink(scratch / "elsewhere/linked", scratch / "code/link");
        fs::create_symlink(scratch / "elsewhere/file.txt", scratch / "code/filelink");
    }

    // Cuts the scratch prefix by length without comparing it, so each listed path must lie under
    // the scratch folder.
    std::vector<std::string> paths(const ProjectPatterns::Listing& listing) {
        std::vector<std::string> out;
        for (const Project& project : listing.projects)
            out.push_back(project.path.substr(scratch.path().string().size()) + (project.isBase ? " (base)" : ""));
        return out;
    }
};

TEST_F(PatternListingTest, ListsMatchesInFinderOrderAfterTheirBase) {
    auto listing = ProjectPatterns::list({"  ~/code/*  "});
    EXPECT_EQ(paths(listing), (std::vector<std::string>{"/code (base)", "/code/A", "/code/a9", "/code/a10", "/code/b",
                                                        "/code/link"}));
    EXPECT_EQ(listing.scanned, (std::vector<std::string>{code}));
    EXPECT_EQ(ProjectPatterns::list({"~/code/*"}), listing);

    // A name with a leading dot is matched when the pattern spells the dot out, which is why "*"
    // above left .git out.
    EXPECT_EQ(paths(ProjectPatterns::list({"~/code/.*"})), (std::vector<std::string>{"/code (base)", "/code/.git"}));
    // Matches without a src folder drop out. The scanned list still names just the folder before
    // the wildcard.
    auto nested = ProjectPatterns::list({"~/code/*/src"});
    EXPECT_EQ(paths(nested), (std::vector<std::string>{"/code (base)", "/code/a9/src", "/code/b/src"}));
    EXPECT_EQ(nested.scanned, (std::vector<std::string>{code}));
}

TEST_F(PatternListingTest, MergesPatternsByPathWhateverTheLetterCase) {
    // Asking for the folder by name outranks listing it as a base, in either order, so the
    // "(base)" mark is gone.
    EXPECT_EQ(paths(ProjectPatterns::list({"~/code/*", "~/code"}))[0], "/code");
    EXPECT_EQ(paths(ProjectPatterns::list({"~/code", "~/code/*"}))[0], "/code");
    // A path found twice keeps its first place: A leads and isn't repeated among the matches of
    // the second pattern.
    auto listing = ProjectPatterns::list({"~/code/A", "~/code/*"});
    EXPECT_EQ(paths(listing), (std::vector<std::string>{"/code/A", "/code (base)", "/code/a9", "/code/a10", "/code/b",
                                                        "/code/link"}));
    // Blank patterns and missing folders add nothing, and a pattern without a wildcard lists its
    // folder without scanning one.
    auto missing = ProjectPatterns::list({"   ", "/nonexistent/*", "~/code/b"});
    EXPECT_EQ(paths(missing), (std::vector<std::string>{"/code/b"}));
    EXPECT_TRUE(missing.scanned.empty());
    EXPECT_EQ(ProjectPatterns::home({"/nonexistent/*", "~/code/*"}), code);
}

}  // namespace
}  // namespace vexo
