// The inbox's rules, the scope's notifications and the relay to the system's notification centre.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "Testing/FakeNotificationCenter.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using Kind = Inbox::Item::Kind;

// Every item carries the same default date, so in these tests "newest" means the one added last.
Inbox::Item item(std::string id, Kind kind, std::optional<std::string> thread = std::nullopt, bool read = false) {
    return Inbox::Item{std::move(id), "Title", "Body", kind, std::move(thread), Date{}, read};
}

// Keeps the inbox's own order, newest first, so a comparison checks order as well as content.
std::vector<std::string> ids(const Inbox& inbox) {
    std::vector<std::string> out;
    for (const auto& entry : inbox.items()) out.push_back(entry.id);
    return out;
}

class InboxTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    int told = 0;
    // Declared last and so destroyed first, while the counter its function writes to still exists.
    Off observation = inbox->observe([this] { ++told; });
};

// Adding n0 to n100 makes 101 items, so n0 falls off the end. Adding n50 again replaces it and
// moves it to the front without pushing out another. Observers are told once for each add, 101 + 1
// = 102, even when the add also drops an item.
TEST_F(InboxTest, AddingReplacesByIdAndKeepsTheNewestHundred) {
    for (int i = 0; i < 101; ++i) inbox->add(item("n" + std::to_string(i), Kind::notice));
    EXPECT_EQ(inbox->items().size(), 100u);
    EXPECT_EQ(inbox->items().front().id, "n100");
    EXPECT_EQ(inbox->items().back().id, "n1");
    inbox->add(item("n50", Kind::notice));
    EXPECT_EQ(inbox->items().size(), 100u);
    EXPECT_EQ(inbox->items().front().id, "n50");
    EXPECT_EQ(told, 102);
}

TEST_F(InboxTest, RulesOfEachOperation) {
    inbox->add(item("done", Kind::finished, "T"));
    inbox->add(item("other", Kind::finished, "U"));
    inbox->add(item("info", Kind::notice, "T", true));
    inbox->add(item("ask", Kind::needsYou, "T"));
    // A needsYou item of T replaced T's finished items only.
    EXPECT_EQ(ids(*inbox), (std::vector<std::string>{"ask", "info", "other"}));
    // Without a thread, a needsYou item has nothing to replace, so the list just grows to four.
    inbox->add(item("loose", Kind::needsYou));
    EXPECT_EQ(inbox->items().size(), 4u);
    EXPECT_EQ(inbox->unread(), 1);  // "other": notice "info" is read, needsYou never counts

    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> after;
        int told;
    };
    // The steps share one inbox and build on each other, so their order matters. Marking all read
    // also takes out notices, and needsYou items outlast seen, markAllRead, open and clear; here
    // just remove takes one away. Calls that find nothing to do tell no one, as the second
    // markAllRead shows.
    for (const Step& step : {
             Step{"remove unknown", [&] { inbox->remove("nope"); }, {"loose", "ask", "info", "other"}, 0},
             Step{"seen nothing", [&] { inbox->seen({}); }, {"loose", "ask", "info", "other"}, 0},
             Step{"seen U", [&] { inbox->seen({"U"}); }, {"loose", "ask", "info"}, 1},
             Step{"markAllRead", [&] { inbox->markAllRead(); }, {"loose", "ask"}, 1},
             Step{"markAllRead again", [&] { inbox->markAllRead(); }, {"loose", "ask"}, 0},
             Step{"open needsYou", [&] { inbox->open("ask"); }, {"loose", "ask"}, 1},
             Step{"clear", [&] { inbox->clear(); }, {"loose", "ask"}, 1},
             Step{"remove", [&] { inbox->remove("ask"); }, {"loose"}, 1},
         }) {
        SCOPED_TRACE(step.name);
        // Set back before each step, so the count covers that step alone.
        told = 0;
        step.run();
        EXPECT_EQ(ids(*inbox), step.after);
        EXPECT_EQ(told, step.told);
    }
}

// The handler is kept under the id, apart from the item. Opening takes the notice out of the list,
// yet a second open of the same id still runs the handler.
TEST_F(InboxTest, OpeningRunsTheHandlerEvenWithoutAnItem) {
    std::vector<std::string> opened;
    inbox->setHandler("x.a", [&] { opened.push_back("a"); });
    inbox->add(item("x.a", Kind::notice));
    inbox->open("x.a");
    EXPECT_TRUE(inbox->items().empty());
    inbox->open("x.a");
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(toString(Kind::needsYou), "needsYou");
    EXPECT_EQ(fromString<Kind>("Finished"), std::nullopt);
}

class NotifyTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeNotificationCenter> center = std::make_shared<testing::FakeNotificationCenter>();
    // The relay is shared by the whole process, as is the inbox, so what one test leaves in them
    // is there for the next.
    std::shared_ptr<NotificationRelay> relay = NotificationRelay::shared();

    void SetUp() override {
        relay->setCenter(center);
        // Clearing leaves needsYou items in place, so a test that adds one has to take it away
        // again, as the withdrawal of "card" does.
        Inbox::shared()->clear();
    }
    // Takes the fake centre out of the shared relay, so later tests do not post to it.
    void TearDown() override { relay->setCenter(nullptr); }
};

TEST_F(NotifyTest, ScopeNotificationsAreQualifiedAndWithdrawn) {
    auto scope = host->makeScope("p");
    int clicks = 0;
    scope->notify("x", "Run finished", "All steps passed", [&] { ++clicks; });
    // The true makes this a needsYou item and the false asks for no alert, so it reaches the inbox
    // but not the centre.
    scope->notify("card", "Question", "Pick one", true, "t1", false, nullptr);
    fixture.loop.runUntilIdle();  // a first post of the process waits for the permission answer

    auto items = Inbox::shared()->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "p.card");
    EXPECT_EQ(items[0].kind, Kind::needsYou);
    EXPECT_EQ(items[0].thread, "t1");
    EXPECT_EQ(items[1].id, "p.x");
    EXPECT_EQ(items[1].kind, Kind::notice);
    EXPECT_EQ(items[1].date, fixture.clock->wallNow());
    ASSERT_EQ(center->added.size(), 1u);  // the needsYou item asked for no alert
    EXPECT_EQ(center->added[0].id, "p.x");

    // A click on the system's notification and opening the inbox item lead to the same handler,
    // hence two clicks. The loop is run in between so that work the relay put off to it is done.
    relay->didReceive("p.x");
    fixture.loop.runUntilIdle();
    Inbox::shared()->open("p.x");
    EXPECT_EQ(clicks, 2);

    // The scope takes its own short id and adds its prefix, then withdraws from both the centre
    // and the inbox. The inbox ends up empty because opening p.x had already removed that notice.
    scope->withdraw("card");
    EXPECT_EQ(center->removed, (std::vector<std::string>{"p.card"}));
    EXPECT_TRUE(Inbox::shared()->items().empty());

    scope->dispose();
    EXPECT_FALSE(relay->hasHandler("p.x"));
    scope->notify("y", "Late", "", [&] { ++clicks; });  // recorded, but no handler is kept
    EXPECT_EQ(Inbox::shared()->items().front().id, "p.y");
    EXPECT_FALSE(relay->hasHandler("p.y"));
}

TEST_F(NotifyTest, ANewHandlerReplacesTheOldOneAndNoHandlerKeepsIt) {
    auto scope = host->makeScope("q");
    std::vector<int> clicks;
    scope->notify("x", "1", "", [&] { clicks.push_back(1); });
    scope->notify("x", "2", "", [&] { clicks.push_back(2); });
    // Posting without a handler leaves the second one in place, so the click below gives 2.
    scope->notify("x", "3", "");
    relay->runHandler("q.x");
    EXPECT_EQ(clicks, (std::vector<int>{2}));
    // Three posts under one id must not pile up clean-ups in the scope.
    EXPECT_EQ(scope->liveCount(), 1);  // one clean-up for the id
    scope->dispose();
}

TEST_F(NotifyTest, NothingIsPostedWhileActiveAndPermissionIsAskedOnce) {
    // A relay of its own starts with permission not yet asked, whatever the shared one did in
    // earlier tests.
    NotificationRelay fresh;
    fresh.setCenter(center);
    center->active = true;
    // Answers are parked in pendingAnswers, which lets the test look at the state while the
    // question is still open.
    center->holdAnswers = true;
    // While the application is active the post is dropped and the permission question is not used
    // up.
    fresh.post("p.a", "A", "");
    EXPECT_EQ(center->authorizationRequests, 0);
    EXPECT_FALSE(fresh.asked());

    center->active = false;
    fresh.post("p.b", "B", "");
    fresh.post("p.c", "C", "");
    // The first post waits for the answer; the one after it goes straight out.
    EXPECT_EQ(center->authorizationRequests, 1);
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].id, "p.c");
    ASSERT_EQ(center->pendingAnswers.size(), 1u);
    // Moved out before the list is cleared, as clearing destroys the stored function.
    auto answer = std::move(center->pendingAnswers[0]);
    center->pendingAnswers.clear();
    answer(false);  // refused: delivered all the same
    fixture.loop.runUntilIdle();
    ASSERT_EQ(center->added.size(), 2u);
    EXPECT_EQ(center->added[1].id, "p.b");

    NotificationRelay none;  // no centre: a process that is no application
    none.post("p.d", "D", "");
    EXPECT_FALSE(none.asked());
}

}  // namespace
}  // namespace vexo
