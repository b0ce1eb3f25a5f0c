// The host's projects: folder patterns from the application's settings, which projects are shown,
// focus, workspace and tints kept across restarts, and new folders picked up as they appear.

#include "HostFixture.h"

#include "Host/HostProjects.h"

namespace vexo::host {
namespace {

using testing::HostFixture;

// Checks how the host turns folder patterns into projects, using a small folder tree made fresh
// for each test. setPatterns writes the setting and settle waits for the listing it causes; only
// then do the tests read the projects. State that must survive a restart is checked by stopping
// the host and starting another over the same folders.
class ProjectsTest : public HostFixture {
protected:
    ProjectsTest() {
        for (const char* folder : {"code/b", "code/A", "code/a10", "code/a9", "code/.git", "other/x"})
            std::filesystem::create_directories(temporary.path() / folder);
        base::writeFileAtomically(temporary.path() / "code" / "c.txt", std::string("text"));
    }

    std::string path(const std::string& relative) const { return (temporary.path() / relative).string(); }

    // Sets the patterns setting and waits for the listing that follows.
    void setPatterns(Host& host, const std::string& text) {
        host.setSetting("vexo", std::string(HostProjects::patternsKey), SettingValue(text));
        settle(host);
    }
    void settle(Host& host) {
        // Lets the change of setting reach the project list first. Asking at once could find no
        // listing under way yet and return too early.
        loop.runUntilIdle();
        loop.runUntil([&] { return !host.projectList()->listing(); });
    }
    std::vector<std::string> projects(Host& host) {
        std::vector<std::string> paths;
        for (const Project& project : host.projects()->all())
            if (!project.isBase) paths.push_back(project.path);
        return paths;
    }
};

TEST_F(ProjectsTest, PatternsFromTheSettingsMakeTheProjects) {
    Host& host = startHost();
    settle(host);
    // No patterns set at all is nullopt, which is distinct from an empty list.
    EXPECT_EQ(host.projects()->patterns(), std::nullopt);
    EXPECT_TRUE(host.projects()->all().empty());
    struct Case {
        std::string setting;
        std::vector<std::string> projects;
        std::optional<std::string> home;
    };
    // In turn: names sort without regard to letter case and by number, so a9 comes before a10;
    // blanks around a pattern and empty lines are dropped, and matches follow the order of the
    // patterns; a pattern whose folder does not exist adds nothing; hidden folders match only a
    // pattern that itself starts with a dot; empty text gives no projects.
    const std::vector<Case> cases{
        {path("code") + "/*", {path("code/A"), path("code/a9"), path("code/a10"), path("code/b")}, path("code")},
        {"  " + path("code") + "/*  \n\n" + path("other/x") + "\n",
         {path("code/A"), path("code/a9"), path("code/a10"), path("code/b"), path("other/x")}, path("code")},
        {path("missing") + "/*\n" + path("other") + "/*", {path("other/x")}, path("other")},
        {path("code") + "/.*", {path("code/.git")}, path("code")},
        {"", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setPatterns(host, c.setting);
        EXPECT_EQ(projects(host), c.projects);
        EXPECT_EQ(host.projects()->home(), c.home);
    }

    host.projects()->setPatterns({"  " + path("code") + "/*", "", path("other/x")});
    settle(host);
    // Three entries go in and two come out: the first is trimmed and the empty one dropped.
    EXPECT_EQ(host.projects()->patterns(), (std::vector<std::string>{path("code") + "/*", path("other/x")}));
    // A path inside a project leads to that project, even though no such file exists here.
    EXPECT_EQ(host.projects()->project(path("code/a9/src/main.c"))->path, path("code/a9"));
    EXPECT_EQ(host.projects()->project(path("CODE/B/x"))->path, path("code/b")) << "letter case does not count";
    // The file lies in "code", which is only the parent of projects and not one itself.
    EXPECT_EQ(host.projects()->project(path("code/c.txt")), std::nullopt);
}

TEST_F(ProjectsTest, ShownFlagsFocusAndTintsAreKeptAcrossRestarts) {
    {
        Host& host = startHost();
        setPatterns(host, path("code") + "/*");
        int told = 0;
        Off observation = host.projects()->observe([&] { ++told; });
        EXPECT_TRUE(host.projects()->isShown(path("code/b")));
        // Spelled in other letter case on purpose: the restarted host must report "code/b" as
        // hidden.
        host.projects()->setShown(path("CODE/B"), false);
        host.projects()->setShowsNew(false);
        host.projects()->setTint(ProjectTint::accent, path("code/A"));
        host.projects()->focus(path("code/A"));
        host.projects()->setWorkspace(path("other"));
        loop.runUntilIdle();
        // Five changes were made above. The test asks for at least four notices and does not pin
        // the exact number.
        EXPECT_GE(told, 4);
        // Ends the observation before the counter it refers to goes out of scope.
        observation();
        // Made after new projects were set to be hidden. The changed patterns on the next line
        // cause a listing that finds both this folder and "other/x", so both must start out
        // hidden.
        std::filesystem::create_directories(temporary.path() / "code" / "new");
        setPatterns(host, path("code") + "/*\n" + path("other/x"));
        stopHost();
    }
    Host& host = startHost();
    settle(host);
    EXPECT_FALSE(host.projects()->isShown(path("code/b")));
    EXPECT_TRUE(host.projects()->isShown(path("code/a9"))) << "listed while new projects were shown";
    EXPECT_FALSE(host.projects()->isShown(path("code/new"))) << "found after new projects were hidden";
    EXPECT_FALSE(host.projects()->isShown(path("other/x")));
    EXPECT_EQ(host.projects()->tint(path("code/A")), ProjectTint::accent);
    // No tint was set for this project, so it has the initial one worked out from its path.
    EXPECT_EQ(host.projects()->tint(path("code/b")), initialProjectTint(path("code/b")));
    EXPECT_EQ(host.projects()->focused(), path("code/A"));
    // Nothing set this folder directly: it follows the focused project.
    EXPECT_EQ(host.projects()->newSessionFolder(), path("code/A"));
    EXPECT_EQ(host.projects()->workspace(), path("other"));
    std::vector<std::string> shown;
    for (const Project& project : host.projects()->shown()) shown.push_back(project.path);
    EXPECT_EQ(shown, (std::vector<std::string>{path("code/A"), path("code/a9"), path("code/a10")}));
}

TEST_F(ProjectsTest, AFolderMadeUnderAPatternBecomesAProject) {
    Host& host = startHost();
    setPatterns(host, path("code") + "/*");
    // Made after the first listing and with the setting left alone, so only the watch on the
    // folder can bring it in.
    std::filesystem::create_directories(temporary.path() / "code" / "fresh");
    // The change arrives, then the watch's second of latency passes on the manual clock.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    loop.advance(std::chrono::seconds(1));
    settle(host);
    std::vector<std::string> found = projects(host);
    EXPECT_NE(std::ranges::find(found, path("code/fresh")), found.end());
}

}  // namespace
}  // namespace vexo::host
