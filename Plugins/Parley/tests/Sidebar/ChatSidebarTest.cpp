// The threads sidebar against a real store on the fake host: its sections, the focused project's
// lead row, the "Threads" limit and "Show more", empty texts, the header button, selection, and the
// threads published by the host flowing into its rows; and its registration as the left sidebar
// panel "threads".

#include "Plugin/Activation.h"
#include "Sidebar/ChatSidebar.h"
#include "tests/ChatViewHost.h"

#include "Kit/ProjectSections.h"
#include "Kit/PluginView.h"
#include "Kit/Threads.h"

#include "UI/Driver.h"
#include "UI/Symbols.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Drives one drawn sidebar by changing the store under it: the helpers replace the thread list,
// change one thread's activity or move the project focus, and the readers turn the drawn texts
// back into lists to compare.
struct SidebarHost : ChatViewHost {
    ~SidebarHost() override { store->stopAll(); }

    // `count` threads in /work/app, newest first, the first `waiting` of them waiting.
    void threads(std::size_t count, std::size_t waiting = 0, const std::string& folder = "/work/app") {
        // Builds a complete list that replaces the previous one. Numbering restarts at t0 on each
        // call, and thread i is i minutes old, so a lower number is always newer. threads(3, 1)
        // gives t0 waiting and t1 and t2 without activity.
        std::vector<ChatItem> list;
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<SessionActivity> activity;
            if (i < waiting) activity = SessionActivity::blocked("permission");
            list.push_back(ChatItem{.id = "t" + std::to_string(i), .title = "Thread " + std::to_string(i), .folder = folder,
                                    .updated = now() - std::chrono::minutes(i), .activity = activity});
        }
        store->items.set(std::move(list));
    }
    // Changes the item in place and keeps its position and time. An empty activity clears the old
    // one, and an id that is not listed changes nothing.
    void setActivity(const std::string& id, std::optional<SessionActivity> activity) {
        store->items.mutate([&](std::vector<ChatItem>& list) {
            for (ChatItem& item : list)
                if (item.id == id) item.activity = activity;
        });
    }
    void focus(std::optional<std::string> path) {
        store->focused.set(path ? std::optional(Project{*path}) : std::nullopt);
    }
    Rendered sidebar() {
        return render(View(ChatSidebar(store)), lookOf(Appearance::system()), Size{260, 900});
    }
    // The titles of the rows in the order drawn, with the section titles among them.
    static std::vector<std::string> lines(const Rendered& tree) {
        std::vector<std::string> out;
        for (const Node& text : tree.findAll(byKind(NodeKind::text))) {
            const std::string shown = text.text();
            // The space in "Thread " matters: it matches "Thread 0" but not the section title
            // "Threads", which is compared on its own. Other texts, such as ages and "Lead", are
            // dropped, and so are threads whose titles do not begin this way.
            if (shown.starts_with("Thread ") || shown == "Needs you" || shown == "Threads" || shown == "Show more" ||
                shown.starts_with("No threads"))
                out.push_back(shown);
        }
        return out;
    }
    static std::size_t rows(const Rendered& tree) {
        std::size_t count = 0;
        // Adds one for each thread title, the comparison counting as 0 or 1. Section titles, the
        // empty text and "Show more" do not count.
        for (const std::string& line : lines(tree)) count += line.starts_with("Thread ");
        return count;
    }
};

TEST_F(SidebarHost, WithoutProjectOrThreadsItOffersANewThread) {
    auto tree = sidebar();
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Threads", "No threads yet"}));
    EXPECT_FALSE(tree.find(byText("Lead")).exists());
    Node button = tree.find(byLabel("New thread"));
    ASSERT_TRUE(button.exists());
    EXPECT_EQ(button.help(), "New thread (Ctrl+N)");
    EXPECT_TRUE(tree.find(bySymbol("square.and.pencil")).exists());
    EXPECT_TRUE(tree.find(byText("Threads")).isHeader());

    ASSERT_TRUE(button.tap());
    // The tap is followed through to the host: a new workspace is asked for, and the last log line
    // is the route for a new thread, here without a folder.
    EXPECT_EQ(host->fakeWorkspace->calls.back(), "newWorkspace");
    EXPECT_EQ(host->logLines.back().message, "new");
}

TEST_F(SidebarHost, AFocusedProjectShowsOnlyItsThreadsAndNamesItself) {
    // The list is not empty, but its threads all lie outside the focused project, so the empty
    // text speaks of the project instead of saying that there are no threads yet.
    threads(3, 0, "/srv/other");
    focus("/work/app");
    auto tree = sidebar();
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Threads", "No threads in this project yet"}));
    EXPECT_EQ(tree.find(byLabel("New thread")).help(), "New thread in app (Ctrl+N)");
    // The project's lead row heads the list, above every section.
    Node lead = tree.find(byText("Lead"));
    ASSERT_TRUE(lead.exists());
    EXPECT_EQ(lead.help(), "Talk to app's lead (Ctrl+Shift+O)");
    // Index 1 means that exactly one text is drawn before the lead row.
    EXPECT_EQ(tree.findAll(byKind(NodeKind::text))[1].text(), "Lead");

    ASSERT_TRUE(tree.find(byLabel("New thread")).tap());
    EXPECT_EQ(host->logLines.back().message, "new?folder=/work/app");

    // Inside the project, letter case aside.
    threads(2, 0, "/WORK/App/src");
    // The tree is read again without a new render after the list has changed, so this also checks
    // that the sidebar follows the store. The same holds for the focus change below.
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Threads", "Thread 0", "Thread 1"}));
    focus(std::nullopt);
    EXPECT_EQ(tree.find(byLabel("New thread")).help(), "New thread (Ctrl+N)");
    EXPECT_FALSE(tree.find(byText("Lead")).exists());
}

TEST_F(SidebarHost, WaitingThreadsComeFirstUnderNeedsYouAndOnlyThere) {
    threads(4, 0);
    // Only a blocked thread moves up. The working one set next stays under "Threads" in its place
    // by age.
    setActivity("t2", SessionActivity::blocked());
    setActivity("t3", SessionActivity::working());
    auto tree = sidebar();
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Needs you", "Thread 2", "Threads", "Thread 0", "Thread 1", "Thread 3"}));
    EXPECT_TRUE(tree.find(byText("Needs you")).isHeader());

    // It moves up when it starts waiting and back down when it stops.
    setActivity("t0", SessionActivity::blocked("question"));
    // Within "Needs you" the order is still newest first: t0 stands above t2 although t2 began
    // waiting earlier.
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Needs you", "Thread 0", "Thread 2", "Threads", "Thread 1", "Thread 3"}));
    // An idle activity and no activity at all both send a thread back to its old place by age.
    setActivity("t0", SessionActivity::idle());
    setActivity("t2", std::nullopt);
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Threads", "Thread 0", "Thread 1", "Thread 2", "Thread 3"}));

    // Every thread waiting leaves "Threads" with its empty text.
    threads(2, 2);
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Needs you", "Thread 0", "Thread 1", "Threads", "No threads yet"}));
}

TEST_F(SidebarHost, ThreadsShowsFortyRowsAtATimeAndNeverCutsNeedsYou) {
    struct LimitCase {
        std::size_t threads;
        std::size_t waiting;
        std::size_t rowsFirst;
        bool moreFirst;
        std::size_t rowsAfter;
        bool moreAfter;
    };
    // The limit counts only rows under "Threads". With 90 threads, 50 of them waiting, the first
    // draw has 50 + 40 = 90 rows, and the remaining 40 already fill the limit. "Show more" appears
    // as soon as the limit is reached, so exactly 40 threads still offer it; a tap raises the
    // limit to 80 and it goes. 80 threads fill the raised limit too, so there it stays.
    for (const LimitCase& c : {LimitCase{39, 0, 39, false, 39, false}, LimitCase{40, 0, 40, true, 40, false},
                               LimitCase{41, 0, 40, true, 41, false}, LimitCase{100, 0, 40, true, 80, true},
                               LimitCase{80, 0, 40, true, 80, true}, LimitCase{90, 50, 90, true, 90, false}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.waiting) + " waiting");
        threads(c.threads, c.waiting);
        // A new sidebar for each case starts at forty again although the store is the same, so the
        // raised limit belongs to the sidebar and not to the store.
        auto tree = sidebar();
        EXPECT_EQ(rows(tree), c.rowsFirst);
        ASSERT_EQ(tree.find(byText("Show more")).exists(), c.moreFirst);
        // Nothing to tap, so the two last columns are not used for this case.
        if (!c.moreFirst) continue;
        ASSERT_TRUE(tree.find(byText("Show more")).tap());
        EXPECT_EQ(rows(tree), c.rowsAfter);
        EXPECT_EQ(tree.find(byText("Show more")).exists(), c.moreAfter);
    }
}

TEST_F(SidebarHost, TheRaisedLimitOutlivesAChangeOfProject) {
    threads(100);
    auto tree = sidebar();
    ASSERT_TRUE(tree.find(byText("Show more")).tap());
    ASSERT_EQ(rows(tree), 80u);
    // No listed thread lies in this project, so the rows go to zero. Coming back shows 80 at once,
    // without another tap.
    focus("/srv/other");
    EXPECT_EQ(rows(tree), 0u);
    EXPECT_TRUE(tree.find(byText("No threads in this project yet")).exists());
    focus("/work/app");
    EXPECT_EQ(rows(tree), 80u);
}

TEST_F(SidebarHost, TheShownThreadIsSelectedOnlyWhileTheStagePageShows) {
    // One thread waits, so the first selection checked is a row under "Needs you" and the second
    // is one under "Threads".
    threads(3, 1);
    store->route.set(ChatRoute::thread("t0"));
    store->pageShown.set(true);
    auto tree = sidebar();
    auto selected = [&] {
        std::vector<std::string> out;
        // Looks through all the buttons, not just the rows, and names each selected one by its
        // first text. A second selected row or a selected header button would therefore show up as
        // an extra entry.
        for (const Node& button : tree.findAll(byRole(Role::button)))
            if (button.isSelected()) out.push_back(button.find(byKind(NodeKind::text)).text());
        return out;
    };
    EXPECT_EQ(selected(), std::vector<std::string>{"Thread 0"});
    store->route.set(ChatRoute::thread("t2"));
    EXPECT_EQ(selected(), std::vector<std::string>{"Thread 2"});
    // The route still names t2; hiding the page alone clears the selection.
    store->pageShown.set(false);
    EXPECT_TRUE(selected().empty());
    store->pageShown.set(true);
    // This route carries a folder but no thread, so no row matches even with the page showing.
    store->route.set(ChatRoute::newThread("/work/app"));
    EXPECT_TRUE(selected().empty());
}

TEST_F(SidebarHost, RowsAreTheThreadsTheHostPublishesLessLeads) {
    auto published = std::make_shared<testing::FakeThreads>();
    // Replaced before the second scope and store are made, so that they use this service. The
    // fixture's own store was built earlier with what the host had then.
    host->threadsService = published;
    auto scope2 = host->makeScope("chat");
    auto live = ChatStore::make(scope2);
    auto tree = render(View(ChatSidebar(live)), lookOf(Appearance::system()));
    EXPECT_TRUE(tree.find(byText("No threads yet")).exists());

    published->publish({ThreadSummary{"a1", "claude", "Fix login", "/work/app", now() - 2h, std::nullopt, std::nullopt},
                        ThreadSummary{"a2", "claude", "Lead of app", "/work/app", now() - 1h, std::nullopt, std::nullopt},
                        ThreadSummary{"a3", "claude", "Answer me", "/work/app", now() - 3h, std::nullopt,
                                      SessionActivity::blocked("permission")}},
                       "strands");
    // a2 was published as an ordinary thread. Naming it a lead afterwards takes its row away
    // without the list being published again.
    ProjectLeads::shared()->publish({{"/work/app", "a2"}});
    // These titles do not begin with "Thread ", so the helper returns only the section titles; the
    // rows are looked up by their text below.
    EXPECT_EQ(lines(tree), (std::vector<std::string>{"Needs you", "Threads"}));
    EXPECT_TRUE(tree.find(byText("Fix login")).exists());
    EXPECT_TRUE(tree.find(byText("Answer me")).exists());
    EXPECT_FALSE(tree.find(byText("Lead of app")).exists());
    EXPECT_TRUE(tree.find(byText("2h")).exists());

    // Withdrawing the lead brings the row back, and leaves the shared map empty for later tests.
    ProjectLeads::shared()->publish({});
    EXPECT_TRUE(tree.find(byText("Lead of app")).exists());
    // The fixture stops only its own store, so this one is ended here, before its scope.
    live->stopAll();
    scope2->dispose();
}

TEST(ThreadsPanel, IsRegisteredOnTheLeftWithTheSidebar) {
    vexo::testing::ScratchFolder home;
    // Set before the activation, so anything that reads the variable from then on gets the scratch
    // folder.
    vexo::testing::ScopedEnvironment claude("CLAUDE_CONFIG_DIR", home.path().string());
    testing::FakeHost::Fixture loop;
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = activateChat(scope);
    const auto* registered = host->registration("chat.threads");
    ASSERT_TRUE(registered);
    const auto& panel = std::get<Contribution::SidebarPanel>(registered->contribution.payload);
    EXPECT_EQ(panel.side, SidebarSide::left);
    EXPECT_EQ(panel.title, "Threads");
    EXPECT_EQ(panel.symbol, "bubble.left.and.bubble.right");
    EXPECT_TRUE(hasSymbol(panel.symbol));
    EXPECT_EQ(panel.order, -100);
    // Builds the view through the registered panel instead of making a sidebar directly, so the
    // link from registration to content is covered.
    Rendered tree(std::dynamic_pointer_cast<HostingView>(panel.view.makeNSView(PluginView::Sizing::fill)));
    EXPECT_TRUE(tree.find(byLabel("New thread")).exists());
    // Disposing the scope withdraws the panel. The references taken from the registration above
    // are not used after this.
    scope->dispose();
    EXPECT_FALSE(host->registration("chat.threads"));
}

}  // namespace
}  // namespace vexo::parley
