// The project page, headless: which folder, the split and stacked layouts with their widths and
// spacing, the header's chips and menus, the thread and document lists, and following the lead.

#include "HostingSide.h"
#include "ProjectPage/DocList.h"
#include "ProjectPage/ProjectHeader.h"
#include "ProjectPage/ProjectPageView.h"
#include "ProjectPage/ThreadList.h"
#include "WorkbenchFixture.h"

#include "Kit/Coding.h"
#include "Kit/Pages.h"
#include "Kit/ProjectSections.h"

#include "UI/Services/Pasteboard.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <map>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;
using ui::byID;
using ui::byLabel;
using ui::byRole;
using ui::bySymbol;
using ui::byText;
using ui::Role;

// Fixture for these tests. It keeps the folder whose page is shown and the handles of the sections
// a test registers. A test may put a real folder in place of the made-up path, and does so before
// calling started().
struct ProjectPage : ::testing::Test, testing::WorkbenchFixture {
    std::string app = "/w/app";
    // One removal function for each section added; calling it takes the section out of the
    // registry again.
    std::vector<Off> sections;

    // The section registry is shared by the whole process, so a section left in it would show up
    // on the pages of later tests.
    ~ProjectPage() {
        for (Off& off : sections) off();
    }
    // A section of another plug-in: its content is a text naming it, and the flag it was given.
    void section(const std::string& id, std::int64_t order, ProjectSection::Placement placement, bool shows = true) {
        // The fixed answer of the predicate stands for a section that does or does not want to
        // show in a folder. The handle must be kept, or the destructor could not remove the
        // section.
        sections.push_back(ProjectSections::shared()->add(ProjectSection{
            id, "Title " + id, order, placement, [shows](const std::string&) { return shows; }, [id](const std::string&) {
                // The flag is read inside the Lazy body, so the text tells in which placement the
                // section was really built: "id in column" beside the main part, the bare id when
                // stacked.
                return ui::Lazy([id] { return ui::Text(id + (ui::env()[projectSectionIsColumn] ? " in column" : "")); });
            }}));
    }
    // Replaces the facts of the folder under test and leaves those of other folders. The map is
    // copied, changed and set as a whole, so a view already on screen gets the new value and a
    // test can step through several facts with one header.
    void facts(ProjectFacts value) {
        auto known = model->docs.peek();
        known[app] = std::move(value);
        model->docs.set(known);
    }
};

// One side section is enough to ask for the split, but the page must also be at least 980 points
// wide.
TEST_F(ProjectPage, TheLayoutSplitsFrom980PointsWhenASectionAsksForTheSide) {
    started();
    section("chat.lead", 0, ProjectSection::Placement::side);
    section("review.waiting", 1, ProjectSection::Placement::main);
    // This section asks for the side too, but its predicate says no, so it must appear in neither
    // layout.
    section("hidden.one", 2, ProjectSection::Placement::side, false);
    struct Case {
        double width;
        bool split;
        double side;
    };
    // The expected widths fit 38 percent of the page, held between 380 and 520: 1200 gives 456,
    // 980 would give 372.4 and is raised to 380, and 1500 would give 570 and is cut to 520. 979
    // and 980 are the two sides of the threshold.
    for (const Case& c : {Case{979, false, 0}, Case{980, true, 380}, Case{1000, true, 380}, Case{1200, true, 456},
                          Case{1500, true, 520}, Case{2000, true, 520}}) {
        SCOPED_TRACE(c.width);
        auto page = show(ProjectPageView(model, app), {c.width, 900});
        EXPECT_EQ(page.find(byID("side-column")).exists(), c.split);
        EXPECT_FALSE(page.find(byText("hidden.one")).exists());
        if (c.split) {
            EXPECT_EQ(page.find(byID("side-column")).frames().back().width, c.side);
            // In the column the section is told so through the environment, and the page leaves
            // out the title it would draw above a stacked section.
            EXPECT_TRUE(page.find(byText("chat.lead in column")).exists());
            EXPECT_FALSE(page.find(byText("Title chat.lead")).exists());
        } else {
            // Stacked: the side section stands at its place with its title, not as a column.
            EXPECT_TRUE(page.find(byText("chat.lead")).exists());
            EXPECT_TRUE(page.find(byText("Title chat.lead")).exists());
        }
    }
}

// The first section keeps 28 points from the header and the next one 34 from the section before
// it. The order numbers 1 and 2 decide which comes first.
TEST_F(ProjectPage, SectionsFollowTheHeaderThe28Then34PointsApart) {
    started();
    section("a.first", 1, ProjectSection::Placement::main);
    section("b.second", 2, ProjectSection::Placement::main);
    // 1400 points would be wide enough for a split, so the missing column below comes from the
    // placements and not from the width.
    auto page = show(ProjectPageView(model, app), {1400, 900});
    EXPECT_FALSE(page.find(byID("side-column")).exists());  // every section is main: stacked
    EXPECT_EQ(page.find(byID("a.first")).padding().top, 28);
    EXPECT_EQ(page.find(byID("b.second")).padding().top, 34);
    EXPECT_TRUE(page.find(byText("Title a.first")).isHeader());
    EXPECT_EQ(page.find(byText("Title a.first")).font().size, 15);
}

TEST_F(ProjectPage, TheHostShowsThePageFolderElseTheFocusedOneAndReadsItsDocs) {
    // A real repository with one committed document, because the model reads the documents from
    // the folder itself.
    std::string repo = git.committed("repo", {{"docs/a.md", "# A"}}).string();
    started();
    auto host = show(ProjectPageHost(model));
    // No page folder is set and nothing is focused yet, so the host has no project to show.
    EXPECT_FALSE(host.find(byText("repo")).exists());
    projects->focus(repo);
    ASSERT_TRUE(host.find(byText("repo")).exists());
    // The documents arrive some time after the focus changes. The wait must succeed before the
    // next line, since at() throws for a folder that is not in the map.
    ASSERT_TRUE(until([&] { return model->docs.peek().contains(repo); }));
    EXPECT_EQ(model->docs.peek().at(repo).docs.size(), 1u);
}

TEST_F(ProjectPage, TheHeaderChipsAndTheirMenus) {
    started();
    auto header = show(ProjectHeader(model, app));
    EXPECT_TRUE(header.find(byText("A")).exists());
    EXPECT_FALSE(header.find(byID("branch")).exists());  // no facts yet
    // The values are, in order: whether the folder is a repository, its current branch, the
    // changed files, the commits ahead and behind, the branch the documents are listed under, and
    // the documents.
    facts({true, "main", 0, 0, 0, "main", {}});
    EXPECT_TRUE(header.find(byID("branch")).exists());
    EXPECT_FALSE(header.find(byID("changes")).exists());

    struct Case {
        std::int64_t changed, ahead, behind;
        std::string title;
        std::vector<std::string> items;
    };
    // The arrows and the upstream lines appear just for counts above zero, and one commit is
    // written in the singular. With neither ahead nor behind, the upstream group goes together
    // with its separator, so two separators never meet.
    for (const Case& c : {
             Case{1, 0, 0, "main", {"Copy Branch Name", "-", "Open Terminal"}},
             Case{12, 1, 0, "main \u21911", {"Copy Branch Name", "-", "1 commit ahead of its upstream", "-", "Open Terminal"}},
             Case{0, 0, 3, "main \u21933", {"Copy Branch Name", "-", "3 commits behind its upstream", "-", "Open Terminal"}},
             Case{0, 2, 13, "main \u21912 \u219313",
                  {"Copy Branch Name", "-", "2 commits ahead of its upstream", "13 commits behind its upstream", "-",
                   "Open Terminal"}},
         }) {
        SCOPED_TRACE(c.title);
        facts({true, "main", c.changed, c.ahead, c.behind, "main", {}});
        // The chip is looked up again in each round because the facts have just changed under the
        // same header.
        auto chip = header.find(byID("branch"));
        EXPECT_EQ(chip.help(), "Branch main");
        EXPECT_TRUE(chip.find(byText(c.title)).exists());
        std::vector<std::string> items;
        // Flattens the chip and its menu into a list, with "-" for a separator. Plain texts are
        // the upstream lines, which cannot be chosen. The chip's own title and the texts inside
        // menu items are skipped, or they would be listed as extra entries.
        for (const ui::Node& item : chip.findAll(byRole(Role::menuItem) || byRole(Role::separator) || byRole(Role::staticText)))
            if (item.role() == Role::separator) items.push_back("-");
            else if (item.role() == Role::menuItem) items.push_back(*item.accessibilityLabel());
            else if (item.parent().role() != Role::menuItem && item.text() != c.title) items.push_back(item.text());
        EXPECT_EQ(items, c.items);
        if (c.changed) {
            auto changes = header.find(byID("changes"));
            EXPECT_TRUE(changes.find(byText(std::to_string(c.changed) + " changed")).exists());
            EXPECT_EQ(changes.find(byText(std::to_string(c.changed) + " changed")).color(),
                      Appearance::system().colors.warning.resolve({}));
            EXPECT_EQ(changes.help(), "Open the changes in the workspace");
        } else {
            EXPECT_FALSE(header.find(byID("changes")).exists());
        }
    }
    // A repository without a current branch shows no branch chip; a folder that is no repository
    // shows neither chip.
    facts({true, std::nullopt, 2, 0, 0, "main", {}});
    // The two chips are independent: without a current branch the two changed files are still
    // reported.
    EXPECT_FALSE(header.find(byID("branch")).exists());
    EXPECT_TRUE(header.find(byID("changes")).exists());
    // The count of changed files stays 2, so it is the repository flag that hides the chip here.
    facts({false, std::nullopt, 2, 0, 0, std::nullopt, {}});
    EXPECT_FALSE(header.find(byID("changes")).exists());
}

TEST_F(ProjectPage, TheHeaderActionsCopyOpenAndLeave) {
    // A real folder replaces the made-up path. Its last part is "app", which the label of the new
    // thread item below repeats.
    app = scratch.folder("app").string();
    started();
    facts({true, "main", 0, 0, 0, "main", {}});
    auto header = show(ProjectHeader(model, app));
    auto& pasteboard = ui::Pasteboard::general();
    EXPECT_TRUE(header.find(byLabel("Copy Branch Name")).tap());
    // Each copy replaces what was on the pasteboard, so there is one item after the first copy and
    // still one after the second.
    EXPECT_EQ(pasteboard.items().size(), 1u);
    EXPECT_EQ(pasteboard.string(), "main");
    EXPECT_TRUE(header.find(byLabel("Copy Path")).tap());
    EXPECT_EQ(pasteboard.items().size(), 1u);
    EXPECT_EQ(pasteboard.string(), app);

    auto more = header.find(byRole(Role::menu) && byLabel("More"));
    EXPECT_EQ(more.help(), "More");
    std::vector<std::string> items;
    for (const ui::Node& item : more.findAll(byRole(Role::menuItem) || byRole(Role::separator)))
        items.push_back(item.role() == Role::separator ? "-" : *item.accessibilityLabel());
    EXPECT_EQ(items.front(), "New Thread in app");
    EXPECT_EQ(items[1], "-");  // no hosting side: no deploy
    EXPECT_EQ(items.back(), "Show All Projects");

    // The branch chip's menu has an item with the same label, so the role is needed to reach the
    // button in the header.
    EXPECT_TRUE(header.find(byLabel("Open Terminal") && byRole(Role::button)).tap());
    // The reference points into the list of recorded calls and holds as long as no further tab is
    // opened.
    const auto& call = host->fakeWorkspace->openTabCalls.back();
    EXPECT_EQ(call.type, "vexo.terminal");
    EXPECT_EQ(call.placement, TabPlacement::focusedPane);
    // The terminal gets its folder as JSON bytes, an object with "directory" as its one key. A
    // further key would fail the size check.
    base::Json state = readJSONBytes(*call.state);
    ASSERT_TRUE(state.asObject());
    EXPECT_EQ(state.asObject()->size(), 1u);
    EXPECT_EQ(*state.find("directory")->asString(), app);
    // Opening the terminal also leaves the project page for the stage, where the new tab is.
    EXPECT_EQ(pages->current(), PagesID::stage);

    EXPECT_TRUE(header.find(byLabel("Reveal in File Manager")).tap());
    EXPECT_FALSE(opened.empty());
    EXPECT_TRUE(header.find(byLabel("Show All Projects")).tap());
    EXPECT_EQ(pages->current(), ProjectsModel::indexPage);
}

// A hosting side that knows one record per folder and counts deploys.
struct FakeHosting : HostingSide {
    std::map<std::string, HostedProject> records;
    std::vector<std::string> deployed;
    // A folder without a record gives no value, which the header takes as not hosted.
    std::optional<HostedProject> hosted(const std::string& path) override {
        auto found = records.find(path);
        return found == records.end() ? std::nullopt : std::optional(found->second);
    }
    // The path is taken by value, so the coroutine owns its copy even when the caller's string is
    // gone before the body runs.
    rt::Task<void> deploy(std::string path) override {
        deployed.push_back(path);
        co_return;
    }
    ui::View newProjectSheet(std::function<void()>) override { return ui::Text("sheet"); }
};

TEST_F(ProjectPage, TheProductionChipOpensOnlyWebAddressesAndHostedProjectsDeploy) {
    started();
    auto hosting = std::make_shared<FakeHosting>();
    model->setHosting(hosting);
    struct Case {
        std::optional<std::string> production;
        std::string title;  // empty: no chip
        bool opens;
    };
    // The title is the host alone, without scheme, port or path: percent escapes stay as written
    // and an IPv6 address keeps its brackets. Addresses that are neither http nor https get the
    // title "Production", and tapping the chip opens nothing. Without an address there is no chip.
    for (const Case& c : {Case{"https://my%20site.example:8443/x", "my%20site.example", true},
                          Case{"http://[::1]:3000", "[::1]", true}, Case{"file:///etc/passwd", "Production", false},
                          Case{"javascript:alert(1)", "Production", false}, Case{std::nullopt, "", false}}) {
        SCOPED_TRACE(c.title);
        HostedProject record;
        record.production = c.production ? std::optional(URL(*c.production)) : std::nullopt;
        hosting->records[app] = record;
        // Emptied in each round, so the size checked below counts the openings of this case alone.
        opened.clear();
        // The records are a plain map that notifies nobody, so each case shows a new header to
        // read the changed record.
        auto header = show(ProjectHeader(model, app));
        auto chip = header.find(byID("production"));
        ASSERT_EQ(chip.exists(), !c.title.empty());
        if (chip.exists()) {
            EXPECT_TRUE(chip.find(byText(c.title)).exists());
            EXPECT_EQ(chip.help(), "Open production");
            // The tap is accepted for the refused addresses as well; the difference is whether
            // something was opened.
            EXPECT_TRUE(header.find(byLabel(c.title) && byRole(Role::button)).tap());
            ASSERT_EQ(opened.size(), c.opens ? 1u : 0u);
            if (c.opens) {
                // The whole address is handed over, with the port and path that the title leaves
                // out.
                EXPECT_EQ(opened[0].back(), *c.production);
            }
        }
    }
    // A hosted project offers the deploy, which runs without the menu waiting for it.
    auto header = show(ProjectHeader(model, app));
    // The last case left a record without a production address, so the deploy is offered for being
    // hosted and does not depend on the address.
    EXPECT_TRUE(header.find(byLabel("Deploy to Production")).tap());
    // The deploy runs as a task on the loop. Without this turn of the loop the check below could
    // come before it.
    loop.loop.runUntilIdle();
    EXPECT_EQ(hosting->deployed, std::vector<std::string>{app});
}

// The detail joins up to three parts with a middle dot: what the thread is doing, its folder and
// its agent. Parts with nothing to say are left out.
TEST_F(ProjectPage, ThreadRowsShowAMarkATitleAndADetail) {
    started();
    // Folders in the detail are written relative to this page's project, so it must be set before
    // the rows are asked.
    model->page.set(app);
    struct Case {
        std::string agent;
        std::optional<std::string> folder;
        std::optional<SessionActivity> activity;
        std::string detail;
    };
    // An idle thread, the project's own folder and the agent "claude" add nothing. "/w/app-old"
    // begins with the same letters as the project but lies outside it, so no folder is named.
    // "Claude" with a capital is shown, and other agents get a capital on each word.
    for (const Case& c : {Case{"claude", app, SessionActivity::idle(), ""},
                          Case{"codex", app + "/api", SessionActivity::blocked(), "Waiting for you \u00b7 api \u00b7 Codex"},
                          Case{"claude", app + "/api/server", SessionActivity::working(), "Working \u00b7 api/server"},
                          Case{"Claude", "/w/app-old", std::nullopt, "Claude"},
                          Case{"copilot cli", std::nullopt, std::nullopt, "Copilot Cli"}}) {
        SCOPED_TRACE(c.detail);
        ThreadSummary summary = thread("t", c.folder, c.activity);
        summary.agent = c.agent;
        EXPECT_EQ(ThreadRow(model, summary).detail(c.activity), c.detail);
    }
    // With no project page open there is nothing to be relative to, and even a nested folder is
    // not named.
    model->page.set(std::nullopt);
    ThreadSummary nested = thread("t", app + "/api");
    EXPECT_EQ(ThreadRow(model, nested).detail(std::nullopt), "");
}

TEST_F(ProjectPage, AThreadListStopsAtItsLimitAndOpensItsRows) {
    started();
    std::vector<ThreadSummary> many;
    // More threads than the list shows, so that the default limit of 12 takes effect. Twelve rows
    // have 11 separators, which stand between rows and not after the last.
    for (int i = 0; i < 20; ++i) many.push_back(thread("t" + std::to_string(i), app, SessionActivity::blocked()));
    auto list = show(ThreadList(model, many));
    EXPECT_EQ(list.findAll(byRole(Role::button)).size(), 12u);
    EXPECT_EQ(list.findAll(byRole(Role::separator)).size(), 11u);
    EXPECT_EQ(list.findAll(byRole(Role::separator)).front().padding().leading, 40);
    EXPECT_EQ(show(ThreadList(model, many, 8)).findAll(byRole(Role::button)).size(), 8u);
    EXPECT_EQ(list.find(byText("Thread t0")).color(), Appearance::system().colors.text.resolve({}));

    // The row's label is its title and its detail joined by a space, so this also shows that the
    // detail reached the row.
    auto row = list.find(byLabel("Thread t0 Waiting for you"));
    ASSERT_TRUE(row.exists());
    EXPECT_EQ(row.help(), "Open this thread");
    // The arrow is in the tree from the start and merely transparent. Hovering changes its
    // opacity, not whether it exists.
    EXPECT_EQ(list.find(bySymbol("arrow.up.right")).effectiveOpacity(), 0);
    row.hover();
    EXPECT_EQ(list.find(bySymbol("arrow.up.right")).effectiveOpacity(), 1);
    EXPECT_TRUE(row.tap());
    EXPECT_EQ(host->fakeWorkspace->openThreadCalls.back().thread, "t0");
    EXPECT_EQ(pages->current(), PagesID::stage);
}

TEST_F(ProjectPage, DocumentsGroupByFolderUnderTheirBranch) {
    started();
    std::vector<ProjectFacts::Doc> docs{{"docs/README.md", "Read me"}, {"docs/b.md", "B"}, {"docs/api/x.md", "X"},
                                        {"docs/Guide 10/a.md", "G10"}, {"docs/guide 9/a.md", "G9"}, {"top.md", "Top"}};
    std::vector<std::string> keys;
    for (const auto& [key, group] : docGroups(docs)) keys.push_back(key + ":" + std::to_string(group.size()));
    // Documents at the top come first under an empty key. The folders are ordered without regard
    // to case and with numbers by value: a plain comparison of bytes would put "docs/Guide 10"
    // before "docs/api" and before "docs/guide 9".
    EXPECT_EQ(keys, (std::vector<std::string>{":1", "docs:2", "docs/api:1", "docs/guide 9:1", "docs/Guide 10:1"}));

    // The current branch differs from the one the documents are listed under, and the label must
    // name the latter.
    facts({true, "feature", 0, 0, 0, "main", docs});
    auto list = show(DocList(model, app));
    EXPECT_TRUE(list.find(byText("On main")).exists());
    EXPECT_EQ(list.find(byText("On main")).padding().top, -6);
    EXPECT_TRUE(list.find(byText("docs/api")).exists());
    auto readme = list.find(byLabel("Read me docs/README.md"));
    EXPECT_EQ(readme.help(), "Open docs/README.md rendered");
    // A README gets the book symbol, another document the plain one.
    EXPECT_TRUE(readme.find(bySymbol("book")).exists());
    EXPECT_TRUE(list.find(byLabel("B docs/b.md")).find(bySymbol("doc.text")).exists());
    EXPECT_EQ(list.find(byText("docs/README.md")).truncationMode(), ui::TruncationMode::middle);

    facts({true, "main", 0, 0, 0, std::nullopt, {}});
    EXPECT_FALSE(show(DocList(model, app)).find(byText("On main")).exists());
}

// The page is 900 points wide, below the split, so the lead stands in the page's own scroll view.
// The test drives the loop's clock by hand to check when growth moves the page.
TEST_F(ProjectPage, TheStackedPageFollowsTheLead) {
    host->fakeSessions->sessions = {};
    started();
    // Names the thread "lead" as the lead of this folder. The registry is shared, which is why the
    // last line of the test empties it.
    ProjectLeads::shared()->publish({{app, "lead"}});
    auto lines = std::make_shared<rt::Observable<int>>(5);
    sections.push_back(ProjectSections::shared()->add(ProjectSection{
        "chat.lead", "Lead", 0, ProjectSection::Placement::side, [](const std::string&) { return true; },
        [lines](const std::string&) {
            // Reading the count inside Lazy ties the rows to it: raising it adds rows of 100
            // points, as a growing reply would.
            return ui::Lazy([lines] {
                std::vector<ui::View> rows;
                for (int i = 0; i < lines->get(); ++i) rows.push_back(ui::Text("line " + std::to_string(i)).frame({.height = 100}));
                return ui::VStack({.spacing = 0}, std::move(rows));
            });
        }}));
    // A reply ten minutes old, so opening the page does not count as a fresh change.
    publish({thread("lead", app, SessionActivity::idle(), 600s)});
    auto page = show(ProjectPageView(model, app), {900, 600});
    // Looks the first line up again on each call, since its node may have been replaced when rows
    // were added.
    auto offset = [&] { return page.find(byText("line 0")).scrollOffset().y; };
    EXPECT_EQ(offset(), 0);
    // 0.3 seconds after it appears the page scrolls to the end of the lead.
    loop.loop.advance(300ms);
    double end = offset();
    EXPECT_GT(end, 0);

    // Idle, and no mark change for long: growth does not follow.
    page.find(byText("line 0")).scroll({0, 0});
    // Scrolled to the top first, so that following would show as an offset above zero.
    lines->set(6);
    EXPECT_EQ(offset(), 0);

    // The mark changes (a new reply): an animated scroll, and growth within 4 seconds follows.
    publish({thread("lead", app, SessionActivity::idle(), 1s)});
    // The result is not used; the call lets the page take in the published thread before its
    // offset is read.
    page.tree();
    EXPECT_GT(offset(), end);
    loop.loop.advance(3s);
    lines->set(7);
    double followed = offset();
    // Two rows were added since the end was measured. Following the sixth alone would give 100
    // points more, so going beyond that shows that the seventh was followed as well, 3 seconds
    // after the change.
    EXPECT_GT(followed, end + 100);
    loop.loop.advance(2s);
    page.find(byText("line 0")).scroll({0, 0});
    lines->set(8);
    EXPECT_EQ(offset(), 0);  // 5 seconds after the change: no more

    // While the lead works every growth follows.
    publish({thread("lead", app, SessionActivity::working(), 1s)});
    page.tree();
    // Back at the top, which does not stop the page from following while the lead is working.
    page.find(byText("line 0")).scroll({0, 0});
    lines->set(9);
    EXPECT_GT(offset(), 0);
    ProjectLeads::shared()->publish({});
}

}  // namespace
}  // namespace vexo::workbench
