// Tests of the thread list's view of the model: filtering, sections, projects and placeholder.

#include "ModelFixture.h"
#include "RecordIds.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

using testing::ids;

// Sets up five codex threads, one to five seconds old, and checks how the model's lists arrange
// them under a filter, a focused project and project patterns. "here" has a session and a tab,
// "run" a session and a process but no tab, "else" only a process, and the other two nothing,
// which decides the section each falls in. The fixture starts the model itself, so tests change
// the filter, page or project fakes afterwards and read the lists again. usePatterns() switches
// the projects from grouping by folder to the given list.
struct ListFixture : ModelFixture {
    ListFixture() {
        Date t = now();
        // The age is taken off one shared moment, so the order from newest to oldest is exact and
        // the expected lists can rely on it.
        auto thread = [&](std::string id, std::optional<std::string> folder, std::chrono::seconds age, std::string title) {
            return AgentThread{.id = SessionID(std::move(id)), .agent = "codex", .title = std::move(title),
                               .folder = std::move(folder), .updated = t - age};
        };
        sessions->agentThreads = {thread("here", "/w/shop", 1s, "Checkout flow"),
                                  thread("run", "/w/shop/api", 2s, "API work"),
                                  thread("else", "/w/lib", 3s, "Library port"),
                                  thread("recent", "/x/shop", 4s, "Other shop"),
                                  thread("loose", std::nullopt, 5s, "No folder")};
        // Indexes into the list above: 1 is "run" and 2 is "else".
        sessions->agentThreads[1].running = AgentThread::Running{11, SessionActivity::working()};
        sessions->agentThreads[2].running = AgentThread::Running{12, SessionActivity::idle()};
        sessions->sessions = {SessionInfo{.id = "here", .agent = "codex", .activity = SessionActivity::idle()},
                                 SessionInfo{.id = "run", .agent = "codex", .activity = SessionActivity::working()}};
        host->fakeWorkspace->tabs = {OpenTab{TabInfo{UUID::random(), "vexo.session", "t"},
                                             Data{'{', '"', 't', 'h', 'r', 'e', 'a', 'd', '"', ':', '"', 'h', 'e', 'r',
                                                  'e', '"', '}'}}};
        started();
    }
    void usePatterns() {
        projects->patternList = std::vector<std::string>{"/w/*", "/x/*"};
        // "/w" is flagged true and never shows up as a project in the expectations; the entries
        // flagged false do unless they are hidden.
        projects->projects = {{"/w", true}, {"/w/shop", false}, {"/w/lib", false}, {"/w/empty", false},
                                 {"/w/hidden", false}, {"/x/shop", false}};
        projects->hidden = {"/w/hidden"};
        // The fields are set directly, so the model has to be told that they changed.
        projects->changed();
    }
};

TEST(ThreadList, SectionsSortShownThreadsByWhereTheyRun) {
    ListFixture f;
    ThreadsModel::Sections sections = f.model->sections();
    EXPECT_EQ(ids(sections.here), std::vector<std::string>{"here"});
    EXPECT_EQ(ids(sections.running), std::vector<std::string>{"run"});
    EXPECT_EQ(ids(sections.elsewhere), std::vector<std::string>{"else"});
    EXPECT_EQ(ids(sections.recent), (std::vector<std::string>{"recent", "loose"}));

    // Case is ignored and the folder is searched too: "here" and "run" have no "shop" in their
    // titles but match through "/w/shop".
    f.model->setFilter("SHOP");
    EXPECT_EQ(ids(f.model->shown()), (std::vector<std::string>{"here", "run", "recent"}));
    f.model->setFilter("");
    // The project's folder is compared without regard to case and also holds threads in folders
    // below it, such as "/w/shop/api".
    f.projects->focusedFolder = "/W/Shop";
    EXPECT_EQ(ids(f.model->shown()), (std::vector<std::string>{"here", "run"}));  // no folder: never held
}

TEST(ThreadList, ProjectsWithPatternsListShownProjectsByName) {
    ListFixture f;
    f.usePatterns();
    auto projects = f.model->projects();
    std::vector<std::string> folders;
    for (const auto& project : projects) folders.push_back(project.folder);
    // Sorted by the last part of the path, with the full path deciding between the two named
    // "shop". "/w/empty" is listed without any threads, while "/w/hidden" is left out.
    EXPECT_EQ(folders, (std::vector<std::string>{"/w/empty", "/w/lib", "/w/shop", "/x/shop"}));
    EXPECT_TRUE(projects[0].threads.empty());
    EXPECT_EQ(ids(projects[2].threads), (std::vector<std::string>{"here", "run"}));

    f.model->setFilter("flow");  // matches one thread of /w/shop only
    projects = f.model->projects();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(ids(projects[0].threads), std::vector<std::string>{"here"});
    // A project whose name matches keeps threads that don't match themselves, unlike the filter
    // before, which kept only the matching one.
    f.model->setFilter("SHO");  // matches the names: all their threads
    projects = f.model->projects();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].folder, "/w/shop");
    EXPECT_EQ(ids(projects[0].threads), (std::vector<std::string>{"here", "run"}));

    EXPECT_TRUE(f.model->hasHidden());
    f.model->showHidden();
    EXPECT_FALSE(f.model->hasHidden());
    f.model->hide("/w/lib");
    EXPECT_TRUE(f.projects->hidden.contains("/w/lib"));
    // A folder belongs to the project above it, however deep it lies.
    EXPECT_EQ(f.model->project("/w/shop/api/src"), "/w/shop");
}

TEST(ThreadList, ProjectsWithoutPatternsGroupByFolder) {
    ListFixture f;
    std::vector<std::string> folders;
    for (const auto& project : f.model->projects()) folders.push_back(project.folder);
    // Without patterns each folder that has a thread is a project, so "/w/shop/api" stands apart
    // from "/w/shop". The thread without a folder adds none.
    EXPECT_EQ(folders, (std::vector<std::string>{"/w/shop/api", "/w/lib", "/w/shop", "/x/shop"}));
    EXPECT_FALSE(f.model->hasPatterns());
    EXPECT_FALSE(f.model->hasHidden());
}

TEST(ThreadList, PlaceholderCountsThreadsOrProjects) {
    ListFixture f;
    EXPECT_EQ(f.model->placeholder(), "Filter 5 threads");
    f.projects->focusedFolder = "/w/shop";
    // "here" and "run" are in the project, which is named by the last part of its folder. A count
    // of one takes the singular.
    EXPECT_EQ(f.model->placeholder(), "Filter 2 threads in shop");
    f.projects->focusedFolder = "/w/lib";
    EXPECT_EQ(f.model->placeholder(), "Filter 1 thread in lib");
    f.model->setPage(ThreadsModel::Page::projects);
    // The focused folder is still set but does not narrow the projects: all four folders with
    // threads count.
    EXPECT_EQ(f.model->placeholder(), "Filter 4 projects");
    f.usePatterns();
    // Hiding one of the four listed projects leaves three; the count is taken from the hidden set
    // as it is now, without changed().
    f.projects->hidden.insert("/w/empty");
    EXPECT_EQ(f.model->placeholder(), "Filter 3 projects");  // shown projects, not their base

    // No threads at all: the count is zero, with the plural.
    ModelFixture empty;
    empty.started();
    EXPECT_EQ(empty.model->placeholder(), "Filter 0 threads");
    empty.model->setPage(ThreadsModel::Page::projects);
    EXPECT_EQ(empty.model->placeholder(), "Filter 0 projects");
}

TEST(ThreadList, SelectingOneThreadOpensItUnlessRenaming) {
    ListFixture f;
    // Selecting several threads opens none of them.
    f.model->userSelected({"recent", "loose"});
    EXPECT_TRUE(f.sessions->shown.empty());
    // While a thread is being renamed, selecting it must not open it; once the renaming ends, the
    // same selection does.
    f.model->setRenaming("recent");
    f.model->userSelected({"recent"});
    EXPECT_TRUE(f.sessions->shown.empty());
    f.model->setRenaming(std::nullopt);
    f.model->userSelected({"recent"});
    EXPECT_EQ(f.sessions->shown, std::vector<SessionID>{"recent"});
    EXPECT_EQ(f.model->selection().peek(), std::set<std::string>{"recent"});

    f.model->focusFilter();
    // The request is a number that the first call brings to 1.
    EXPECT_EQ(f.model->filterFocusRequest().peek(), 1);
}

}  // namespace
}  // namespace vexo::strands
