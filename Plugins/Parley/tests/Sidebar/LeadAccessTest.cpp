// The chat store's lead operations against the fake host: the status of a lead thread, the project
// a lead request means, bringing that lead to the front, and a project's lead conversation.

#include "tests/LeadViewHost.h"

#include "Kit/Threads.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;

// Adds a second project to the usual one: "/src" with its flag set, the base folder of a pattern
// that also contains "/src/app". The helpers control the two sources of a lead's status
// separately, the published thread list and the running sessions.
struct LeadAccessHost : LeadViewHost {
    LeadAccessHost() : LeadViewHost({Project{"/src/app", false}, Project{"/src", true}}) {}

    // Lists the thread as the host's published thread list would, updated `ago`.
    void listed(const std::string& id, std::chrono::seconds ago, std::optional<SessionActivity> activity = std::nullopt) {
        threads->publish({ThreadSummary{id, "claude", "Lead", "/src/app", now() - ago, std::nullopt, activity}}, "threads");
    }
    void running(const std::string& id, SessionActivity activity) {
        host->fakeSessions->setSessions({SessionInfo{SessionID(id), "claude", "/src/app", std::nullopt, activity}});
    }
};

TEST_F(LeadAccessHost, StatusFollowsTheLeadsSessionAndLastReply) {
    const auto blocked = SessionActivity::blocked("permission");
    struct Case {
        const char* name;
        std::optional<SessionActivity> session;
        std::optional<std::chrono::seconds> updated;  // listed, updated this long ago
        std::optional<SessionActivity> listedActivity;
        LeadStatus status;
    };
    // A waiting or working activity decides the text first, taken from the list when there is no
    // session. Otherwise a listed thread reads as replied, with its age in whole units: 90 min
    // gives "1h" and 480 h, which is 20 days, gives "2w". An unlisted one is "Ready" while its
    // session is idle and "Not started" once it has ended. The activity is returned beside the
    // text, so an ended session still shows as ended next to "Replied 3d ago".
    const Case cases[] = {
        {"unknown thread", std::nullopt, std::nullopt, std::nullopt, {"Not started", std::nullopt}},
        {"idle session, not listed yet", SessionActivity::idle(), std::nullopt, std::nullopt, {"Ready", SessionActivity::idle()}},
        {"ended session, not listed", SessionActivity::ended(), std::nullopt, std::nullopt,
         {"Not started", SessionActivity::ended()}},
        {"blocked session", blocked, 30s, std::nullopt, {"Waiting for you", blocked}},
        {"working session", SessionActivity::working(), 30s, std::nullopt, {"Working", SessionActivity::working()}},
        {"blocked in the list only", std::nullopt, 30s, blocked, {"Waiting for you", blocked}},
        {"replied 30 s ago", SessionActivity::idle(), 30s, std::nullopt, {"Replied just now", SessionActivity::idle()}},
        {"replied 90 min ago", std::nullopt, 90min, std::nullopt, {"Replied 1h ago", std::nullopt}},
        {"replied 3 days ago", std::nullopt, 72h, std::nullopt, {"Replied 3d ago", std::nullopt}},
        {"replied 20 days ago", std::nullopt, 480h, std::nullopt, {"Replied 2w ago", std::nullopt}},
        {"ended session, listed", SessionActivity::ended(), 72h, std::nullopt, {"Replied 3d ago", SessionActivity::ended()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sources are emptied first, since each case sets only those it names and would
        // otherwise inherit the rest.
        host->fakeSessions->setSessions({});
        threads->publish({}, "threads");
        if (c.session) running("lead", *c.session);
        if (c.updated) listed("lead", *c.updated, c.listedActivity);
        EXPECT_EQ(store->leadStatus("lead"), c.status);
    }
    EXPECT_EQ(store->leadStatus(std::nullopt), (LeadStatus{"Not started", std::nullopt}));
}

TEST_F(LeadAccessHost, ALeadWaitingOnAPromptWaitsForTheUserWhateverItsSessionSays) {
    running("lead", SessionActivity::working());
    // The prompt is held by the chat and not by the session. It outranks the working session, and
    // the status carries a blocked activity of its own with the reason "startup".
    store->chat("lead")->waiting.set(Waiting::unknown("Allow?"));
    EXPECT_EQ(store->leadStatus("lead"), (LeadStatus{"Waiting for you", SessionActivity::blocked("startup")}));
}

TEST_F(LeadAccessHost, TheLeadProjectIsTheFocusedOneElseTheProjectOfTheShownThread) {
    EXPECT_EQ(store->leadProject(), std::nullopt);
    // With neither a focused project nor a shown thread there is no lead to go to, so the list of
    // projects opens instead.
    store->talkToLead();
    EXPECT_EQ(pages->current(), "projects.projects");

    threads->publish({ThreadSummary{"t", "claude", "Fix", "/src/app/sub", now(), std::nullopt, std::nullopt},
                      ThreadSummary{"b", "claude", "Base", "/src/other", now(), std::nullopt, std::nullopt}},
                     "threads");
    host->fakeWorkspace->focusedThreadAnswer = "t";
    // The thread's folder is below both known projects; the exact project is the answer, not the
    // pattern's base folder.
    EXPECT_EQ(store->leadProject(), "/src/app");
    // A thread held only by the base folder of a pattern has no lead project.
    host->fakeWorkspace->focusedThreadAnswer = "b";
    EXPECT_EQ(store->leadProject(), std::nullopt);
    // A thread known only by its record.
    store->ensureMeta("m", "/src/app", std::nullopt);
    host->fakeWorkspace->focusedThreadAnswer = "m";
    EXPECT_EQ(store->leadProject(), "/src/app");

    // Thread m is still shown and belongs to "/src/app", so this proves that the focused project
    // goes first.
    projects->focus("/src/web");
    EXPECT_EQ(store->leadProject(), "/src/web");
    store->talkToLead();
    EXPECT_EQ(pages->current(), "projects.project");
    // The route is "project/" followed by the absolute path, hence the two slashes.
    EXPECT_EQ(pages->route(), "project//src/web");
    fixture.loop.runUntilIdle();
    // The tick is raised on a later turn of the loop, so the loop has to run first. A count of one
    // also shows that the earlier call without a project raised nothing.
    EXPECT_EQ(store->leads->focusTick.peek(), 1);
}

TEST_F(LeadAccessHost, ALeadChatIsClaimedWithARecordInTheProject) {
    // Asking for the chat is enough to claim the lead; the checks below find the claim, and a
    // record with the project's folder and the store's current settings.
    std::shared_ptr<Chat> lead = store->leadChat("/src/app");
    EXPECT_EQ(store->leads->thread("/src/app"), lead->id);
    ASSERT_TRUE(store->meta.peek().contains(lead->id));
    EXPECT_EQ(store->meta.peek().at(lead->id).folder, "/src/app");
    EXPECT_EQ(store->meta.peek().at(lead->id).settings, store->settings());
    // Compares pointers: a second request returns the same chat and does not claim another lead.
    EXPECT_EQ(store->leadChat("/src/app"), lead);
    // Lead threads stay out of the thread list.
    threads->publish({ThreadSummary{lead->id, "claude", "Lead", "/src/app", now(), std::nullopt, std::nullopt}}, "threads");
    // The thread can still be looked up by its id, though the scoped list leaves it out.
    EXPECT_TRUE(store->item(lead->id));
    EXPECT_TRUE(store->scopedItems().empty());
}

}  // namespace
}  // namespace vexo::parley
