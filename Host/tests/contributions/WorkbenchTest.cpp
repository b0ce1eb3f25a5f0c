// The projects plug-in in the host: over the host's own projects (real repositories matched by a
// folder pattern) it draws the Projects page with branches and changes and a project page with its
// sections as HTML, and its file search and main-branch timeline answer through the host.

#include "HostFixture.h"

#include "Kit/Pages.h"
#include "Kit/Threads.h"

#include "TestSupport/GitRepositories.h"
#include "UI/Driver.h"
#include "TestSupport/GiveUp.h"

namespace vexo::host {
namespace {

using testing::HostFixture;
using namespace std::chrono_literals;

// Runs the real projects plug-in in a host over two git repositories built for each test, and
// checks its pages, file search and timeline. The constructor creates the repositories, and
// started() then loads the plug-in, points the host at their folder and waits until they are
// listed. Facts about the repositories arrive while the loop runs, so tests wait for a text to
// appear before they read the page's HTML. Commits and threads are dated from the fixture's clock,
// which keeps their ages and order predictable.
class WorkbenchTest : public HostFixture {
protected:
    vexo::testing::GitSandbox git{temporary.path() / "git"};
    std::filesystem::path code = temporary.path() / "code";
    std::string app, site;

    WorkbenchTest() {
        std::filesystem::create_directories(code);
        // Gives the commit time as whole seconds since the epoch, counted back from the test's
        // clock and not from the time of the run.
        auto ago = [this](std::chrono::hours hours) {
            return std::chrono::duration_cast<std::chrono::seconds>((clock->wallNow() - hours).time_since_epoch()).count();
        };
        app = (code / "app").string();
        std::filesystem::create_directories(app);
        git.git(app, {"init", "-q", "-b", "main"});
        git.write(app, "docs/guide.md", "# Getting going\n");
        git.write(app, "src/menu.json", "{}");
        git.commit(app, "Add the guide", ago(1h));
        // Written after the commit and left uncommitted: this is the one change that the pages
        // report as "1 changed".
        git.write(app, "src/menu.json", "{\"a\":1}");
        site = (code / "site").string();
        std::filesystem::create_directories(site);
        // A main branch with another name, so the tests notice if "main" is assumed for all
        // repositories.
        git.git(site, {"init", "-q", "-b", "master"});
        git.write(site, "index.html", "<p>");
        git.commit(site, "First page", ago(2h));
    }

    Host& started() {
        addPlugins({"libWorkbench.so"});
        Host& host = startHost();
        host.loadPlugins();
        // The pattern matches the folders directly under code, which are app and site.
        host.setSetting("vexo", std::string(HostProjects::patternsKey), SettingValue(code.string() + "/*"));
        loop.runUntilIdle();
        // Waits for the listing to end and for three projects, one more than the two repositories
        // made here. Returning earlier would let a test build a page over an incomplete list.
        loop.runUntil([&] { return !host.projectList()->listing() && host.projects()->all().size() == 3; });
        return host;
    }

    // The page's view as the host builds it, in a window-sized hosting view.
    std::shared_ptr<ui::HostingView> page(Host& host, const std::string& id) {
        auto entry = host.contributions().find(ContributionKind::pages, id);
        EXPECT_TRUE(entry);
        // The cast gives null if the page is not drawn by a hosting view, and the next line
        // depends on it.
        auto view = std::dynamic_pointer_cast<ui::HostingView>(
            entry->contribution.as<Contribution::Page>()->view.makeNSView(PluginView::Sizing::fill));
        // The view is given its size here, since no window lays it out.
        view->setFrame({{0, 0}, {1200, 900}});
        return view;
    }
};

TEST_F(WorkbenchTest, TheProjectsPageShowsBranchesAndChanges) {
    Host& host = started();
    ui::Rendered projects(page(host, "projects.projects"));
    EXPECT_TRUE(projects.find(ui::byLabel("app project")).exists());
    // The project's name is there from the start, but its branch is known only later. Once
    // "master" is shown, the change count is expected without further waiting.
    ASSERT_TRUE(loop.runUntil([&] { return projects.find(ui::byText("master")).exists(); }, vexo::testing::kGiveUp));
    ASSERT_TRUE(projects.find(ui::byText("\u00b7 1 changed")).exists());
    std::string html = projects.html();
    for (const char* text : {">Projects<", ">app<", ">site<", ">main<", ">master<", "\u00b7 1 changed", "No threads yet"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // The facts are kept in the plug-in's data folder for the next start.
    ASSERT_TRUE(host.dataFolder("projects"));
    // The facts are written separately from the drawing, so the test waits for the file too.
    EXPECT_TRUE(loop.runUntil(
        [&] { return std::filesystem::exists(host.dataFolder("projects")->filePath() + "/project-facts.json"); }));
}

TEST_F(WorkbenchTest, AProjectPageShowsItsHeaderAndSections) {
    Host& host = started();
    // The second thread works in app/src and still belongs to app. Being blocked puts it under
    // "Needs you", while the idle one is listed under "Recent threads".
    host.threads()->publish({ThreadSummary{"t1", "claude", "Write the guide", app, clock->wallNow() - 10min, std::nullopt,
                                           SessionActivity::idle()},
                             ThreadSummary{"t2", "codex", "Fix the menu", app + "/src", clock->wallNow() - 5min,
                                           std::nullopt, SessionActivity::blocked()}},
                            "tester");
    // The route is "project/" followed by the absolute path, so it holds two slashes in a row.
    host.pages()->show("projects.project", "project/" + app);
    ui::Rendered project(page(host, "projects.project"));
    // The Docs section depends on the contents of the repository, so its appearance is the sign
    // that the page can be read.
    ASSERT_TRUE(loop.runUntil([&] { return project.find(ui::byText("Docs")).exists(); }, vexo::testing::kGiveUp));
    std::string html = project.html();
    for (const char* text : {">app<", ">Needs you<", ">Fix the menu<", "Waiting for you \u00b7 src \u00b7 Codex",
                             ">Recent threads<", ">Write the guide<", ">Docs<", ">On main<", ">Getting going<",
                             "main", "1 changed"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // Showing a project's page also makes it the focused project.
    EXPECT_EQ(host.projects()->focused(), app);
}

TEST_F(WorkbenchTest, SearchAndTimelineAnswerThroughTheHost) {
    Host& host = started();
    // The query need not be a connected piece of the path: "mn" fits menu and "js" fits json, so
    // only src/menu.json is found.
    std::vector<SearchGroup> groups = rt::runToCompletionForTesting(loop, host.search().search("mn js"), vexo::testing::kGiveUp);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].provider, "projects.files");
    EXPECT_EQ(groups[0].title, "Files");
    ASSERT_EQ(groups[0].results.size(), 1u);
    EXPECT_EQ(groups[0].results[0].id, app + "/src/menu.json");
    // The subtitle is the project's name followed by the file's folder within it.
    EXPECT_EQ(groups[0].results[0].subtitle, "app/src");
    EXPECT_EQ(groups[0].results[0].symbol, "curlybraces");

    host.threads()->publish({ThreadSummary{"t1", "claude", "Guide", app, clock->wallNow() - 1h, std::nullopt, std::nullopt},
                             ThreadSummary{"t2", "claude", "Page", site, clock->wallNow() - 2h, std::nullopt, std::nullopt}},
                            "tester");
    // Each repository has one commit, app's an hour old and site's two, so app comes first. The
    // uncommitted edit and the published threads give no lines of their own.
    std::vector<TimelineLine> lines = rt::runToCompletionForTesting(loop, host.search().timeline(clock->wallNow() - 24h), vexo::testing::kGiveUp);
    std::vector<std::string> titles;
    for (const TimelineLine& line : lines) titles.push_back(line.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"1 commits landed on main in app", "1 commits landed on master in site"}));
}

}  // namespace
}  // namespace vexo::host
