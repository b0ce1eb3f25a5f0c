// Threads grouped by project, the merged activity, the attention lists, the lead, and the order and
// filter of the Projects page, on the fake host.

#include "WorkbenchFixture.h"

#include "Kit/ProjectSections.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;

// The paths nest on purpose: "/w" holds the others and "/w/app" holds "/w/app/nested", so a
// thread's folder can lie in several projects at once. "/w" is the only one built with the second
// argument true.
struct Attention : ::testing::Test, testing::WorkbenchFixture {
    Attention() {
        for (const char* path : {"/w/app", "/w/app/nested", "/w/site", "/w/Docs"}) projects->projects.push_back(Project{path});
        projects->projects.push_back(Project{"/w", true});
    }
    // ProjectLeads::shared() outlives the fixture, so a lead published by one test would still
    // take its thread out of the groups in the next one.
    ~Attention() { ProjectLeads::shared()->publish({}); }

    std::vector<std::string> ids(const std::vector<ThreadSummary>& threads) {
        std::vector<std::string> out;
        for (const ThreadSummary& thread : threads) out.push_back(thread.id);
        return out;
    }
    // A path with no group reads as an empty list, so an expectation of {} holds whether the model
    // dropped the entry or kept it empty.
    std::vector<std::string> grouped(const std::string& path) {
        const auto& groups = model->threadsByProject();
        auto found = groups.find(path);
        return found == groups.end() ? std::vector<std::string>{} : ids(found->second);
    }
};

TEST_F(Attention, ThreadsGoToTheClosestProjectHoldingTheirFolder) {
    // Three sessions, three outcomes: "fresh" has no published thread and gets a provisional one,
    // "gone" has ended and gets none, and "t1" is also published below and must not appear twice.
    host->fakeSessions->sessions = {
        SessionInfo{SessionID("fresh"), "claude", "/w/site/api", std::nullopt, SessionActivity::working()},
        SessionInfo{SessionID("gone"), "claude", "/w/site", std::nullopt, SessionActivity::ended()},
        SessionInfo{SessionID("t1"), "claude", "/w/app", std::nullopt, SessionActivity::blocked()},
    };
    started();
    // "/w/app/nested/deep" lies in "/w/app" and in "/w/app/nested", and the deeper project wins.
    // "/W/SITE" matches "/w/site" because case is ignored. "t4" and "t5" carry no folder that a
    // project holds.
    publish({thread("t1", "/w/app"), thread("t2", "/w/app/nested/deep"), thread("t3", "/W/SITE"),
             thread("t4", "/elsewhere"), thread("t5", std::nullopt), thread("lead", "/w/app")});
    // Naming "lead" here takes it out of the "/w/app" group checked next. From then on it is
    // reached through leadThread().
    ProjectLeads::shared()->publish({{"/w/app", "lead"}});

    EXPECT_EQ(grouped("/w/app"), std::vector<std::string>{"t1"});
    EXPECT_EQ(grouped("/w/app/nested"), std::vector<std::string>{"t2"});
    EXPECT_EQ(grouped("/w/site"), (std::vector<std::string>{"fresh", "t3"}));
    const ThreadSummary& fresh = model->threadsByProject().at("/w/site").front();
    EXPECT_EQ(fresh.title, "New thread");
    EXPECT_EQ(fresh.updated, now());
    EXPECT_EQ(model->leadThread("/w/app")->id, "lead");
    EXPECT_NE(model->leadMark("/w/app"), "");
    EXPECT_EQ(model->leadMark("/w/site"), "");

    // The provisional thread moves with the clock though nothing else changed.
    loop.clock->advance(90s);
    // The group is fetched again instead of reading the reference taken above, because the date
    // has to come from the model's present grouping. A grouping kept from before the 90 seconds
    // would still hold the old time.
    EXPECT_EQ(model->threadsByProject().at("/w/site").front().updated, now());
    EXPECT_EQ(model->lastActive("/w/site"), now());

    // A folder opened by route collects its threads though it is no known project.
    publish({thread("t6", "/tmp/loose/x")});
    // The thread was published before the page changed, so setting the route alone has to bring
    // about a new grouping.
    model->page.set("/tmp/loose");
    EXPECT_EQ(grouped("/tmp/loose"), std::vector<std::string>{"t6"});
}

TEST_F(Attention, TheMergedActivityPrefersBlockedThenWorkingThenTheLiveOne) {
    using A = SessionActivity;
    // `live` is what the running session reports, `published` is what the thread itself carries,
    // and `merged` is the expected result. An empty `live` means there is no session at all.
    struct Case {
        std::optional<A> live;
        std::optional<A> published;
        std::optional<A> merged;
    };
    make();
    // Blocked wins from either side and keeps its reason, as "permission" shows. With neither side
    // blocked or working, the live value wins, so idle over ended gives idle. The published value
    // stands only when there is no session.
    for (const Case& c : {Case{A::blocked("permission"), A::working(), A::blocked("permission")},
                          Case{A::working(), A::idle(), A::working()}, Case{A::idle(), A::blocked(), A::blocked()},
                          Case{A::idle(), A::ended(), A::idle()}, Case{std::nullopt, std::nullopt, std::nullopt},
                          Case{std::nullopt, A::ended(), A::ended()}}) {
        host->fakeSessions->sessions.clear();
        if (c.live) host->fakeSessions->sessions.push_back(SessionInfo{SessionID("t"), "claude", "/w/app", std::nullopt, *c.live});
        // The fake's session list is replaced directly, so each case makes and starts a model of
        // its own afterwards and carries nothing over from the case before.
        auto fresh = ProjectsModel::make(host->makeScope("projects"));
        fresh->start();
        EXPECT_EQ(fresh->activity(thread("t", "/w/app", c.published)), c.merged);
    }
}

TEST_F(Attention, TheThreeListsAndWaitingCards) {
    started();
    publish({thread("blocked", "/w/app", SessionActivity::blocked()), thread("carded", "/w/app", SessionActivity::blocked()),
             thread("working", "/w/app", SessionActivity::working()), thread("idle", "/w/app", SessionActivity::idle()),
             thread("none", "/w/app")});
    // A blocked thread that already has a card is held back from needsYou(). It does not move to
    // running() or recent() instead, as the three lists below show.
    scope->publishThreadsWithCards({"carded"});
    EXPECT_EQ(ids(model->needsYou("/w/app")), std::vector<std::string>{"blocked"});
    EXPECT_EQ(ids(model->running("/w/app")), std::vector<std::string>{"working"});
    // recent() takes what is neither blocked nor working, including a thread with no activity at
    // all.
    EXPECT_EQ(ids(model->recent("/w/app")), (std::vector<std::string>{"idle", "none"}));
    // Its card answered, the blocked thread needs the user again.
    scope->publishThreadsWithCards({});
    EXPECT_EQ(ids(model->needsYou("/w/app")), (std::vector<std::string>{"blocked", "carded"}));
    EXPECT_TRUE(model->needsYou("/w/site").empty());
}

TEST_F(Attention, TheProjectsPageOrderFilterAndQuery) {
    // This replaces the fixture's projects before the model starts. "/w", flagged true, never
    // shows up in the names expected below.
    projects->projects = {Project{"/w/b9"}, Project{"/w/b10"}, Project{"/w/zeta"}, Project{"/w/alpha"},
                          Project{"/w/srv/api-gateway"}, Project{"/w", true}};
    started();
    auto names = [&] {
        std::vector<std::string> out;
        for (const Project& project : model->shown()) out.push_back(project.name());
        return out;
    };
    // Recent first; equal dates (none at all counts as the earliest) by name, digits by value.
    publish({thread("z", "/w/zeta", std::nullopt, 10s), thread("a", "/w/alpha", std::nullopt, 10s),
             thread("b", "/w/b10", SessionActivity::working(), 5s)});
    // "b10" was given 5s and the next two 10s, so the smaller figure is the later date. "alpha"
    // and "zeta" tie and go by name, as do "api-gateway" and "b9", which have no threads.
    EXPECT_EQ(names(), (std::vector<std::string>{"b10", "alpha", "zeta", "api-gateway", "b9"}));
    model->setSort(ProjectsModel::Sort::name);
    // A plain text comparison would put "b10" before "b9"; comparing the digits as numbers gives 9
    // before 10.
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "api-gateway", "b9", "b10", "zeta"}));

    // A query of nothing but white space counts as no query, so all five projects stay.
    model->query.set(" \t ");
    EXPECT_EQ(names().size(), 5u);
    model->query.set(" SRV ");  // the path matches though the name does not
    EXPECT_EQ(names(), std::vector<std::string>{"api-gateway"});
    // The query and the filter apply together. If " SRV " were left in place, "b10" would be
    // missing from the next check.
    model->query.set("");
    model->filter.set(ProjectsModel::Filter::active);
    EXPECT_EQ(names(), std::vector<std::string>{"b10"});
    publish({});
    EXPECT_TRUE(names().empty());
}

TEST_F(Attention, TheGroupingFollowsEveryInput) {
    started();
    publish({thread("t1", "/w/app")});
    EXPECT_EQ(grouped("/w/app"), std::vector<std::string>{"t1"});
    publish({thread("t1", "/w/site")});  // a thread-list change
    EXPECT_EQ(grouped("/w/app"), std::vector<std::string>{});
    EXPECT_EQ(grouped("/w/site"), std::vector<std::string>{"t1"});
    ProjectLeads::shared()->publish({{"/w/site", "t1"}});  // the lead registry
    EXPECT_EQ(grouped("/w/site"), std::vector<std::string>{});
    // "t1" has to stop being the lead here, or it would stay out of every group and the last check
    // would find nothing.
    ProjectLeads::shared()->publish({});
    projects->projects.push_back(Project{"/w/site/t"});  // the projects
    // Both "/w/site" and the new "/w/site/t" hold this folder, so the thread lands in the deeper
    // one only once the added project is taken into account.
    publish({thread("t1", "/w/site/t/x")});
    projects->changed();
    EXPECT_EQ(grouped("/w/site/t"), std::vector<std::string>{"t1"});
}

}  // namespace
}  // namespace vexo::workbench
