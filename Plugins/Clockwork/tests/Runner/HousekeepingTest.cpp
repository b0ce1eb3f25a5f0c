// Project housekeeping on temporary trees and real git repositories: when a project was last worked
// on and which are idle, which folders a clearing pass deletes and what it measures, and the
// folders no pass may touch.

#include "tests/ModelBuilders.h"

#include "Housekeeping.h"

#include "Base/TranscriptFolder.h"

#include "TestSupport/FileTimes.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include <algorithm>
#include <fstream>

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Calls the housekeeping functions directly on temporary trees, without a run engine. Projects,
// transcripts and commits are dated relative to the fixed `now`, which is also passed in as the
// current time, so ages come out the same on any day. `scratch` is declared first because the git
// sandbox and the projects folder are made inside it. The idle tests go through `projects` and
// then `idle`, while the others call `lastWork`, `clear` and `refuses` on their own.
class HousekeepingTest : public ::testing::Test {
protected:
    vexo::testing::ScratchFolder scratch;
    vexo::testing::GitSandbox git{scratch.path()};  // HOME is scratch/home from here on
    // Unset, so that transcripts are written and looked up under the scratch home and not in a
    // folder named by the machine's environment.
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", std::nullopt};
    fs::path projects = scratch.folder("projects");
    Date now = testing::at("2026-06-01T12:00:00Z");

    HousekeepingTest() { fs::create_directories(scratch / "home"); }

    // A project whose one file changed `age` ago.
    fs::path project(const std::string& name, std::chrono::hours age = 24h * 60) {
        fs::path folder = projects / name;
        fs::create_directories(folder);
        std::ofstream(folder / "README") << "read me";
        vexo::testing::setModified(folder / "README", now - age);
        // The folder is dated last, since creating the file inside it changes the folder's own
        // time.
        vexo::testing::setModified(folder, now - age);
        return folder;
    }
    // A session of Claude Code started in `folder` whose transcript changed `age` ago.
    void session(const std::string& folder, std::chrono::hours age) {
        // The transcript's folder is named by a key made from the session's folder, so a session
        // is tied to a project by that key alone.
        fs::path transcripts = base::claudeHome() / "projects" / base::transcriptFolderKey(folder);
        fs::create_directories(transcripts);
        std::ofstream(transcripts / "s.jsonl") << "{}\n";
        vexo::testing::setModified(transcripts / "s.jsonl", now - age);
    }
    std::vector<std::string> idle(std::int64_t days = 30) {
        return Housekeeping::idle(Housekeeping::projects({projects.string()}), days, now);
    }
    static void file(const fs::path& path, std::size_t bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'b');
    }
};

TEST_F(HousekeepingTest, AProjectIsIdleWhenNoCommitSessionOrChangeIsNewerThanTheCutoff) {
    project("old");
    project("fresh", 24h);
    // Exactly 30 days old, right on the cutoff. It is missing from the 30-day list, so a project
    // has to be older than the cutoff to be idle.
    project("edge", 24h * 30);
    fs::path lane = project("lane");
    // A session in a folder under .lane counts as work on the project, so "lane" isn't idle. The
    // session in a plain subfolder of "sub" doesn't count, and "sub" stays idle.
    session(lane.string() + "/.lane/feature", 24h);
    fs::path sub = project("sub");
    session(sub.string() + "/sub", 24h);
    // The space and the underscore check that a name with such characters still leads to its
    // transcripts.
    fs::path spaced = project("my app_x");
    session(spaced.string(), 24h);
    fs::create_directories(projects / "empty");
    // With no files inside, the folder's own time is what dates it.
    vexo::testing::setModified(projects / "empty", now - 24h * 90);
    fs::path recent = project("recent-commit");
    git.git(recent, {"init", "-q", "-b", "main"});
    git.commit(recent, "work", std::chrono::duration_cast<std::chrono::seconds>((now - 48h).time_since_epoch()).count());
    // Git has just written here. Setting these times back to 60 days leaves the commit, 48 hours
    // old, as the one sign of recent work.
    for (const fs::path& entry : {recent / ".git", recent / "README"}) vexo::testing::setModified(entry, now - 24h * 60);
    vexo::testing::setModified(recent, now - 24h * 60);
    fs::path stale = project("stale-commit");
    git.git(stale, {"init", "-q", "-b", "main"});
    git.commit(stale, "work", std::chrono::duration_cast<std::chrono::seconds>((now - 24h * 40).time_since_epoch()).count());
    vexo::testing::setModified(stale / ".git", now - 24h * 60);
    // A link to a project isn't a project itself: "link" is in neither list below, although its
    // target is in both.
    fs::create_directory_symlink(projects / "old", projects / "link");

    auto path = [&](const std::string& name) { return (projects / name).string(); };
    EXPECT_EQ(idle(), (std::vector<std::string>{path("empty"), path("old"), path("stale-commit"), path("sub")}));
    // With 0 days the cutoff is `now`, so even work from a day ago is old enough and each real
    // folder is listed.
    EXPECT_EQ(idle(0), (std::vector<std::string>{path("edge"), path("empty"), path("fresh"), path("lane"),
                                                 path("my app_x"), path("old"), path("recent-commit"),
                                                 path("stale-commit"), path("sub")}));
}

TEST_F(HousekeepingTest, TheLastCommitIsTheProjectsOwnWhateverGitsVariablesSay) {
    auto committed = [&](const std::string& name, std::chrono::hours age) {
        fs::path folder = project(name);
        git.git(folder, {"init", "-q", "-b", "main"});
        git.commit(folder, "work", std::chrono::duration_cast<std::chrono::seconds>((now - age).time_since_epoch()).count());
        return folder;
    };
    fs::path mine = committed("mine", 24h * 40);
    fs::path other = committed("other", 48h);
    // Set only after both repositories exist, so that the setup's own git commands don't run under
    // these variables.
    vexo::testing::ScopedEnvironment dir("GIT_DIR", (other / ".git").string());
    vexo::testing::ScopedEnvironment workTree("GIT_WORK_TREE", other.string());
    // A count without its entries fails every git run that reads it.
    vexo::testing::ScopedEnvironment count("GIT_CONFIG_COUNT", "1");
    // 40 days is the project's own commit. 48 hours would mean that GIT_DIR had led git to the
    // other repository, and 60 days that the README's time was used in place of the commit.
    EXPECT_EQ(Housekeeping::lastWork(mine.string(), {}), now - 24h * 40);
}

TEST_F(HousekeepingTest, ClearingDeletesNamedBuildFoldersAndLeavesGitLinksAndStrayTargetsAlone) {
    fs::path p = projects / "p";
    // A "target" folder is deleted only with a sign that it is build output: here the Cargo.toml
    // beside it, in "tagged" the CACHEDIR.TAG inside it. "stray" has neither and is kept.
    file(p / "Cargo.toml", 10);
    file(p / "target" / "debug" / "app", 5000);
    file(p / "tagged" / "target" / "CACHEDIR.TAG", 10);
    file(p / "stray" / "target" / "keep", 10);
    // The walk doesn't go into a "target" it keeps, so even a node_modules in there survives.
    file(p / "stray" / "target" / "node_modules" / "inside-a-kept-target", 10);
    // The outer node_modules goes as a whole, so the inner one gets no entry of its own.
    file(p / "web" / "node_modules" / "a" / "node_modules" / "b" / "index.js", 3000);
    file(p / ".git" / "node_modules" / "z", 10);
    file(scratch / "shared" / "kept.js", 10);
    fs::create_directories(p / "linked-node_modules-owner");
    fs::create_directory_symlink(scratch / "shared", p / "linked-node_modules-owner" / "node_modules");
    file(p / "escape" / "node_modules" / "own", 10);
    // A link inside a folder being deleted is removed as a link. Its target, with kept.js, must
    // remain.
    fs::create_directory_symlink(scratch / "shared", p / "escape" / "node_modules" / "outside");

    // ".git" is named on purpose: it must be left alone even when asked for.
    Housekeeping::Cleared cleared = Housekeeping::clear({p.string()}, {"target", "node_modules", ".git"});
    std::vector<std::string> removed;
    for (const auto& folder : cleared.removed) {
        removed.push_back(folder.path);
        EXPECT_GT(folder.bytes, 0) << folder.path;
    }
    // Sorted here so that the check doesn't depend on the order of the walk.
    std::ranges::sort(removed);
    EXPECT_EQ(removed, (std::vector<std::string>{(p / "escape/node_modules").string(), (p / "tagged/target").string(),
                                                 (p / "target").string(), (p / "web/node_modules").string()}));
    // What is listed is the project that holds the link, not the path of the link.
    EXPECT_EQ(cleared.linked, std::vector<std::string>{p.string()});
    EXPECT_TRUE(cleared.failed.empty());
    EXPECT_TRUE(fs::exists(p / "stray" / "target" / "node_modules" / "inside-a-kept-target"));
    EXPECT_TRUE(fs::exists(p / ".git" / "node_modules" / "z"));
    EXPECT_TRUE(fs::exists(scratch / "shared" / "kept.js"));
    EXPECT_TRUE(fs::is_symlink(p / "linked-node_modules-owner" / "node_modules"));
    // The files of 5,000 and 3,000 bytes alone make 8,000. The small files and whole disk blocks
    // can only add to that.
    EXPECT_GE(cleared.bytes(), 8000);
}

TEST_F(HousekeepingTest, ClearingWalksTheFolderItOpenedAndChecked) {
    // A project reached through a link, checked while the link points at a project, then turned
    // to the home folder before the clearing runs.
    fs::path home = scratch / "home";
    // This would be deleted if the clearing relied on the earlier answer from `refuses`.
    fs::create_directories(home / "node_modules" / "kept");
    fs::path p = project("p");
    fs::create_directories(p / "node_modules");
    fs::path link = scratch / "link";
    fs::create_directory_symlink(p, link);
    ASSERT_FALSE(Housekeeping::refuses(link.string()));
    fs::remove(link);
    fs::create_directory_symlink(home, link);

    Housekeeping::Cleared cleared = Housekeeping::clear({link.string()}, {"node_modules"});
    EXPECT_TRUE(cleared.removed.empty());
    // The project is listed under the path the caller gave, not under the folder the link now
    // leads to.
    EXPECT_EQ(cleared.failed, std::vector<std::string>{link.string()});
    EXPECT_TRUE(fs::exists(home / "node_modules" / "kept"));
}

TEST_F(HousekeepingTest, RefusesTheRootTheHomeFolderAndFoldersHoldingItHoweverWritten) {
    fs::path home = scratch / "home";
    fs::create_symlink("/", scratch / "root-link");
    struct Case {
        std::string folder;
        bool refused;
    };
    // Relative paths are refused, and so are /Users and /home, although HOME lies in the scratch
    // folder here. The scratch folder is refused because it holds the home, and other spellings
    // and links are resolved first. A folder below the home is accepted and needn't exist.
    const Case cases[] = {
        {"src", true},
        {"/", true},
        {"/Users/", true},
        {"/home", true},
        {home.string(), true},
        {home.string() + "/", true},
        {home.string() + "/x/..", true},
        {scratch.path().string(), true},
        {(scratch / "root-link").string(), true},
        {(home / "code" / "app").string(), false},
        {"/srv/app", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Housekeeping::refuses(c.folder), c.refused) << c.folder;
}

}  // namespace
}  // namespace vexo::clockwork
