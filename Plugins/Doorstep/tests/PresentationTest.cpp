// The plug-in: the first-run test, and the page laid over the visible main window on the manual
// clock, brought back by "Show Welcome" and taken away with the scope.

#include "WelcomeFixture.h"

#include "Doorstep.h"

#include "UI/HostingView.h"
#include "UI/WindowList.h"

namespace vexo::doorstep::testing {
namespace {

using base::Json;
using vexo::testing::ScopedEnvironment;

// Puts native windows into the process-wide window list, activates the plug-in on the fake host's
// scope and counts the subviews of a window's content view to see whether the page lies on it. A
// test first adds its windows and sets the patterns and the stored done flag, because activation
// reads them, and then moves the manual clock by hand. The welcome.show command comes from the
// plug-in's activation, so it can be run only after that. Teardown takes the windows out of the
// list before the base fixture disposes of the scope.
class PresentationFixture : public WelcomeFixture {
protected:
    ~PresentationFixture() override {
        // The list is shared by the whole process, so a window left in it would still be found by
        // the next test.
        for (auto& window : windows) ui::WindowList::shared().remove(*window);
    }

    std::shared_ptr<ui::NativeWindow> addWindow(std::string identifier, bool visible) {
        auto window = ui::NativeWindow::make({{0, 0}, {900, 700}});
        window->identifier = std::move(identifier);
        // A bare content view has no subviews, so whatever pagesIn counts later was put there by
        // the plug-in.
        window->setContentView(std::make_shared<ui::NativeView>());
        window->contentView()->setFrame({{0, 0}, {900, 700}});
        if (visible) window->makeKeyAndOrderFront();
        ui::WindowList::shared().add(window);
        windows.push_back(window);
        return window;
    }

    void activate() {
        // An empty list with no stored done is a case where shouldAsk answers true, so activation
        // wants to show the page.
        projects->patternList = std::vector<std::string>{};
        plugin->activate(scope);
        fixture.loop.runUntilIdle();
    }

    std::size_t pagesIn(const ui::NativeWindow& window) const { return window.contentView()->subviews().size(); }

    void showWelcome() {
        // std::get throws if the contribution is not a command, which fails the test instead of
        // passing quietly.
        std::get<Contribution::Command>(host->registration("welcome.show")->contribution.payload).run();
    }

    // Keeps a VEXO_INSTANCE from the shell that runs the tests from changing what the plug-in
    // decides.
    ScopedEnvironment instance{"VEXO_INSTANCE", std::nullopt};
    std::shared_ptr<Doorstep> plugin = std::make_shared<Doorstep>();
    std::vector<std::shared_ptr<ui::NativeWindow>> windows;
};

TEST_F(PresentationFixture, TheFirstRunTestReadsTheInstanceThePatternsAndDone) {
    struct Case {
        std::optional<std::string> instance;
        std::optional<std::string> firstRun;
        std::optional<std::vector<std::string>> patterns;
        std::optional<Json> done;
        bool asks;
    };
    const std::vector<std::string> set{"~/code/*"};
    // A named instance asks only when VEXO_FIRST_RUN is exactly "1": "0", "true" and " 1" do not
    // count. After that, done must be the boolean true and patterns must be present to stop the
    // question; an empty list is present, no list is not, and the string "true" is not the
    // boolean.
    const std::vector<Case> cases{
        {"work", std::nullopt, std::nullopt, std::nullopt, false},
        {"work", "0", std::nullopt, std::nullopt, false},
        {"work", "true", std::nullopt, std::nullopt, false},
        {"work", " 1", std::nullopt, std::nullopt, false},
        {"", "1", std::nullopt, Json(true), true},
        {"work", "1", set, Json(true), false},
        {"work", "1", set, Json(false), true},
        {std::nullopt, std::nullopt, std::nullopt, Json(true), true},
        {std::nullopt, std::nullopt, std::vector<std::string>{}, std::nullopt, true},
        {std::nullopt, std::nullopt, std::vector<std::string>{}, Json(true), false},
        {std::nullopt, std::nullopt, set, Json(false), true},
        {std::nullopt, std::nullopt, set, Json("true"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.instance.value_or("(none)") << " " << c.firstRun.value_or("(none)"));
        ScopedEnvironment instanceVariable{"VEXO_INSTANCE", c.instance};
        ScopedEnvironment firstRunVariable{"VEXO_FIRST_RUN", c.firstRun};
        projects->patternList = c.patterns;
        // Storage outlives a row, so without this a row with no done would read the one an earlier
        // row stored.
        host->storage.erase({"welcome", "done"});
        if (c.done) store("done", *c.done);
        EXPECT_EQ(Doorstep::shouldAsk(*scope), c.asks);
    }
}

TEST_F(PresentationFixture, AWindowShownAfterASecondGetsThePageWhileWaiting) {
    auto window = addWindow("vexo.main", false);
    activate();
    fixture.loop.advance(rt::fromSeconds(0.9));
    EXPECT_EQ(pagesIn(*window), 0u);
    // The window turns visible at 0.9 s and has the page at 1.0 s, so the plug-in looks again by
    // itself after activation.
    window->makeKeyAndOrderFront();
    fixture.loop.advance(rt::fromSeconds(0.1));
    ASSERT_EQ(pagesIn(*window), 1u);
    EXPECT_EQ(window->contentView()->subviews()[0], plugin->host());
    EXPECT_EQ(log("welcome.show").size(), 1u);
}

TEST_F(PresentationFixture, AfterSixSecondsTheWaitIsOver) {
    auto window = addWindow("vexo.main", false);
    activate();
    fixture.loop.advance(rt::fromSeconds(6));
    window->makeKeyAndOrderFront();
    fixture.loop.advance(rt::fromSeconds(10));
    EXPECT_EQ(pagesIn(*window), 0u);
    // The command still shows it.
    showWelcome();
    EXPECT_EQ(pagesIn(*window), 1u);
}

TEST_F(PresentationFixture, AHiddenMainWindowIsPassedOverForAVisibleOne) {
    // Added first, so a search that took the first window with the right identifier would pick
    // this one.
    auto hidden = addWindow("vexo.main", false);
    auto other = addWindow("vexo.other", true);
    auto visible = addWindow("vexo.main", true);
    activate();
    EXPECT_EQ(pagesIn(*hidden), 0u);
    EXPECT_EQ(pagesIn(*other), 0u);
    EXPECT_EQ(pagesIn(*visible), 1u);
}

TEST_F(PresentationFixture, ShowWelcomeTwiceShowsOnePageAndDisposalRemovesIt) {
    auto window = addWindow("vexo.main", true);
    projects->patternList = std::vector<std::string>{"~/code/*"};
    // Patterns together with done keep activation from showing the page, so the one counted below
    // comes from the command.
    store("done", true);
    plugin->activate(scope);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(pagesIn(*window), 0u);
    showWelcome();
    showWelcome();
    EXPECT_EQ(pagesIn(*window), 1u);
    EXPECT_EQ(log("welcome.show").size(), 1u);
    // The base fixture's destructor disposes of the same scope again, so dispose has to bear a
    // second call.
    scope->dispose();
    EXPECT_EQ(pagesIn(*window), 0u);
    EXPECT_FALSE(plugin->host());
}

TEST_F(PresentationFixture, ThePageCoversTheContentAndFollowsAResize) {
    auto window = addWindow("vexo.main", true);
    activate();
    ASSERT_TRUE(plugin->host());
    EXPECT_EQ(plugin->host()->frame(), window->contentView()->frame());
    window->contentView()->setFrame({{0, 0}, {1200, 800}});
    EXPECT_EQ(plugin->host()->frame().size, (ui::Size{1200, 800}));
}

TEST_F(PresentationFixture, EndingTheConversationTakesThePageAway) {
    auto window = addWindow("vexo.main", true);
    activate();
    ASSERT_EQ(pagesIn(*window), 1u);
    // The plug-in's page holds its own model; skip through the page's footer.
    auto page = std::dynamic_pointer_cast<ui::HostingView>(plugin->host());
    ASSERT_TRUE(page);
    page->key({ui::KeyEquivalent::escape()});
    // The page is gone as soon as the key is handled; done is read after the loop has gone idle.
    EXPECT_EQ(pagesIn(*window), 0u);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(stored("done"), Json(true));
}

}  // namespace
}  // namespace vexo::doorstep::testing
