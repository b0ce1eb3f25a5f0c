// The plug-in in a fake host: what its activation registers, the sidebar section's header, search
// results, timeline entries, the publish command and what disposal leaves.

#include "Exhibit.h"
#include "Library.h"

#include "Kit/Notify.h"
#include "Kit/SidebarSection.h"
#include "Testing/FakeAccount.h"
#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::exhibit {
namespace {

using namespace std::chrono_literals;

// Activates the real plug-in in a fake host with fake account, threads and pages. activate stores
// records and then starts the plug-in; after that the tests reach it through what it registered
// with the host or through its static functions and library.
struct PluginTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeAccount> account = std::make_shared<vexo::testing::FakeAccount>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<Exhibit> plugin = std::make_shared<Exhibit>();

    PluginTest() {
        // The fakes are in place before the scope is made, so what the plug-in asks of these
        // services goes to them.
        host->accountService = account;
        host->threadsService = threads;
        host->pagesService = pages;
        // Keeps the thumbnails folder that activation creates inside the scratch folder.
        host->dataFolders["artifacts"] = URL::fileURL((scratch.path() / "data").string());
        scope = host->makeScope("artifacts");
    }
    ~PluginTest() override {
        // The dialogs are shared by the whole process, so a panel left open would be found at the
        // front by a later test.
        ui::Dialogs::shared().withdrawAllForTesting();
        scope->dispose();
        loop.loop.runUntilIdle();
    }
    Date now() const { return loop.clock->wallNow(); }
    // The source's file name comes from the id, "b" giving b.html, which the search and timeline
    // checks rely on.
    Published record(std::string id, std::string thread, Date at, std::int64_t revisions = 1, bool isPublic = false) {
        Published made;
        made.id = id;
        made.thread = std::move(thread);
        made.name = "Name " + id;
        made.preview = "p-" + id;
        made.source = "/w/site/" + id + ".html";
        made.url = URL("https://pages.forgely.test/p/" + id);
        made.deploymentURL = made.url;
        made.home = "ada/vexo-artifacts \u00B7 artifacts";
        made.publishedAt = at;
        made.revisions = revisions;
        made.isPublic = isPublic;
        return made;
    }
    void activate(const std::vector<Published>& records) {
        // Stored first, because the library reads its records during activation.
        host->storage[{"artifacts", "published"}] = encodeJSON(records);
        plugin->activate(scope);
    }
    // Reaches the section through the host's registration, so activate must have run and the scope
    // must not be disposed. std::get throws if the registration is of another kind.
    const SidebarSection& section() {
        return *std::get<Contribution::SidebarPanel>(host->registration("artifacts.artifacts")->contribution.payload).section;
    }
    void signIn() {
        Account ada{"42", "ada", std::nullopt, std::nullopt, std::nullopt,
                    {URL("https://api.forgely.test"), URL("https://forgely.test"), URL("https://git.forgely.test")}};
        // Sets the state directly, without going through the sign-in flow.
        account->setState(SignInState::signedIn(ada));
    }
};

TEST_F(PluginTest, RegistersItsContributionsAndTheSectionHeaderFollowsTheFocusedThread) {
    activate({record("a", "t1", now())});
    for (const char* id : {"artifacts.gallery", "artifacts.artifacts", "artifacts.publishFile", "artifacts.publish_artifact",
                           "artifacts.list_artifacts", "artifacts.published"})
        EXPECT_TRUE(host->registration(id)) << id;
    const auto& command = std::get<Contribution::Command>(host->registration("artifacts.publishFile")->contribution.payload);
    EXPECT_EQ(command.title, "Publish File as Artifact\u2026");
    const auto& page = std::get<Contribution::Page>(host->registration("artifacts.gallery")->contribution.payload);
    EXPECT_EQ(page.title, "Artifacts");
    EXPECT_EQ(page.symbol, "square.on.square");
    EXPECT_EQ(page.order, 7);
    // Activation itself makes this folder, before there is any thumbnail to keep.
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "data" / "thumbnails"));

    EXPECT_FALSE(section().state()) << "no focused thread: no badge, no action";
    host->fakeWorkspace->stageThreadAnswer = "t1";
    threads->publish({}, "strands");  // the thread list changed: the focus is followed again
    std::optional<SidebarSectionState> state = section().state();
    ASSERT_TRUE(state);
    // Counts the focused thread's artifacts: the one record belongs to t1.
    EXPECT_EQ(state->badge, 1);
    ASSERT_TRUE(state->action);
    EXPECT_EQ(state->action->title, "Publish File as Artifact\u2026");
    EXPECT_EQ(state->action->symbol, "plus");
}

TEST_F(PluginTest, SearchFindsArtifactsByNameOrFileAndTheTimelineDescribesEachPublication) {
    activate({});
    EXPECT_TRUE(Exhibit::search(scope, plugin->library(), "name").empty());
    // The timeline takes the title "Chart work" and the folder /w/app from this summary for
    // artifacts of thread t1.
    threads->publish({ThreadSummary{"t1", "claude", "Chart work", std::string("/w/app"), now(), std::nullopt, std::nullopt}}, "strands");
    // Set directly in the library, as activation found an empty list. Dates, revisions and the
    // public flag vary so that the timeline below yields a different description for each entry.
    plugin->library()->all.set({record("a", "t1", now() - 2h), record("b", "workspace", now() - 1h, 3),
                                record("c", "t1", now(), 1, true), record("d", "t1", now(), 3, true)});
    // The registered provider is what the host's search asks.
    auto found = [&](const std::string& query) {
        std::vector<std::string> titles;
        const Contribution::SearchProvider* provider = nullptr;
        for (const auto* registration : host->active())
            if (auto* found = registration->contribution.as<Contribution::SearchProvider>()) provider = found;
        // Returning nothing would satisfy the cases that expect no result, but the case "NAME"
        // would then fail, so a missing provider is still noticed.
        if (!provider) return titles;
        for (const SearchResult& result : rt::runToCompletionForTesting(loop.loop, provider->search(query)))
            titles.push_back(result.title);
        return titles;
    };
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    // A blank query finds nothing rather than everything, case is ignored, and the file name
    // counts as well as the artifact's name. "name zzqx" finds nothing although "name" alone
    // matches all four.
    for (const Case& c : {Case{"zzqx", {}}, Case{" ", {}}, Case{"NAME", {"Name a", "Name b", "Name c", "Name d"}},
                          Case{"name c", {"Name c"}}, Case{"b.html", {"Name b"}}, Case{"name zzqx", {}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(found(c.query), c.titles);
    }
    std::vector<SearchResult> results = Exhibit::search(scope, plugin->library(), "html");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].title, "Name a");
    EXPECT_EQ(results[0].subtitle, "a.html");
    EXPECT_EQ(results[0].symbol, "square.on.square");
    // A result carries its own action; calling it opens one tab.
    results[1].open();
    EXPECT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);

    // The start is 90 minutes back, so a, two hours old, is left out and b, c and d remain in that
    // order.
    std::vector<TimelineEntry> entries = Exhibit::timeline(scope, plugin->library(), now() - 90min);
    ASSERT_EQ(entries.size(), 3u);
    // Revision 1 reads "Published" and a later one "Published again" with its number.
    EXPECT_EQ(entries[0].detail, "Published again (revision 3)");
    // No thread summary exists for "workspace", so there is no "from" part and the source path
    // stands in for the folder.
    EXPECT_EQ(entries[0].folder, "/w/site/b.html");
    EXPECT_EQ(entries[1].detail, "Published \u00B7 Public \u00B7 from Chart work");
    EXPECT_EQ(entries[2].detail, "Published again (revision 3) \u00B7 Public \u00B7 from Chart work");
    EXPECT_EQ(entries[1].folder, "/w/app");
    EXPECT_EQ(entries[1].kind, TimelineEntry::Kind::artifact);
    EXPECT_TRUE(Exhibit::timeline(scope, plugin->library(), now() + 1s).empty());
}

TEST_F(PluginTest, PublishingAFileSignedOutStartsTheSignInAndChosenPublishesFromTheWorkspace) {
    activate({});
    // The inbox is shared by the process, so an entry from an earlier test could otherwise pass
    // for this one.
    Inbox::shared()->remove("artifacts.signIn");
    // While signed out the command starts the sign-in and posts a note instead of showing the file
    // panel.
    Exhibit::publishFile(scope, plugin->library());
    EXPECT_NE(std::ranges::find(account->calls, "signIn"), account->calls.end());
    auto posted = std::ranges::find_if(Inbox::shared()->items(), [](const Inbox::Item& item) { return item.id == "artifacts.signIn"; });
    ASSERT_NE(posted, Inbox::shared()->items().end());
    EXPECT_EQ(posted->title, "Sign in to publish");
    EXPECT_EQ(posted->body, "Approve the code in your browser, then publish again.");
    EXPECT_FALSE(ui::Dialogs::shared().front()) << "no panel";

    signIn();
    // With the home marked ready, publishing goes straight to the upload, which is the one request
    // the fake account is given an answer for below.
    host->storage[{"artifacts", "readyHomes"}] = encodeJSON(std::vector<std::string>{"ada/vexo-artifacts"});
    // The library read its storage when the plug-in was activated, so a new scope and plug-in are
    // needed to pick up the ready home.
    scope->dispose();
    scope = host->makeScope("artifacts");
    plugin = std::make_shared<Exhibit>();
    plugin->activate(scope);
    std::filesystem::path page = scratch.path() / "page.html";
    std::ofstream(page) << "<p>x</p>";
    // page-ws joins the file's name, page, with ws for the workspace; a file of another name would
    // ask for a different address and miss this answer.
    account->answer("/repos/ada/vexo-artifacts/applications/artifacts/deployments?preview=page-ws", 201,
                    R"({"id":"d1","urls":{"deployment":"https://pages.forgely.test/d/d1","preview":"https://pages.forgely.test/p/page"}})");
    Exhibit::publishFile(scope, plugin->library());
    auto panel = ui::Dialogs::shared().front();
    ASSERT_TRUE(panel);
    const auto& asked = std::get<ui::OpenPanel>(panel->request);
    EXPECT_TRUE(asked.canChooseFiles && asked.canChooseDirectories && !asked.allowsMultipleSelection);
    EXPECT_EQ(asked.prompt, "Publish");
    EXPECT_EQ(asked.title, "Publish File as Artifact");
    EXPECT_EQ(asked.message, "Choose an HTML file, or a folder with an index.html, to publish.");
    EXPECT_TRUE(ui::Dialogs::shared().choose(panel->id, {page}));
    // Choosing a file only starts the publication, so the loop runs until the record is in the
    // library and then until the tab has opened.
    ASSERT_TRUE(loop.loop.runUntil([&] { return !plugin->library()->all.peek().empty(); }));
    // The command isn't run from a thread, so the record is filed under "workspace".
    EXPECT_EQ(plugin->library()->all.peek()[0].thread, "workspace");
    ASSERT_TRUE(loop.loop.runUntil([&] { return !host->fakeWorkspace->openTabCalls.empty(); }));
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].placement, TabPlacement::splitRight);
}

TEST_F(PluginTest, DisposalLetsGoOfTheLibrary) {
    activate({record("a", "t1", now())});
    std::weak_ptr<Library> library = plugin->library();
    const auto& command = std::get<Contribution::Command>(host->registration("artifacts.publishFile")->contribution.payload);
    // Copied because the reference above points into the registration, which may not outlive the
    // scope's disposal.
    auto run = command.run;
    scope->dispose();
    loop.loop.runUntilIdle();
    // Checked after the loop has run idle, so that tasks still pending at disposal have had their
    // chance to end.
    EXPECT_FALSE(plugin->library());
    run();
    EXPECT_FALSE(ui::Dialogs::shared().front()) << "the command does nothing once the library is gone";
}

}  // namespace
}  // namespace vexo::exhibit
