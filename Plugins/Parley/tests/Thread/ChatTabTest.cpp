// The thread and new-thread tabs: titles, saved states read and rewritten, the prompt moved into
// the new-thread draft once, the folder they start in, and their registrations.

#include "Tabs/ChatTabView.h"

#include "tests/ChatViewHost.h"
#include "Plugin/Activation.h"
#include "Store/TabStates.h"

#include "Kit/Drafts.h"
#include "Kit/ProjectSections.h"
#include "Kit/TabContext.h"

#include "Images/Bitmap.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/ScopedEnvironment.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vexo::parley {
namespace {

using namespace ui;

// The tests build a tab from a saved JSON state, render it, and read what it reported back. The
// tab's two callbacks append to the fixture's lists, one for titles and one for rewritten states,
// so both the values and the number of reports can be checked. Project leads and drafts live in
// process-wide objects, so whatever a test puts there has to be taken out again before the next
// one.
struct TabHost : ChatViewHost {
    // Titles are kept in the order reported, so the last one is what the tab shows now.
    std::vector<std::string> titles;
    std::vector<std::optional<Data>> saved;

    // No state stands for a tab opened without saved data, which differs from an empty JSON
    // object. The callbacks hold a bare pointer to the fixture, so the context must not report
    // anything after the fixture is gone.
    std::shared_ptr<TabContext> tab(std::string_view type, std::optional<std::string> state) {
        std::optional<Data> data;
        if (state) data = testing::bytes(*state);
        return TabContext::make(
            TabInfo{UUID::random(), std::string(type), "Tab"}, scope, data,
            [this](const std::optional<Data>& state) { saved.push_back(state); },
            [this](const std::string& title) { titles.push_back(title); });
    }
    // The folder is fixed and no title is set, so a thread made this way is named after its prompt
    // unless a test adds something stronger.
    ChatMeta metaWith(std::optional<std::string> prompt) const {
        return ChatMeta{.folder = "/work/app", .created = now(), .prompt = std::move(prompt)};
    }
    // The published leads outlast the fixture. Left in place, they would title threads "Lead" in
    // later tests.
    ~TabHost() override { ProjectLeads::shared()->publish({}); }
};

// The cases pin the order of sources: being a project's lead comes first, then the thread's own
// title, then the first line of its prompt, and "New thread" when there is none of these.
TEST_F(TabHost, AThreadTabIsTitledAfterItsThread) {
    // At 100 characters the prompt is too long for a title: the tab keeps the first 60 and adds an
    // ellipsis.
    const std::string longLine(100, 'x');
    store->meta.set({{"t1", metaWith("Ignored: the thread has a title")},
                     {"t5", metaWith(longLine)},
                     {"t6", metaWith("Fix the build\nand then the tests")},
                     {"t7", metaWith(std::nullopt)}});
    store->meta.update([](auto& meta) { meta["t1"].title = "Faster builds"; });
    // t4 is a lead and also has a title and a prompt, so "Lead" has to win over both.
    ProjectLeads::shared()->publish({{"/work/lead", "t4"}});
    store->meta.update([this](auto& meta) { meta["t4"] = metaWith("Lead prompt"); meta["t4"].title = "Own title"; });

    struct Case {
        std::optional<std::string> state;
        std::string title;
    };
    // The last row has a number where the thread's id should be a string. Such a state is treated
    // like a missing one and does not fail the render.
    for (const Case& c : std::vector<Case>{
             {R"({"thread":"t1"})", "Faster builds"},
             {R"({"thread":"t4","folder":"/work/lead"})", "Lead"},
             {R"({"thread":"t5"})", std::string(60, 'x') + "…"},
             {R"({"thread":"t6"})", "Fix the build"},
             {R"({"thread":"t7"})", "New thread"},
             {R"({"folder":"/work/app"})", "New thread"},
             {std::nullopt, "New thread"},
             {R"({"thread":5})", "New thread"},
         }) {
        SCOPED_TRACE(c.state.value_or("no state"));
        // The list is emptied for each case, so a tab that reports nothing fails the check instead
        // of passing on the title of the case before.
        titles.clear();
        auto tree = render(chatTab(store, tab(ChatStore::chatTab, c.state)), lookOf(Appearance::system()), Size{800, 600});
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.back(), c.title);
    }
}

TEST_F(TabHost, AThreadTabOffersItsOutputsAndANewThreadTabDoesNot) {
    store->meta.set({{"t1", metaWith("Start here")}});
    store->route.set(ChatRoute::thread("t1"));
    store->pageShown.set(true);
    auto thread = render(chatTab(store, tab(ChatStore::chatTab, R"({"thread":"t1"})")), lookOf(Appearance::system()),
                         Size{800, 600});
    // The thread has no entries, so the opened list says that nothing was written yet rather than
    // staying blank.
    ASSERT_TRUE(thread.find(byLabel("Outputs")).tap());
    EXPECT_TRUE(thread.find(byText("Nothing written or edited yet")).exists());
    store->route.set(ChatRoute::newThread());
    auto fresh = render(newChatTab(store, std::nullopt), lookOf(Appearance::system()), Size{800, 600});
    EXPECT_FALSE(fresh.find(byLabel("Outputs")).exists());
}

// A picture the person sent opens, from its menu, in a pane split off to the right of the thread.
TEST_F(TabHost, APictureOfTheThreadOpensInANewPane) {
    // The cache root points into the test's own home while the test runs, so what is stored under
    // it stays out of the user's cache.
    vexo::testing::ScopedEnvironment caches{"XDG_CACHE_HOME", (home.path() / "cache").string()};
    // The buffer holds 40 × 30 pixels of four bytes each, 4800 bytes in all. It is encoded below
    // into a real PNG.
    images::Bitmap bitmap{40, 30, std::vector<std::uint8_t>(40 * 30 * 4, 200)};
    store->meta.set({{"t1", metaWith("Look at this")}});
    store->route.set(ChatRoute::thread("t1"));
    store->pageShown.set(true);
    transcripts::Entries entries;
    entries.push_back(transcripts::Entry{
        .id = "e0", .kind = transcripts::Entry::User{"look", {transcripts::Picture(*images::encodePNG(bitmap))}}, .at = {}});
    store->chat("t1")->feed.entries.set(std::move(entries));
    auto tree = render(chatTab(store, tab(ChatStore::chatTab, R"({"thread":"t1"})")), lookOf(Appearance::system()),
                       Size{800, 600});
    // The tile is looked up anew on every call because the tree changes while the picture loads.
    auto tile = [&] { return tree.find(byRole(Role::button) && byLabel("Image")); };
    // A tile may exist before its menu does. The wait covers both, since the next step takes the
    // first menu by index.
    ASSERT_TRUE(fixture.loop.runUntil([&] {
        static_cast<void>(tree.tree());
        return tile().exists() && !tile().contextMenus().empty();
    }));
    ASSERT_TRUE(tile().contextMenus()[0].find(byLabel("Open in New Pane")).tap());
    ASSERT_EQ(host->fakeWorkspace->openedURLs.size(), 1u);
    EXPECT_TRUE(host->fakeWorkspace->openedURLs[0].isFileURL());
    EXPECT_TRUE(std::filesystem::exists(host->fakeWorkspace->openedURLs[0].path())) << "the picture's stored file";
    EXPECT_EQ(host->fakeWorkspace->openedPlacements, std::vector<TabPlacement>{TabPlacement::splitRight});
}

TEST_F(TabHost, AThreadTabIsRetitledWhenTheStoreSaysTitlesChanged) {
    store->meta.set({{"t1", metaWith("Start here")}});
    auto tree = render(chatTab(store, tab(ChatStore::chatTab, R"({"thread":"t1"})")), lookOf(Appearance::system()),
                       Size{800, 600});
    // Comparing the whole list also shows that the first render reports its title exactly once.
    EXPECT_EQ(titles, std::vector<std::string>{"Start here"});
    ProjectLeads::shared()->publish({{"/work/app", "t1"}});
    // The new lead is published first and the counter raised after it, so the tab finds the lead
    // in place when it works out its title again. Adding one to the current value makes sure that
    // the counter really changes.
    store->titles.set(store->titles.peek() + 1);
    static_cast<void>(tree.tree());
    EXPECT_EQ(titles, (std::vector<std::string>{"Start here", "Lead"}));
}

// Taking the state moves the prompt into the shared new-thread draft, saves the state again
// without it, asks for the composer's focus by raising a counter, and returns the folder.
TEST_F(TabHost, ANewThreadTabTakesItsPromptOnce) {
    auto opened = tab(ChatStore::newTab, R"({"folder":"/work/app","prompt":"Write the release notes"})");
    const std::int64_t focus = store->focusComposer.peek();
    const std::optional<std::string> folder = takeNewTabState(*store, *opened);
    EXPECT_EQ(folder, "/work/app");
    EXPECT_EQ((*Drafts::shared())[std::string(Drafts::newThread)].text, "Write the release notes");
    ASSERT_EQ(saved.size(), 1u);
    // The rewritten state keeps the folder and drops the prompt. That is what makes a second take
    // harmless.
    EXPECT_EQ(decodeTabState<NewTabState>(saved.back()), (NewTabState{"/work/app", std::nullopt}));
    EXPECT_EQ(store->focusComposer.peek(), focus + 1);
    auto tree = render(newChatTab(store, folder), lookOf(Appearance::system()), Size{800, 600});
    EXPECT_TRUE(tree.find(byID("new-/work/app")).exists());

    // Built again from the state it saved: the draft the person has written since stays.
    Drafts::shared()->set(Draft{"My own words", {}, std::nullopt, std::nullopt}, std::string(Drafts::newThread));
    // The same context now holds the state without a prompt, so the person's draft stays and
    // nothing is saved a second time.
    takeNewTabState(*store, *opened);
    EXPECT_EQ((*Drafts::shared())[std::string(Drafts::newThread)].text, "My own words");
    EXPECT_EQ(saved.size(), 1u);
    // The draft is shared by the whole process, so it is emptied for the tests that follow.
    Drafts::shared()->set(Draft{}, std::string(Drafts::newThread));
}

TEST_F(TabHost, ANewThreadTabWithoutFolderFollowsTheFocusedProject) {
    store->focused.set(Project{.path = "/work/site"});
    // An empty object, an empty prompt and text that is not JSON all come to the same: no folder,
    // and no state written back.
    for (const char* state : {"{}", R"({"prompt":""})", "not json"}) {
        SCOPED_TRACE(state);
        auto opened = tab(ChatStore::newTab, std::string(state));
        EXPECT_EQ(takeNewTabState(*store, *opened), std::nullopt);
        EXPECT_TRUE(saved.empty());
        auto tree = render(newChatTab(store, std::nullopt), lookOf(Appearance::system()), Size{800, 600});
        EXPECT_TRUE(tree.find(byID("new-/work/site")).exists());
    }
    auto stage = render(emptyStageForm(store), lookOf(Appearance::system()), Size{800, 600});
    EXPECT_TRUE(stage.find(byID("new-/work/site")).exists());
    // A folder chosen for the new thread wins over the focused project, which is still /work/site
    // at this point.
    store->newThreadFolder.set("/work/other");
    auto chosen = render(emptyStageForm(store), lookOf(Appearance::system()), Size{800, 600});
    EXPECT_TRUE(chosen.find(byID("new-/work/other")).exists());
}

TEST_F(TabHost, ActivationRegistersTheTabTypesAndTheEmptyStageForm) {
    auto plugin = host->makeScope("chat");
    std::shared_ptr<ChatStore> made = activateChat(plugin);
    struct Case {
        std::string id, title, symbol;
        bool showsInNewTab, showsThreads;
    };
    // The two types are opposites: the thread tab shows threads but is not offered for a new tab,
    // while the new-thread tab is offered and shows none.
    for (const Case& c : {Case{"chat.chat", "Thread", "bubble.left", false, true},
                          Case{"chat.new", "New Thread", "square.and.pencil", true, false}}) {
        SCOPED_TRACE(c.id);
        const auto* registered = host->registration(c.id);
        // The pointer is checked first because the next line reads through it, and std::get throws
        // if the contribution is of another kind.
        ASSERT_TRUE(registered);
        const auto& type = std::get<Contribution::TabType>(registered->contribution.payload);
        EXPECT_EQ(type.title, c.title);
        EXPECT_EQ(type.symbol, c.symbol);
        EXPECT_EQ(type.showsInNewTab, c.showsInNewTab);
        EXPECT_EQ(type.showsThreads, c.showsThreads);
        EXPECT_TRUE(type.view);
    }
    // The replacement is found by searching all active contributions for its own id, its place and
    // its priority; one match is enough.
    bool replaced = false;
    for (const auto* active : host->active())
        if (const auto* replacement = std::get_if<Contribution::ViewReplacement>(&active->contribution.payload))
            replaced = replaced || (replacement->id == "chat.newChat" && replacement->point == ViewPoint::stageEmpty &&
                                    replacement->priority == 0);
    EXPECT_TRUE(replaced);
    // The store that activation returned is stopped before the scope it was made with is disposed.
    made->stopAll();
    plugin->dispose();
}

}  // namespace
}  // namespace vexo::parley
