// The composer rendered on the fake host and the manual clock: drafts kept per thread and handed
// in from outside, the editor's height and restored selections, submitting to a thread or a new
// one, the open panel, and the send button and menus.

#include "tests/ChatViewHost.h"
#include "Composer/Composer.h"
#include "Composer/SubmittingTextView.h"
#include "Lead/LeadStore.h"

#include "Kit/Drafts.h"
#include "Kit/ProjectSections.h"

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"
#include "UI/Services/Dialogs.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace vexo::parley {
namespace {

using namespace ui;
namespace fs = std::filesystem;

// Shows one composer at a time and keeps it up to date while a test types, presses keys or changes
// sessions. Drafts, dialogs and project leads are shared by the process, so the destructor empties
// them for the next test.
struct ComposerHost : ChatViewHost {
    std::optional<Rendered> shown;
    ~ComposerHost() override {
        // A test that writes a draft under another key has to add that key here, or its text turns
        // up in later tests.
        for (const char* key : {"new", "thread:t1", "thread:t2", "lead:/work/app"}) Drafts::shared()->clear(key);
        Dialogs::shared().withdrawAllForTesting();
        ProjectLeads::shared()->publish({});
    }

    // Gives the thread's session an activity. The list is replaced first and the thread told
    // afterwards, since it is the call to sessionsChanged() that makes it look again.
    void session(SessionActivity activity) {
        host->fakeSessions->setSessions({SessionInfo{"t1", "claude", "/work/app", std::nullopt, activity}});
        chat->sessionsChanged();
    }
    // Runs what waits on the loop and brings the shown tree up to date, as the front does after
    // every change, until both are settled.
    void settle() {
        // One pass may not be enough: a callback can change state, and the rebuild can post new
        // work. The number of rounds is fixed, so work that keeps posting itself cannot hang the
        // test here. With nothing shown yet, only the loop runs.
        for (int round = 0; round < 4; ++round) {
            fixture.loop.runUntilIdle();
            if (shown) shown->tree();
        }
    }
    // The tree is stored before settle() so that the first settling covers it. The build function
    // may refer to the test's locals, so the tree is to be rebuilt only while those exist.
    Rendered show(std::function<View()> build) {
        Rendered tree = render(std::move(build), lookOf(Appearance::system()));
        shown = tree;
        settle();
        return tree;
    }
    Rendered showThread() {
        return show([this] { return View(Composer{.store = store, .chat = chat, .placeholder = "Reply"}); });
    }
    // The text view sits inside a native scroll view as its document. Gives null when either is of
    // another kind.
    static std::shared_ptr<SubmittingTextView> editorOf(const Rendered& tree) {
        auto scroll = std::dynamic_pointer_cast<NativeScrollView>(tree.find(byKind(NodeKind::native)).element().nativeView());
        return scroll ? std::dynamic_pointer_cast<SubmittingTextView>(scroll->documentView()) : nullptr;
    }
    // The role is needed because a chosen item's title can also be shown as plain text outside the
    // menu.
    static Query item(const std::string& title) { return byLabel(title) && byRole(Role::menuItem); }
    // Takes the first frame that sets a height. With none it gives 0, which matches no height the
    // tests expect.
    static double editorHeight(const Rendered& tree) {
        for (const FrameOptions& frame : tree.find(byKind(NodeKind::native)).frames())
            if (frame.height) return *frame.height;
        return 0;
    }
    // Goes in at the selection as typed text does, so it passes through the view's change handling
    // and reaches the draft.
    void type(SubmittingTextView& view, const std::string& text) {
        view.insertText(text);
        settle();
    }
    // The event carries no characters, so the view has to act on the key code and flags alone.
    void key(SubmittingTextView& view, std::uint16_t code, std::uint32_t flags = 0) {
        view.keyDown(KeyEvent{code, flags, ""});
        settle();
    }
};

// The same text view serves both threads, so a switch has to put the old thread's text and
// selection away and bring in the new one's. The build reads the observable, which is how setting
// it changes the thread shown.
TEST_F(ComposerHost, EachThreadKeepsItsOwnDraftAndSelection) {
    auto other = Chat::make("t2", "/work/app", "claude", store);
    rt::Observable<int> which{0};
    auto tree = show([&] {
        return View(Composer{.store = store, .chat = which.get() == 0 ? chat : other, .placeholder = "Reply"});
    });
    auto view = editorOf(tree);
    ASSERT_TRUE(view);
    EXPECT_TRUE(tree.find(byText("Reply")).exists());
    type(*view, "hello A");
    // Selects "llo" in "hello A". The selection is part of the draft, so moving it must be stored
    // even though the text stays the same.
    view->setSelectedRange({2, 3});
    settle();
    EXPECT_FALSE(tree.find(byText("Reply")).exists());
    EXPECT_EQ((*Drafts::shared())["thread:t1"].text, "hello A");
    EXPECT_EQ((*Drafts::shared())["thread:t1"].selection, (Draft::Selection{2, 3}));

    which.set(1);
    settle();
    // The second thread has no draft yet; text left over from the first would end up under the
    // wrong key.
    EXPECT_EQ(view->string(), "");
    type(*view, "for B");
    EXPECT_EQ((*Drafts::shared())["thread:t2"].text, "for B");

    which.set(0);
    settle();
    EXPECT_EQ(view->string(), "hello A");
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 3}));
    EXPECT_EQ((*Drafts::shared())["thread:t2"].text, "for B");
    // The fixture stops only its own thread.
    other->stop();
}

TEST_F(ComposerHost, ALeadKeepsItsDraftUnderItsProject) {
    // Makes "t1" the lead of its project before the composer is shown, so the draft goes under the
    // project's key from the first letter and the thread's own key stays empty.
    store->leads->threads.set({{"/work/app", "t1"}});
    auto tree = showThread();
    type(*editorOf(tree), "plan the week");
    EXPECT_EQ((*Drafts::shared())["lead:/work/app"].text, "plan the week");
    EXPECT_TRUE((*Drafts::shared())["thread:t1"].isEmpty());
}

// "hello" has 5 characters. A start of 99 is held to 5, which leaves no room for a length; a start
// of -3 becomes 0 and a length of -1 becomes 0; from 1, a length of 99 is cut to 4. With no stored
// selection the caret goes to the end.
TEST_F(ComposerHost, RestoredSelectionsStayInsideTheText) {
    struct Case {
        std::optional<Draft::Selection> stored;
        TextRange shown;
    };
    const Case cases[] = {
        {std::nullopt, {5, 0}},
        {Draft::Selection{99, 5}, {5, 0}},
        {Draft::Selection{-3, -1}, {0, 0}},
        {Draft::Selection{1, 99}, {1, 4}},
        {Draft::Selection{1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        // The draft is in place before the composer is built, because the stored selection is read
        // when it first appears.
        Drafts::shared()->set(Draft{.text = "hello", .attachments = {}, .selection = c.stored, .mode = std::nullopt},
                              "thread:t1");
        auto tree = showThread();
        EXPECT_EQ(editorOf(tree)->selectedRange(), c.shown);
    }
}

TEST_F(ComposerHost, TextHandedInFromOutsideReplacesTheScreen) {
    std::optional<std::string> folder;
    auto tree = show([&] {
        return View(Composer{.store = store,
                             .folder = Binding<std::optional<std::string>>([&] { return folder; },
                                                                          [&](std::optional<std::string> v) { folder = v; }),
                             .placeholder = "Do anything"});
    });
    auto view = editorOf(tree);
    type(*view, "typed");
    // The new draft is written first and the counter raised afterwards: the change of the counter
    // is the signal, and the composer then reads what the draft holds. The typed text gives way,
    // and the caret lands after the 12 characters of the new one.
    Drafts::shared()->set(Draft{.text = "from the tab", .attachments = {}, .selection = std::nullopt, .mode = std::nullopt},
                          "new");
    store->focusComposer.set(store->focusComposer.peek() + 1);
    settle();
    EXPECT_EQ(view->string(), "from the tab");
    EXPECT_EQ(view->selectedRange(), (TextRange{12, 0}));
}

TEST_F(ComposerHost, TheEditorGrowsWithItsTextUpTo220Points) {
    auto tree = showThread();
    // A 14-point font: a 16.8-point line, rounded up, and 4 more.
    EXPECT_EQ(editorHeight(tree), 21);
    auto view = editorOf(tree);
    type(*view, "one\ntwo\nthree");
    // Three lines make 50.4, and 4 more 54.4, so 55: the sum is rounded once, not line by line.
    EXPECT_EQ(editorHeight(tree), std::ceil(3 * 16.8 + 4));
    // Now 43 lines, which would need about 726 points; the height stops at 220.
    type(*view, std::string(40, '\n'));
    EXPECT_EQ(editorHeight(tree), 220);
    // Deleting everything must bring the height back to that of one line, so an empty box counts
    // as a line.
    view->setSelectedRange({0, view->length()});
    key(*view, KeyCode::deleteBackward);
    EXPECT_EQ(editorHeight(tree), 21);
}

TEST_F(ComposerHost, ReturnSendsToTheThreadAndClearsTheDraft) {
    // An idle session is set up first, so the thread has an agent that can take a message.
    session(SessionActivity::idle());
    auto tree = showThread();
    auto view = editorOf(tree);
    type(*view, "  \n ");
    key(*view, KeyCode::returnKey);
    EXPECT_TRUE(chat->pending.peek().empty());  // blank text is not sent

    // The blank text tried before must leave no mark: the message held is exactly "fix it".
    type(*view, "fix it");
    key(*view, KeyCode::returnKey);
    ASSERT_EQ(chat->pending.peek().size(), 1u);
    EXPECT_EQ(chat->pending.peek()[0].text, "fix it");
    EXPECT_EQ(view->string(), "");
    EXPECT_TRUE((*Drafts::shared())["thread:t1"].isEmpty());
    // Up brings the last message back.
    key(*view, KeyCode::upArrow, ModifierFlag::numericPad | ModifierFlag::function);
    // The recalled text is stored as the draft again, just like typed text.
    EXPECT_EQ(view->string(), "fix it");
    EXPECT_EQ((*Drafts::shared())["thread:t1"].text, "fix it");
}

TEST_F(ComposerHost, AttachmentsComeFromThePanelOnceEachAndGoWithTheMessage) {
    session(SessionActivity::idle());
    const fs::path shot = home.path() / "a.png";
    const fs::path notes = home.path() / "my notes.txt";
    for (const fs::path& path : {shot, notes}) std::ofstream(path) << "x";
    auto tree = show([this] { return View(Composer{.store = store, .chat = chat, .placeholder = "Reply"}); });

    // The same two files are chosen twice. The second round must add nothing, so the list below
    // still has each path once, in the order chosen.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(tree.find(item("Attach Files\u2026")).tap());
        std::optional<Dialogs::Pending> panel = Dialogs::shared().front();
        ASSERT_TRUE(panel);
        const auto& request = std::get<OpenPanel>(panel->request);
        EXPECT_EQ(request.prompt, "Attach");
        // The panel opens in the thread's own folder.
        EXPECT_EQ(request.directory, fs::path("/work/app"));
        EXPECT_TRUE(request.canChooseDirectories && request.allowsMultipleSelection);
        // Answers the panel by its id, and settle() then lets the composer take in the chosen
        // files.
        ASSERT_TRUE(Dialogs::shared().choose(panel->id, {shot, notes}));
        settle();
    }
    EXPECT_EQ((*Drafts::shared())["thread:t1"].attachments, (std::vector<std::string>{shot.string(), notes.string()}));
    EXPECT_TRUE(tree.find(byText(".png")).exists());
    EXPECT_TRUE(tree.find(byText(".txt")).exists());

    // Only an attachment is enough to send.
    EXPECT_TRUE(tree.find(byLabel("Send")).isEnabled());
    ASSERT_TRUE(tree.find(byLabel("Send")).tap());
    settle();
    ASSERT_EQ(chat->pending.peek().size(), 1u);
    // With an empty box the message is the mentions alone, with no space in front. The second path
    // is quoted for the space in "my notes.txt".
    EXPECT_EQ(chat->pending.peek()[0].text, "@" + shot.string() + " @\"" + notes.string() + "\"");
    EXPECT_FALSE(tree.find(byText(".png")).exists());
}

TEST_F(ComposerHost, ANewThreadStartsInTheChosenProject) {
    const fs::path project = home.path() / "app";
    fs::create_directories(project);
    std::optional<std::string> folder;
    auto tree = show([&] {
        return View(Composer{.store = store,
                             .folder = Binding<std::optional<std::string>>([&] { return folder; },
                                                                          [&](std::optional<std::string> v) { folder = v; }),
                             .placeholder = "Do anything"});
    });
    EXPECT_TRUE(tree.find(byText("Choose project")).exists());
    // A plain variable that nothing observes, so the new name is not shown until the typing below
    // rebuilds the tree.
    folder = project.string();
    auto view = editorOf(tree);
    type(*view, "start here");
    EXPECT_EQ(tree.find(byText("app")).exists(), true);
    key(*view, KeyCode::returnKey);
    ASSERT_EQ(host->fakeWorkspace->openThreadCalls.size(), 1u);
    // The new thread's id is not known beforehand, so it is read from the call that opened the
    // thread and then used to look up what the store kept.
    const std::string id = host->fakeWorkspace->openThreadCalls.back().thread;
    EXPECT_EQ(store->meta.peek().at(id).folder, project.string());
    EXPECT_EQ(store->meta.peek().at(id).prompt, "start here");
    EXPECT_TRUE((*Drafts::shared())["new"].isEmpty());
    // Sending empties the draft but keeps the chosen project for the next thread.
    EXPECT_EQ(folder, project.string());
}

TEST_F(ComposerHost, TheSendButtonStopsAWorkingAgentOnlyWhenTheBoxIsEmpty) {
    auto tree = showThread();
    Node send = tree.find(byLabel("Send"));
    EXPECT_FALSE(send.isEnabled());
    EXPECT_DOUBLE_EQ(tree.find(byLabel("Send")).find(byKind(NodeKind::shape)).opacity(), 0.3);

    session(SessionActivity::working());
    settle();
    // Looked up anew by its label, which changes along with what the button does.
    ASSERT_TRUE(tree.find(byLabel("Stop")).exists());
    EXPECT_TRUE(tree.find(byLabel("Stop")).isEnabled());
    ASSERT_TRUE(tree.find(byLabel("Stop")).tap());
    settle();
    EXPECT_EQ(host->fakeSessions->interrupted.size(), 1u);

    // A single letter is enough to turn the button back to sending, although the agent is still
    // working.
    type(*editorOf(tree), "x");
    EXPECT_TRUE(tree.find(byLabel("Send")).isEnabled());
    EXPECT_FALSE(tree.find(byLabel("Stop")).exists());
    // Escape in a box with text still stops the working agent.
    editorOf(tree)->keyDown(KeyEvent{KeyCode::escape, 0, "\x1b"});
    settle();
    EXPECT_EQ(host->fakeSessions->interrupted.size(), 2u);
}

TEST_F(ComposerHost, MenusChangeTheThreadsSettings) {
    auto tree = showThread();
    ASSERT_TRUE(tree.find(item("Ask for approval")).tap());
    EXPECT_EQ(chat->settings().permissionMode, "default");
    // The colour of a harmless mode, kept to compare with the one shown after the change.
    const RGBA calm = tree.find(byText("Ask for approval")).color();
    ASSERT_TRUE(tree.find(item("Full access")).tap());
    EXPECT_EQ(chat->settings().permissionMode, "bypassPermissions");
    // A choice made in a thread is written to the store's settings as well as to the thread's own.
    EXPECT_EQ(store->settings().permissionMode, "bypassPermissions");
    EXPECT_NE(tree.find(byText("Full access")).color(), calm);  // the warning colour
    ASSERT_TRUE(tree.find(item("Haiku")).tap());
    ASSERT_TRUE(tree.find(item("Extra high")).tap());
    EXPECT_EQ(chat->settings().model, "haiku");
    EXPECT_EQ(chat->settings().effort, "xhigh");
    // The button joins the titles of model and effort, while the settings hold the short values
    // "haiku" and "xhigh".
    EXPECT_TRUE(tree.find(byText("Haiku Extra high")).exists());
    EXPECT_EQ(tree.find(item("Haiku")).isChecked(), true);
    EXPECT_EQ(tree.find(item("Opus")).isChecked(), false);
}

}  // namespace
}  // namespace vexo::parley
