// The lead section, its conversation card, toolbar and the sidebar's lead row, read off rendered
// trees against the chat store on the fake host: claiming on appearance, the window of recent
// exchanges, the live reply and the working row, the toolbar's started and working states, a new
// conversation keeping the draft, the column face, and the row's selection, drag and menu.

#include "Composer/SubmittingTextView.h"
#include "Lead/LeadRow.h"
#include "Lead/LeadSection.h"
#include "tests/LeadViewHost.h"

#include "Kit/ThreadDrag.h"

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"

#include <algorithm>

namespace vexo::parley {
namespace {

using namespace ui;

// Drives the lead section and the sidebar's lead row against a real chat store on the fake host,
// and reads what they draw. The tests of the section render it first, because its appearance is
// what claims the project's lead, and only then take the chat and change it. Store, chat and page
// share the same observables, so a value set on the chat shows the next time the tree is read, and
// a tap on the page shows up in the store, the drafts or the fake workspace.
struct LeadViews : LeadViewHost {
    // Settling before returning lets the work started by the section's appearance finish, so
    // callers can read the claimed lead from the store straight away.
    Rendered section(EnvironmentValues values = look()) {
        Rendered tree = render(View(LeadSection{.store = store, .project = project}), std::move(values), Size{720, 900});
        settle(tree);
        return tree;
    }
    // Loop work can change what the tree shows, and reading the tree can queue more loop work, so
    // the two alternate. The three rounds are a fixed bound and not a wait for quiet: a longer
    // chain of updates would need more rounds.
    void settle(const Rendered& tree) {
        for (int round = 0; round < 3; ++round) {
            fixture.loop.runUntilIdle();
            tree.tree();
        }
    }
    // Dividers are kept as a dash in their place, so a comparison checks the grouping and the
    // order of the menu as well as its titles.
    static std::vector<std::string> menuItems(const Node& menu) {
        std::vector<std::string> titles;
        for (const Node& item : menu.findAll(byRole(Role::menuItem) || byKind(NodeKind::divider)))
            titles.push_back(item.kind() == NodeKind::divider ? "—" : item.text());
        return titles;
    }
    // The composer's text view sits inside a native scroll view, so it is reached through the
    // native node and then the scroll view's document. Either cast gives null when the type
    // differs, which is why callers assert the result before using it.
    static std::shared_ptr<SubmittingTextView> composerText(const Rendered& tree) {
        auto scroll = std::dynamic_pointer_cast<NativeScrollView>(tree.find(byKind(NodeKind::native)).element().nativeView());
        return scroll ? std::dynamic_pointer_cast<SubmittingTextView>(scroll->documentView()) : nullptr;
    }
};

TEST_F(LeadViews, APageClaimsTheLeadAndShowsTheIntroUntilItStarts) {
    Rendered tree = section();
    const std::optional<std::string> id = store->leads->thread(project);
    ASSERT_TRUE(id);
    // The record is stored at once, before anything is sent.
    ASSERT_TRUE(store->meta.peek().contains(*id));
    // Looks for the id in the raw stored bytes, so the check shows that the record reached storage
    // and does not depend on how the record is encoded.
    const auto stored = host->storage.find({"chat", "meta"});
    ASSERT_NE(stored, host->storage.end());
    EXPECT_NE(std::string(stored->second.begin(), stored->second.end()).find(*id), std::string::npos);
    // Claiming a lead only makes its record and chat; nothing runs yet.
    EXPECT_FALSE(store->chats.at(*id)->isRunning());

    EXPECT_TRUE(tree.find(byText(LeadSection::intro(project))).exists());
    // The line above compares the page with the same function that made the text, so this one pins
    // the wording itself and the project's short name in it.
    EXPECT_NE(LeadSection::intro(project).find("The lead knows app's threads"), std::string::npos);
    EXPECT_TRUE(tree.find(byText("Not started")).exists());
    EXPECT_FALSE(tree.find(byText("Open in Workspace")).exists());
    Node menu = tree.find(byRole(Role::menu) && byLabel("Lead actions"));
    ASSERT_TRUE(menu.exists());
    EXPECT_EQ(menu.help(), "Lead");
    EXPECT_EQ(menuItems(menu), std::vector<std::string>{"Start a New Conversation"});
    EXPECT_TRUE(tree.find(byText(std::string(LeadSection::placeholder))).exists());
}

TEST_F(LeadViews, TheCardShowsTheLastThreeExchangesAndEarlierOnesOnRequest) {
    Rendered tree = section();
    std::shared_ptr<Chat> chat = lead();
    // Five exchanges, m0 to m4, against a window of three: m2 to m4 are drawn, while m0 and m1
    // wait behind "Show earlier".
    for (int i = 0; i < 5; ++i)
        append(*chat, {user("u" + std::to_string(i), "m" + std::to_string(i)), reply("r" + std::to_string(i), "a" + std::to_string(i))});
    tree.tree();
    EXPECT_FALSE(tree.find(byText("m1")).exists());
    EXPECT_TRUE(tree.find(byText("m2")).exists());
    EXPECT_TRUE(tree.find(byText("a4")).exists());
    // One tap brings back the whole of the earlier part, down to m0, after which there is nothing
    // left to ask for and the button goes.
    ASSERT_TRUE(tree.find(byText("Show earlier")).tap());
    EXPECT_TRUE(tree.find(byText("m0")).exists());
    EXPECT_FALSE(tree.find(byText("Show earlier")).exists());
}

TEST_F(LeadViews, RowsBeforeTheFirstUserRowStayHidden) {
    Rendered tree = section();
    std::shared_ptr<Chat> chat = lead();
    // There is only one exchange, fewer than the window holds, yet the event ahead of it is held
    // back. The window starts at a user row, so "Show earlier" is offered even here.
    append(*chat, {event("e0", "Compacted"), user("u0", "m0"), reply("r0", "a0")});
    tree.tree();
    EXPECT_TRUE(tree.find(byText("m0")).exists());
    EXPECT_FALSE(tree.find(byText("Compacted")).exists());
    EXPECT_TRUE(tree.find(byText("Show earlier")).exists());
}

TEST_F(LeadViews, AThreadWithoutUserRowsShowsItsLastSixRows) {
    Rendered tree = section();
    std::shared_ptr<Chat> chat = lead();
    std::vector<transcripts::Entry> events;
    // With no user row there is no exchange to count, so the window falls back to rows: of events
    // 0 to 9 the last six, 4 to 9, are drawn.
    for (int i = 0; i < 10; ++i) events.push_back(event("e" + std::to_string(i), "event " + std::to_string(i)));
    append(*chat, std::move(events));
    tree.tree();
    EXPECT_FALSE(tree.find(byText("event 3")).exists());
    EXPECT_TRUE(tree.find(byText("event 4")).exists());
    EXPECT_TRUE(tree.find(byText("event 9")).exists());
}

TEST_F(LeadViews, TheLiveReplyReplacesTheWorkingRowUnlessItIsStale) {
    Rendered tree = section();
    std::shared_ptr<Chat> chat = lead();
    append(*chat, {user("u0", "m0"), reply("r0", "a0")});
    chat->activity.set(SessionActivity::working());
    tree.tree();
    EXPECT_TRUE(tree.find(byID("working")).exists());
    // The toolbar says "Working" whatever the status is.
    EXPECT_TRUE(tree.find(byText("Working")).exists());

    // A live turn records the reply count it began at. A base one below the present count means
    // its reply has since been stored, so its text is not drawn and the working row stays.
    chat->live.set(LiveTurn{.text = "stale text", .base = chat->replies() - 1, .thinking = false});
    tree.tree();
    EXPECT_FALSE(tree.find(byText("stale text")).exists());
    EXPECT_TRUE(tree.find(byID("working")).exists());

    // The base now equals the reply count, so the turn is current and its text takes the place of
    // the working row.
    chat->live.set(LiveTurn{.text = "half a reply", .base = chat->replies(), .thinking = false});
    tree.tree();
    EXPECT_TRUE(tree.find(byID("live-reply")).exists());
    EXPECT_FALSE(tree.find(byID("working")).exists());

    // The activity is still working, so clearing the live turn brings the working row back. Its
    // own text ends in an ellipsis, unlike the toolbar's word.
    chat->live.set(std::nullopt);
    tree.tree();
    EXPECT_TRUE(tree.find(byID("working")).exists());
    EXPECT_TRUE(tree.find(byText("Working…")).exists());
}

TEST_F(LeadViews, AStartedLeadOffersTheWorkspaceAndTheOpenItems) {
    Rendered tree = section();
    std::shared_ptr<Chat> chat = lead();
    // A transcript path on the feed is enough to move the section to its started state; the test
    // launches no session.
    chat->feed.url.set(std::filesystem::path("/tmp/lead.jsonl"));
    tree.tree();
    Node open = tree.find(byText("Open in Workspace"));
    ASSERT_TRUE(open.exists());
    EXPECT_EQ(open.help(), "Open the whole conversation in the workspace");
    EXPECT_EQ(menuItems(tree.find(byRole(Role::menu) && byLabel("Lead actions"))),
              (std::vector<std::string>{"Open in This Workspace", "Open to the Side", "Open as Terminal", "—",
                                        "Start a New Conversation"}));
    ASSERT_TRUE(open.tap());
    EXPECT_NE(std::find(host->fakeWorkspace->calls.begin(), host->fakeWorkspace->calls.end(), "openThread"),
              host->fakeWorkspace->calls.end());
}

TEST_F(LeadViews, ANewConversationKeepsTheUnsentTextUnderTheProject) {
    Rendered tree = section();
    // Copied now, because starting a new conversation changes what the store answers for this
    // project.
    const std::string first = *store->leads->thread(project);
    std::shared_ptr<SubmittingTextView> typing = composerText(tree);
    ASSERT_TRUE(typing);
    // Typing goes into the native view itself, so the text has to travel from there to the shared
    // drafts; settling gives it the chance.
    typing->insertText("half a thought");
    settle(tree);
    EXPECT_EQ((*Drafts::shared())[Drafts::lead(project)].text, "half a thought");

    Node menu = tree.find(byRole(Role::menu) && byLabel("Lead actions"));
    ASSERT_TRUE(menu.find(byText("Start a New Conversation")).tap());
    settle(tree);
    const std::optional<std::string> second = store->leads->thread(project);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, first);
    EXPECT_TRUE(store->meta.peek().contains(*second));
    EXPECT_EQ((*Drafts::shared())[Drafts::lead(project)].text, "half a thought");
    // The draft is keyed by the project and not by the thread, so it outlives the change of thread
    // and nothing is left under the old thread's key.
    EXPECT_TRUE((*Drafts::shared())[Drafts::thread(first)].text.empty());
    // Looked up again, since the view held from before the change need not be the one now on the
    // page.
    typing = composerText(tree);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->string(), "half a thought");
}

TEST_F(LeadViews, InAColumnTheSectionIsTheTitledToolbarOverTheThreadPage) {
    EnvironmentValues values = look();
    values.set(projectSectionIsColumn, true);
    Rendered tree = section(values);
    Node title = tree.find(byText("Lead"));
    ASSERT_TRUE(title.exists());
    EXPECT_TRUE(title.isHeader());
    EXPECT_TRUE(tree.find(byText(LeadSection::intro(project))).exists());
    // The thread page carries the thread's id as its node id, which ties the page shown to the
    // lead that was claimed.
    EXPECT_TRUE(tree.find(byID(*store->leads->thread(project))).exists());
}

TEST_F(LeadViews, TheLeadRowFollowsTheProjectPageAndClaimsALeadWhenDragged) {
    Rendered row = render(View(LeadRow{.store = store, .project = project}), look());
    Node button = row.find(byRole(Role::button));
    ASSERT_TRUE(button.exists());
    EXPECT_EQ(button.help(), "Talk to app's lead (Ctrl+Shift+O)");
    EXPECT_EQ(button.accessibilityLabel(), "Lead, Not started");
    EXPECT_FALSE(button.isSelected());
    std::vector<Node> menus = button.contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menuItems(menus[0]), std::vector<std::string>{"Start a New Conversation"});

    // A drag of a project without a lead makes its lead.
    std::optional<PasteboardItem> dragged = button.drag();
    ASSERT_TRUE(dragged);
    const std::optional<std::string> id = store->leads->thread(project);
    ASSERT_TRUE(id);
    // Decodes the payload as a drop target would: it must name the thread just claimed, the
    // project and the title.
    auto payload = dragged->find(ThreadDrag::pasteboardType());
    ASSERT_NE(payload, dragged->end());
    EXPECT_EQ(ThreadDrag::decode(payload->second), (ThreadDrag{*id, std::string(project), "Lead"}));

    // Clicking brings the lead to the front: its page shows, and the row is drawn selected.
    ASSERT_TRUE(row.find(byText("Lead")).tap());
    // The page change is read only after the loop has run the work that the tap queued.
    fixture.loop.runUntilIdle();
    EXPECT_EQ(pages->current(), "projects.project");
    EXPECT_EQ(store->leads->focusTick.peek(), 1);
    EXPECT_TRUE(row.find(byRole(Role::button)).isSelected());
    // The same page at another project's route is not this row's.
    pages->show("projects.project", std::string("project//src/web"));
    // Rendered afresh under the new route. The page id is unchanged, so only the project in the
    // route can clear the selection.
    EXPECT_FALSE(render(View(LeadRow{.store = store, .project = project}), look()).find(byRole(Role::button)).isSelected());
}

}  // namespace
}  // namespace vexo::parley
