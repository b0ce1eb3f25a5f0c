// The pull-request section as a person sees it, rendered headless.

#include "Mergeway.h"
#include "Model/PullRequestStore.h"
#include "Views/PullRequestRow.h"
#include "Views/PullRequestSection.h"
#include "Views/RowPieces.h"

#include "Base/DateText.h"
#include "Kit/AppearanceCenter.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"
#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/GiveUp.h"

#include "UI/Driver.h"
#include "UI/Services/Opener.h"
#include "UI/ViewNode.h"

#include <gtest/gtest.h>

namespace vexo::mergeway {
namespace {

using namespace std::chrono_literals;
using namespace ui;
using vexo::testing::FakeHost;

// Renders the section from state put straight into the store, so most tests need no git or gh.
// Each test places pull requests, renders with show(), then reads or taps nodes; web pages that
// would open end up in `opened`, and opened threads in the fake workspace.
class ViewsTest : public ::testing::Test {
protected:
    ViewsTest() {
        host->threadsService = threads;
        host->pagesService = pages;
        // The opener is shared by the whole process. This one starts no program: it records the
        // last argument, which is the address, and reports success.
        Opener::setShared(std::make_shared<Opener>([this](Opener::Program program, std::function<void(bool)> done) {
            opened.push_back(program.argv.back());
            done(true);
        }));
    }
    ~ViewsTest() override {
        // The recorder captures this fixture, so it must be gone from the shared place before the
        // members it writes to are destroyed.
        Opener::setShared(nullptr);
        scope->dispose();
    }

    // Branch "fix" is what the lane maps in the tests use as a key. The fields left out keep their
    // defaults, so a test sets the draft mark, time, checks or review itself.
    static PullRequest pr(std::int64_t number, std::string title = "Fix login") {
        return {.number = number,
                .title = std::move(title),
                .url = URL("https://github.com/acme/site/pull/" + std::to_string(number)),
                .author = "ada",
                .branch = "fix"};
    }
    // `lanes` maps a branch to the folder of the lane that has it checked out. `total` is given
    // apart from the list, as GitHub may report more than it returned.
    void place(std::vector<PullRequest> open, std::int64_t total, LaneMap lanes = {}) {
        store->storeForTesting(path, {.repo = GitHubRepo{"acme", "site"}, .open = std::move(open), .total = total, .lanes = std::move(lanes)});
    }
    Rendered show() const {
        EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        // The closure holds its own copies of the store pointer and the path, so the tree can be
        // used after this call returns.
        return render([store = store, path = path] { return View(PullRequestSection{store, path}); }, values);
    }

    // Declared before the host and store, so it is built before them and destroyed after them.
    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
    std::shared_ptr<PluginScope> scope = host->makeScope("pull-requests");
    std::shared_ptr<PullRequestStore> store = std::make_shared<PullRequestStore>(scope);
    std::string path = "/work/site";
    std::vector<std::string> opened;
};

TEST_F(ViewsTest, DrawsNothingWithoutOpenPullRequests) {
    EXPECT_TRUE(show().findAll(byKind(NodeKind::text)).empty());
    // An empty list with a total of 3 must still draw nothing: the rows decide, not the total.
    place({}, 3);
    EXPECT_TRUE(show().findAll(byKind(NodeKind::text)).empty());
}

TEST_F(ViewsTest, TheLinkCountsWhatGitHubReports) {
    // In the last case five rows stand against a total of 12, which shows that the title takes the
    // total. A single pull request gets a title without "All".
    struct Case { std::size_t rows; std::int64_t total; const char* title; };
    for (const Case& c : {Case{1, 1, "1 open on GitHub"}, Case{2, 2, "All 2 open on GitHub"}, Case{5, 12, "All 12 open on GitHub"}}) {
        SCOPED_TRACE(c.title);
        std::vector<PullRequest> open;
        for (std::size_t i = 0; i < c.rows; ++i) open.push_back(pr(static_cast<std::int64_t>(i + 1), "PR " + std::to_string(i + 1)));
        place(open, c.total);
        Rendered tree = show();
        EXPECT_EQ(tree.findAll(byLabel("Pull request 1: PR 1")).size(), 1u);
        // Each row has an arrow and the link has one more, so five rows give six.
        EXPECT_EQ(tree.findAll(bySymbol("arrow.up.right")).size(), c.rows + 1);
        Node link = tree.find(byText(c.title));
        ASSERT_TRUE(link.exists());
        EXPECT_EQ(link.help(), "Open the open pull requests on GitHub");
        // Dividers stand between rows only, inset under the titles.
        std::vector<Node> dividers = tree.findAll(byKind(NodeKind::divider));
        // One row has no divider, five have four.
        EXPECT_EQ(dividers.size(), c.rows - 1);
        for (const Node& divider : dividers) EXPECT_EQ(divider.padding().leading, 46);
        link.tap();
        EXPECT_EQ(opened.back(), "https://github.com/acme/site/pulls");
    }
}

TEST_F(ViewsTest, ARowShowsItsDetailsAndOpensItsPage) {
    PullRequest full = pr(7);
    full.draft = true;
    // 59 s is the last whole second that still reads "just now". Taking it from the manual clock
    // keeps the text the same however long the test runs.
    full.updated = fixture.clock->wallNow() - 59s;
    full.checks = PullRequest::Checks::pending;
    full.review = PullRequest::Review::required;
    place({full}, 1);
    Rendered tree = show();
    EXPECT_TRUE(tree.find(byText("Draft")).exists());
    EXPECT_TRUE(tree.find(byText("#7 \u00B7 ada \u00B7 just now")).exists());
    Node running = tree.find(byText("Checks running"));
    ASSERT_TRUE(running.exists());
    // The words and their symbol share one color, which must differ from that of the plain details
    // line.
    EXPECT_EQ(running.color(), tree.find(bySymbol("circle.dotted")).color());
    EXPECT_NE(running.color(), tree.find(byText("#7 \u00B7 ada \u00B7 just now")).color());
    EXPECT_TRUE(tree.find(byText("Review required")).exists());
    EXPECT_TRUE(tree.find(bySymbol("eye")).exists());
    EXPECT_TRUE(tree.find(byText("A")).exists()) << "the initial stands for the missing picture";

    Node arrow = tree.find(bySymbol("arrow.up.right"));
    // The arrow is in the tree all along and merely transparent. Hovering the title has to reach
    // the row around it, and the same node is read again to see the change.
    EXPECT_EQ(arrow.opacity(), 0);
    tree.find(byText("Fix login")).hover();
    EXPECT_EQ(arrow.opacity(), 1);
    tree.find(byText("Fix login")).tap();
    // The title lies inside the row's own press area; one tap must open one page, not two.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://github.com/acme/site/pull/7");
}

TEST(RowAgo, SaysJustNowUnderAMinute) {
    // The texts compared below depend on the language, so it is fixed here.
    base::LocaleForTesting english("en_US");
    const base::Date now = base::Date{} + 1000h;
    EXPECT_EQ(PullRequestRow::ago(now - 59s, now), "just now");
    // A time ahead of now, as when two clocks disagree, must not give a text about the future.
    EXPECT_EQ(PullRequestRow::ago(now + 3h, now), "just now");
    EXPECT_EQ(PullRequestRow::ago(now - 60s, now), base::abbreviatedRelativeDate(now - 60s, now));
    // Guards the line above: if the shared date text itself said "just now" at 60 s, the
    // comparison alone wouldn't show where the limit lies.
    EXPECT_NE(PullRequestRow::ago(now - 60s, now), "just now");
}

TEST_F(ViewsTest, AThreadChipWinsOverTheLaneChip) {
    const std::string laneFolder = path + "/.lane/trees/login";
    PullRequest other = pr(2, "Other");
    other.branch = "other";
    // Branch "fix" has a lane and, once published, a thread in it; "other" has just a lane. The
    // lane's name is exactly 24 characters and stays whole, while the 25 of the thread's title are
    // cut to 23 and an ellipsis.
    place({pr(1), other}, 2, {{"fix", laneFolder}, {"other", path + "/.lane/trees/a-lane-named-just-24-chr"}});
    threads->publish({{.id = "t1", .title = "Thread title of 25 chars!", .folder = laneFolder}}, "threads");
    Rendered tree = show();

    Node threadChip = tree.find(byText("Thread title of 25 char\u2026"));
    ASSERT_TRUE(threadChip.exists());
    // Both conditions must hold for one element, so this looks for the chip of lane "login"
    // itself.
    EXPECT_FALSE(tree.find(bySymbol("arrow.triangle.branch") && byLabel("login")).exists());
    EXPECT_EQ(threadChip.help(), "Open the thread working on fix");
    Node laneChip = tree.find(byText("a-lane-named-just-24-chr"));
    ASSERT_TRUE(laneChip.exists());
    EXPECT_EQ(laneChip.help(), "The lane a-lane-named-just-24-chr has other checked out");

    // The chip lies within a row that opens a web page when tapped. The chip's action has to take
    // the tap for itself.
    threadChip.tap();
    ASSERT_EQ(host->fakeWorkspace->openThreadCalls.size(), 1u);
    EXPECT_EQ(host->fakeWorkspace->openThreadCalls[0].thread, "t1");
    EXPECT_EQ(pages->current(), PagesID::stage);
    EXPECT_TRUE(opened.empty()) << "the chip does not open the page";
    EXPECT_FALSE(laneChip.tap()) << "a lane chip is no button";
}

TEST(WorkChip, CutsTitlesLongerThan24Characters) {
    EXPECT_EQ(WorkChip::shortened(std::string(24, 'x')), std::string(24, 'x'));
    // The ellipsis counts too: 23 letters and the mark make 24.
    EXPECT_EQ(WorkChip::shortened(std::string(25, 'x')), std::string(23, 'x') + "\u2026");
    // One visible character made of five code points, 18 bytes in UTF-8. With 23 letters it makes
    // 24 characters and stays whole; counting code points (28) or bytes (41) would cut it.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(WorkChip::shortened(family + std::string(23, 'x')), family + std::string(23, 'x'));
    EXPECT_EQ(Avatar::initial("ada"), "A");
    EXPECT_EQ(Avatar::initial(""), "");
}

TEST_F(ViewsTest, ThePlugInAddsTheSectionUntilItsScopeIsDisposed) {
    auto plugin = std::make_shared<Mergeway>();
    // A scope of its own, so that disposing it ends the plug-in while the fixture's scope and
    // store live on.
    auto pluginScope = host->makeScope("pull-requests");
    plugin->activate(pluginScope);
    auto sections = ProjectSections::shared()->all();
    // The iterator points into the local copy of the list, so it must not be used once `sections`
    // is assigned again below.
    auto section = std::find_if(sections.begin(), sections.end(), [](const ProjectSection& s) { return s.id == "pull-requests.open"; });
    ASSERT_NE(section, sections.end());
    EXPECT_EQ(section->title, "Pull requests");
    EXPECT_EQ(section->order, 4);
    EXPECT_EQ(section->placement, ProjectSection::Placement::main);
    ASSERT_TRUE(plugin->store());
    // Holding the store keeps it alive after the plug-in lets go of it, so its behavior can still
    // be watched.
    std::shared_ptr<PullRequestStore> kept = plugin->store();
    // The project page is current and a project is shown, which is when the poll fetches. Without
    // both, the quiet ticks at the end would prove nothing.
    pages->show(std::string(PullRequestStore::projectPage));
    kept->shows("/nowhere");
    fixture.loop.runUntilIdle();
    // The first refresh has to be over before the scope goes, or it could be taken for one started
    // by a later tick.
    ASSERT_TRUE(fixture.loop.runUntil([&] { return !kept->isRefreshingForTesting("/nowhere"); }, vexo::testing::kGiveUp));

    pluginScope->dispose();
    EXPECT_FALSE(plugin->store());
    sections = ProjectSections::shared()->all();
    EXPECT_TRUE(std::none_of(sections.begin(), sections.end(), [](const ProjectSection& s) { return s.id == "pull-requests.open"; }));
    // No poll tick fetches once the scope is gone, however old the data grows.
    for (int tick = 0; tick < 10; ++tick) {
        fixture.clock->advance(30s);
        fixture.loop.runUntilIdle();
        EXPECT_FALSE(kept->isRefreshingForTesting("/nowhere"));
    }
}

}  // namespace
}  // namespace vexo::mergeway
