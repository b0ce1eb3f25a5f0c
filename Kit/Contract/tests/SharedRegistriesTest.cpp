// The kit's shared registries: project sections, project leads, threads with waiting cards and
// sign-offs.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Reduces the registry to its ids in the order it lists them, so a test can compare order and
// content at once.
std::vector<std::string> ids(const ProjectSections& sections) {
    std::vector<std::string> out;
    for (const ProjectSection& section : sections.all()) out.push_back(section.id);
    return out;
}

// Only the id and the order matter to the sorting test, so the title is fixed and both callbacks
// are null.
ProjectSection section(std::string id, std::int64_t order) {
    return ProjectSection{std::move(id), "Title", order, ProjectSection::Placement::main, nullptr, nullptr};
}

TEST(ProjectSections, SortedByOrderThenIdAndReplacedById) {
    auto sections = std::make_shared<ProjectSections>();
    int told = 0;
    Off observation = sections->observe([&] { ++told; });
    // Only this removal closure is kept. The ones from the other calls are dropped, which must not
    // remove their sections.
    Off removeB = sections->add(section("b.x", 20));
    sections->add(section("c.y", 10));
    sections->add(section("a.z", 10));
    // "a.z" and "c.y" share order 10, so the id decides between them, and "b.x" follows with 20.
    EXPECT_EQ(ids(*sections), (std::vector<std::string>{"a.z", "c.y", "b.x"}));
    // The same id replaces the entry instead of adding a second one, and its new order 5 moves it
    // from last to first.
    sections->add(section("b.x", 5));
    EXPECT_EQ(ids(*sections), (std::vector<std::string>{"b.x", "a.z", "c.y"}));
    // Removal is by id, so the first remove closure removes the replacement.
    removeB();
    EXPECT_EQ(ids(*sections), (std::vector<std::string>{"a.z", "c.y"}));
    // Four adds and one removal. The replacement counts as one change, not as a removal and an
    // add.
    EXPECT_EQ(told, 5);
    observation();
    sections->add(section("d", 1));
    EXPECT_EQ(told, 5);

    // Destroys the registry while a removal closure still exists, so the closure must neither keep
    // the registry alive nor reach into it.
    sections.reset();
    removeB();  // the registry is gone: nothing happens
}

TEST(ProjectSections, ScopeRegistrarQualifiesAndRemovesOnDispose) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("chat");
    // This registry is shared beyond the test. The checks for an exact list need it to start
    // empty, so every test has to take out what it adds.
    auto shared = ProjectSections::shared();
    int told = 0;
    Off observation = shared->observe([&] { ++told; });
    scope->projectSection("lead", "Lead", 0, ProjectSection::Placement::side, [](const std::string&) { return true; },
                          nullptr);
    // The scope puts its own name before the id, turning "lead" into "chat.lead", so plug-ins can
    // reuse short ids without clashing.
    ASSERT_EQ(ids(*shared), (std::vector<std::string>{"chat.lead"}));
    EXPECT_EQ(shared->all()[0].placement, ProjectSection::Placement::side);
    scope->dispose();
    EXPECT_TRUE(shared->all().empty());
    scope->projectSection("late", "Late", 0, ProjectSection::Placement::main, nullptr, nullptr);
    EXPECT_TRUE(shared->all().empty());
    EXPECT_EQ(told, 4);  // added, removed, and on the disposed scope added and removed again
    // The shared registry outlives this test, so the observer must go before the local counter it
    // captures by reference.
    observation();
}

TEST(ProjectLeads, PublishesOnlyChangesAndMatchesPathsExactly) {
    ProjectLeads leads;
    int told = 0;
    Off observation = leads.observableThreads().onChange([&] { ++told; });
    EXPECT_FALSE(leads.isLead("t1"));
    leads.publish({{"/Users/me/App", "t1"}});
    // Publishing an equal map again must tell nobody, so the count stays at 1.
    leads.publish({{"/Users/me/App", "t1"}});
    EXPECT_EQ(told, 1);
    leads.publish({{"/Users/me/App", "t1"}, {"/w", "t2"}});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(leads.thread("/Users/me/App"), "t1");
    // Paths are compared by their exact characters, so one that differs only in case finds no
    // lead.
    EXPECT_EQ(leads.thread("/users/me/app"), std::nullopt);
    EXPECT_TRUE(leads.isLead("t2"));
    EXPECT_EQ(leads.project("t2"), "/w");
    EXPECT_EQ(leads.project("t3"), std::nullopt);
}

TEST(WaitingForYou, PublishedCardsEndWithThePublishingScope) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto review = host->makeScope("review");
    auto waiting = WaitingForYou::shared();
    int told = 0;
    Off observation = waiting->observableThreadsWithCards().onChange([&] { ++told; });

    review->publishThreadsWithCards({"t1", "t2"});
    review->publishThreadsWithCards({"t1", "t2"});
    EXPECT_EQ(told, 1);
    // Publishing twice leaves a single live registration on the scope, not one for each call.
    EXPECT_EQ(review->liveCount(), 1);
    // A scope of another plug-in sees the cards, because they sit in the shared registry rather
    // than in the scope that published them.
    EXPECT_EQ(host->makeScope("projects")->threadsWithCards(), (std::set<std::string>{"t1", "t2"}));
    review->dispose();
    EXPECT_TRUE(waiting->threadsWithCards().empty());

    review->publishThreadsWithCards({"t3"});  // a disposed scope clears what it just published
    EXPECT_TRUE(waiting->threadsWithCards().empty());
    observation();
}

TEST(WaitingForYou, SignOffsAreLoggedAndReachLiveObservers) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto announcer = host->makeScope("review");
    auto listener = host->makeScope("projects");
    std::vector<std::string> heard;
    // The announcer listens as well, since a scope also hears the sign-offs it makes itself.
    announcer->onSignOff([&](const SignOff& record) { heard.push_back("review " + record.thread); });
    listener->onSignOff([&](const SignOff& record) { heard.push_back("projects " + record.thread); });

    SignOff record{"/p", "t1", "claude", std::nullopt, "screenshots", "Fix", std::nullopt, Date{}};
    announcer->signOff(record);
    EXPECT_EQ(host->logLines.back().event, "signoff");
    EXPECT_EQ(host->logLines.back().message, "screenshots thread t1 project /p");
    // Sorted first so that the test doesn't depend on the order in which observers are called.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"projects t1", "review t1"}));

    listener->dispose();
    // Registering on a disposed scope must have no lasting effect, so "late" never shows up below.
    listener->onSignOff([&](const SignOff&) { heard.push_back("late"); });
    heard.clear();
    // Without a project the log message ends after the thread, with no empty "project" left
    // behind.
    record.project.reset();
    record.thread = "t2";
    announcer->signOff(record);
    EXPECT_EQ(host->logLines.back().message, "screenshots thread t2");
    EXPECT_EQ(heard, (std::vector<std::string>{"review t2"}));
    // Ends the remaining observer while the list it writes to still exists.
    announcer->dispose();
}

}  // namespace
}  // namespace vexo
