// The projects model on the fake host: the stored sort, entering projects and following routes and
// the host's focus, the live sessions, the default parent folder, and reading documents.

#include "GitShim.h"
#include "WorkbenchFixture.h"

#include "Kit/Pages.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;

struct Model : ::testing::Test, testing::WorkbenchFixture {};

TEST_F(Model, TheSortIsRestoredFromStorageAndWrittenBack) {
    struct Case {
        std::optional<std::string> stored;  // JSON text
        ProjectsModel::Sort sort;
    };
    for (const Case& c : {Case{std::nullopt, ProjectsModel::Sort::recent}, Case{"\"Name\"", ProjectsModel::Sort::name},
                          Case{"\"name\"", ProjectsModel::Sort::recent}, Case{"3", ProjectsModel::Sort::recent}}) {
        SCOPED_TRACE(c.stored.value_or("nothing"));
        host->storage.clear();
        if (c.stored) host->storage[{"projects", "sort"}] = Data(c.stored->begin(), c.stored->end());
        auto fresh = ProjectsModel::make(host->makeScope("projects"));
        EXPECT_EQ(fresh->sort(), c.sort);
        const Data& written = host->storage[{"projects", "sort"}];
        EXPECT_EQ(std::string(written.begin(), written.end()), "\"" + std::string(toString(c.sort)) + "\"");
    }
    std::size_t stores = host->stores.size();
    make().setSort(ProjectsModel::Sort::recent);
    EXPECT_EQ(host->stores.size(), stores + 2);  // construction writes once, and so does every assignment
}

TEST_F(Model, EnteringAProjectFocusesItReadsItsDocsAndShowsItsPage) {
    std::string app = git.committed("app", {{"docs/a.md", "# A"}}).string();
    addProject(app);
    started();
    projects->focus(app);
    std::int64_t revision = model->revision.peek();
    model->enter(app);  // already focused: no second focus call, so no projects change
    EXPECT_EQ(model->revision.peek(), revision);
    EXPECT_EQ(pages->current(), ProjectsModel::projectPage);
    EXPECT_EQ(pages->route(), "project/" + app);
    EXPECT_EQ(model->page.peek(), app);
    ASSERT_TRUE(until([&] { return model->docs.peek().contains(app); }));
    EXPECT_EQ(model->docs.peek().at(app).docs.size(), 1u);

    // Without a path and without a focus: the Projects page, and no focus call.
    projects->focusedFolder.reset();
    model->enter(std::nullopt);
    EXPECT_EQ(pages->current(), ProjectsModel::indexPage);
}

TEST_F(Model, RoutesOpenProjectsOrTheSheetAndOthersAreIgnored) {
    std::string app = scratch.folder("app").string();
    started();
    pages->show(std::string(ProjectsModel::projectPage), "project/" + app);
    EXPECT_EQ(model->page.peek(), app);
    EXPECT_EQ(projects->focused(), app);
    model->routed("elsewhere/x");
    model->routed(std::nullopt);
    EXPECT_EQ(model->page.peek(), app);
    EXPECT_FALSE(model->creating.peek());

    // The Projects page with "new" opens the sheet once and clears the route.
    pages->show(std::string(ProjectsModel::indexPage), "new");
    EXPECT_TRUE(model->creating.peek());
    EXPECT_EQ(pages->route(), std::nullopt);
    model->creating.set(false);
    pages->show(std::string(PagesID::stage));
    pages->show(std::string(ProjectsModel::indexPage));
    EXPECT_FALSE(model->creating.peek());
    model->newProject();
    EXPECT_TRUE(model->creating.peek());
}

TEST_F(Model, AFocusChangedElsewhereMovesAnOpenProjectPageAlong) {
    std::string a = scratch.folder("a").string(), b = scratch.folder("b").string();
    addProject(a);
    addProject(b);
    started();
    model->enter(a);
    // The host's own report of the focus the model asked for does not navigate again.
    EXPECT_EQ(pages->route(), "project/" + a);
    std::size_t shows = pages->calls.size();
    projects->changed();
    EXPECT_EQ(pages->calls.size(), shows);

    projects->focus(b);  // the host's project switcher
    EXPECT_EQ(model->page.peek(), b);
    EXPECT_EQ(pages->route(), "project/" + b);
    projects->focus(std::nullopt);
    EXPECT_EQ(pages->current(), ProjectsModel::indexPage);
    // On the Projects page a focus change only moves along what the model saw.
    projects->focus(a);
    EXPECT_EQ(pages->current(), ProjectsModel::indexPage);
}

TEST_F(Model, OnlyAChangedSessionRaisesTheRevision) {
    auto& sessions = *host->fakeSessions;
    SessionInfo agent{SessionID("s1"), "claude", "/w/app", "Title", SessionActivity::working()};
    SessionInfo twin{SessionID("s1"), "claude", "/w/app", "Twin", SessionActivity::idle()};
    sessions.sessions = {agent, twin, SessionInfo{SessionID("shell"), std::nullopt, "/w", std::nullopt,
                                                   SessionActivity::idle()}};
    started();
    EXPECT_EQ(model->liveSessions().size(), 2u);  // the shell is no agent session
    EXPECT_EQ(model->liveActivity().at("s1"), SessionActivity::working());  // the first of a repeated id
    std::int64_t revision = model->revision.peek();
    sessions.setSessions(sessions.sessions);
    EXPECT_EQ(model->revision.peek(), revision);
    agent.title = "Renamed";
    sessions.setSessions({agent});
    EXPECT_EQ(model->revision.peek(), revision + 1);
}

TEST_F(Model, TheDefaultParentFolderComesFromThePatterns) {
    struct Case {
        std::optional<std::vector<std::string>> patterns;
        std::string parent;
    };
    make();
    for (const Case& c : {Case{std::vector<std::string>{"~/code/*", "~/work/*"}, "~/code"},
                          Case{std::vector<std::string>{"~/a*/*", "/srv/sites/*"}, "/srv/sites"},
                          Case{std::vector<std::string>{"~/plain", "~/x/*/y"}, "~"}, Case{std::vector<std::string>{}, "~"},
                          Case{std::nullopt, "~"}}) {
        projects->patternList = c.patterns;
        EXPECT_EQ(model->newProjectParent(), c.parent);
    }
}

TEST_F(Model, GitChangesReadThatFolderAgainAndNoOther) {
    testing::GitShim shim(scratch.folder("shim"));
    std::string app = git.committed("app", {{"a.txt", "a"}}).string();
    std::string other = git.committed("other", {{"a.txt", "a"}}).string();
    make(GitCommand(shim.program()));
    started();
    model->facts()->load({app, other});
    ASSERT_TRUE(until([&] { return !model->facts()->isLoading(); }));
    shim.clear();
    model->gitChanged(app);
    ASSERT_TRUE(until([&] { return !model->facts()->isLoading() && model->docs.peek().contains(app); }));
    for (const std::string& run : shim.runs()) EXPECT_NE(run.find(" -C " + app + " "), std::string::npos) << run;
    EXPECT_FALSE(shim.runs().empty());
}

TEST_F(Model, TildeWritesTheHomeFolderShort) {
    std::string home = (scratch.path() / "home").string();
    EXPECT_EQ(ProjectsModel::tilde(home), "~");
    EXPECT_EQ(ProjectsModel::tilde(home + "/code/app"), "~/code/app");
    EXPECT_EQ(ProjectsModel::tilde(home + "-other/app"), home + "-other/app");
    EXPECT_EQ(ProjectsModel::tilde("/srv/app"), "/srv/app");
}

}  // namespace
}  // namespace vexo::workbench
