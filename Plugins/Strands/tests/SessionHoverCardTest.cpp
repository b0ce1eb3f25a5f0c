// Tests of the session tab hover card: which tabs get one, and what it shows of the thread and
// its session.

#include "SessionHoverCard.h"

#include "ModelFixture.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/RenderedTree.h"
#include "UI/Views.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using namespace ui;
using testing::ModelFixture;
using testing::ScopedEnvironment;

using vexo::testing::bytes;

// A colour of the theme as drawn.
RGBA drawn(Color color) {
    // The circle goes through the same appearance wrapper as the card, so a theme colour resolves
    // to the same RGBA in both and the two can be compared directly.
    Rendered tree = render(withVEXOAppearance(Circle().fill(color)));
    return tree.find(byKind(NodeKind::shape)).color();
}

// Three session tabs, told apart by their saved state: one names thread "t1", one has no state and
// one names "fresh", which the agent threads never contain. thread() supplies t1 and settles the
// model, card() asks the contribution registered with the host, and show() renders the view
// directly, without that registration.
struct CardFixture : ModelFixture {
    OpenTab tab{TabInfo{UUID::random(), "vexo.session", "Tab title"}, bytes(R"({"thread":"t1"})")};
    // Set by the first thread() call, which starts the model; later calls only make the running
    // model read the replaced threads again.
    bool isStarted = false;

    CardFixture() {
        // Tests reach the second and third tab by index, 1 for the bare one and 2 for "fresh", so
        // their order matters.
        host->fakeWorkspace->tabs = {tab, OpenTab{TabInfo{UUID::random(), "vexo.session", "Bare"}, std::nullopt},
                                     OpenTab{TabInfo{UUID::random(), "vexo.session", "New"}, bytes(R"({"thread":"fresh"})")}};
        // The model has to be built before it can register its hover card, which card() later
        // looks up on the host.
        make();
        model->registerSessionRefs(*scope);
    }
    // Replaces the whole thread list with a single "t1". An empty preview becomes no last prompt
    // at all, not an empty string.
    void thread(std::optional<ThreadRecord::Live> live, std::string preview = "the latest ask") {
        // The folder lies under the fixture's home so that it can shorten to "~/proj" once HOME
        // points there, and the two hours of age are what the card's time text is computed from.
        sessions->agentThreads = {AgentThread{.id = "t1", .agent = "codex", .title = "Thread title",
                                              .folder = home.path().string() + "/proj", .updated = now() - 2h,
                                              .lastPrompt = preview.empty() ? std::nullopt : std::optional(preview)}};
        // Only working keeps its meaning here; any other activity is passed on as blocked. Live{0,
        // waiting} becomes Running{0, blocked()}, and an idle one would too. The running name is
        // not carried over.
        if (live) sessions->agentThreads[0].running = AgentThread::Running{live->pid, live->activity == Activity::working
                                                                                           ? SessionActivity::working()
                                                                                           : SessionActivity::blocked()};
        if (isStarted) {
            sessions->setAgents({});  // the agent source reads the threads again
        } else {
            isStarted = true;
            started();
        }
        // The threads arrive through the loop, so it is drained before a test looks at the model.
        loop.loop.runUntilIdle();
    }
    std::optional<PluginView> card(const TabInfo& info) {
        auto* registration = host->registration("strands.session");
        // The registration is dereferenced unchecked: this works only after the constructor has
        // registered the session refs.
        return registration->contribution.as<Contribution::TabHoverCard>()->card(info);
    }
    // The title passed in is the tab's, which differs from the thread's own "Thread title", so an
    // expectation can tell which of the two is shown.
    Rendered show(const std::string& id = "t1", const std::string& title = "Tab title") {
        return render(withVEXOAppearance(View(SessionHoverCard{model, id, title})));
    }
};

TEST(SessionHoverCard, OnlySessionTabsNamingAThreadGetACard) {
    CardFixture f;
    f.thread(std::nullopt);
    EXPECT_TRUE(f.card(f.tab.info));
    EXPECT_FALSE(f.card(f.host->fakeWorkspace->tabs[1].info));  // no saved state
    // Same id as the tab that got a card, so it is the type alone that rules this one out.
    EXPECT_FALSE(f.card(TabInfo{f.tab.info.id, "chat.chat", "x"}));
    EXPECT_TRUE(f.card(f.host->fakeWorkspace->tabs[2].info));  // a thread the model does not know yet
    // The registered callback stays with the host after the fixture lets go of the model, and has
    // to answer with no card then.
    f.model.reset();
    EXPECT_FALSE(f.card(f.tab.info));
}

TEST(SessionHoverCard, ShowsTitleStatusFolderPreviewAndTime) {
    ScopedEnvironment home("HOME", "/unused");
    CardFixture f;
    // The fixture's directory is known only once f is built, so HOME is pointed at it afterwards;
    // "/proj" below it then reads "~/proj".
    ScopedEnvironment realHome("HOME", f.home.path().string());
    // ICU's default locale belongs to the whole process. It is set to US English for the wording
    // of the time and put back at the end for the tests that follow.
    icu::Locale previous = icu::Locale::getDefault();
    UErrorCode error = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), error);
    const AppearanceColors& colors = Appearance::system().colors;

    // A live process: its state wins over the host's report of the session.
    f.thread(ThreadRecord::Live{0, Activity::waiting, std::nullopt});
    f.sessions->setSessions({SessionInfo{.id = "t1", .agent = "codex", .activity = SessionActivity::working()}});
    Rendered tree = f.show();
    EXPECT_EQ(tree.find(byText("Tab title")).font(), Font::system(13, FontWeight::semibold));
    EXPECT_EQ(tree.find(byText("Tab title")).lineLimit(), 2u);
    // The thread's process is blocked while the session reports working; the card reads Working,
    // with the warning colour on its dot.
    EXPECT_TRUE(tree.find(byText("Working")).exists());
    EXPECT_EQ(tree.find(byKind(NodeKind::shape)).color(), drawn(colors.warning));
    // The middle dot only separates the status from a running name, and this process has none.
    EXPECT_FALSE(tree.find(byText("\u00b7")).exists());
    EXPECT_TRUE(tree.find(byText("~/proj")).exists());
    EXPECT_TRUE(tree.find(bySymbol("folder")).exists());
    EXPECT_TRUE(tree.find(byText("the latest ask")).exists());
    EXPECT_EQ(tree.find(byText("the latest ask")).lineLimit(), 4u);
    EXPECT_TRUE(tree.find(byText("2 hours ago")).exists());

    // Without a live process: the session's state; a blocked one waits for you, an ended one (of
    // a thread not indexed yet) is not running.
    f.thread(std::nullopt, "");
    f.sessions->setSessions({SessionInfo{.id = "t1", .agent = "codex", .activity = SessionActivity::blocked("trust")}});
    tree = f.show();
    EXPECT_TRUE(tree.find(byText("Waiting for you")).exists());
    EXPECT_EQ(tree.find(byKind(NodeKind::shape)).color(), drawn(colors.accent));
    EXPECT_FALSE(tree.find(byText("the latest ask")).exists());
    EXPECT_EQ(tree.findAll(byKind(NodeKind::shape)).size(), 1u);  // no divider without a preview
    // This replaces the session list, so t1's session is gone and "fresh" is known from its ended
    // session alone.
    f.sessions->setSessions({SessionInfo{.id = "fresh", .agent = "claude", .activity = SessionActivity::ended()}});
    tree = f.show("fresh", "New");
    EXPECT_TRUE(tree.find(byText("Not running")).exists());
    EXPECT_EQ(tree.find(byKind(NodeKind::shape)).color(), drawn(colors.secondaryText.opacity(0.5)));

    // A thread not indexed yet: the tab's title, the session's state and folder, no time.
    f.sessions->setSessions({SessionInfo{.id = "fresh", .agent = "claude", .folder = "/srv/new",
                                         .activity = SessionActivity::idle()}});
    tree = f.show("fresh", "New");
    EXPECT_TRUE(tree.find(byText("Idle")).exists());
    EXPECT_EQ(tree.find(byKind(NodeKind::shape)).color(), drawn(colors.success));
    EXPECT_TRUE(tree.find(byText("/srv/new")).exists());
    EXPECT_EQ(tree.findAll(byKind(NodeKind::text)).size(), 3u);  // title, status, folder

    icu::Locale::setDefault(previous, error);
}

TEST(SessionHoverCard, ALongFolderIsCutAtItsHead) {
    CardFixture f;
    f.thread(std::nullopt);
    const std::string folder = "/srv/clients/northwind/infrastructure/terraform/modules/networking";
    f.sessions->setSessions({SessionInfo{.id = "fresh", .agent = "claude", .folder = folder,
                                         .activity = SessionActivity::idle()}});
    Rendered tree = f.show("fresh", "New");
    // The node is found by the full path because its text stays whole; the cut is made only for a
    // given width. Of the 20 characters that fit, the ellipsis takes one and "/modules/networking"
    // the other 19.
    Node row = tree.find(byText(folder));
    EXPECT_EQ(row.lineLimit(), 1u);
    EXPECT_EQ(row.truncationMode(), TruncationMode::head);
    // 122 points of 11-point text hold 20 characters: the end of the path stays.
    EXPECT_EQ(row.displayedText(122), "\u2026/modules/networking");
    // The head cut has to reach the HTML as a class as well, not just the node's own measuring.
    EXPECT_NE(tree.html().find("vx-cut-head"), std::string::npos);
}

TEST(SessionHoverCard, RunningNameAndRelativeDates) {
    // The live process decides here: idle is returned although the session has ended.
    EXPECT_EQ(SessionHoverCard::status(ThreadRecord::Live{1, Activity::idle, "n"},
                                       SessionInfo{.id = "x", .activity = SessionActivity::ended()}),
              Activity::idle);
    // With neither a process nor a session there is no status to give, rather than a default one.
    EXPECT_EQ(SessionHoverCard::status(std::nullopt, std::nullopt), std::nullopt);

    icu::Locale previous = icu::Locale::getDefault();
    UErrorCode error = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), error);
    // A fixed moment, passed in as the reference, keeps the results independent of the clock.
    Date now{std::chrono::seconds(1767225600)};
    EXPECT_EQ(SessionHoverCard::relative(now - 20s, now), "20 seconds ago");
    EXPECT_EQ(SessionHoverCard::relative(now, now), "now");
    EXPECT_EQ(SessionHoverCard::relative(now - 5min, now), "5 minutes ago");
    // The largest unit that fits is used: 26 hours count as one day, and 15 days as two weeks.
    EXPECT_EQ(SessionHoverCard::relative(now - 26h, now), "yesterday");
    EXPECT_EQ(SessionHoverCard::relative(now - 15 * 24h, now), "2 weeks ago");
    EXPECT_EQ(SessionHoverCard::relative(now + 3h, now), "in 3 hours");
    icu::Locale::setDefault(previous, error);

    // A Claude Code thread with a running name shows it after a middle dot.
    CardFixture f;
    // This thread comes from a transcript and a registration file in the home, not from thread(),
    // because the running name "scout" is read from the registration. Its "busy" status shows as
    // Working.
    f.home.transcript("/w/app", "t1", {testing::line::typedPrompt("named one")}, f.now() - 5s);
    f.home.registration("1.json", R"({"pid":1,"sessionId":"t1","status":"busy","name":"scout"})",
                        std::chrono::system_clock::now());
    f.started();
    Rendered tree = f.show();
    EXPECT_TRUE(tree.find(byText("Working")).exists());
    EXPECT_TRUE(tree.find(byText("\u00b7")).exists());
    EXPECT_TRUE(tree.find(byText("scout")).exists());
}

}  // namespace
}  // namespace vexo::strands
