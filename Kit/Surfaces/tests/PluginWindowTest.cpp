// Plug-in windows: saved and restored frames, first placement, closing, key status, the theme's
// background, the list of open windows while shown, and disposal with the scope.

#include "Kit/PluginWindow.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"

#include "Base/UserDefaults.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"
#include "UI/WindowList.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A fake host's scopes make the plug-in windows, and the tests take each one through show, close
// and disposal. What happened is read back from the native window built at the first show, from
// counters in the handlers and from the shared window list. Saved frames go through the user
// defaults, which SetUp opens on a file in the test's own scratch folder. The defaults and the
// main window are shared by the whole process, so TearDown resets both before another test runs.
class PluginWindowTest : public ::testing::Test {
protected:
    void SetUp() override { base::UserDefaults::standard().open(scratch.path() / "defaults.json"); }
    void TearDown() override {
        base::UserDefaults::standard().resetForTesting();
        // The main window decides where a first window opens, so one left set here would shift the
        // expected positions in later tests.
        ui::NativeWindow::setMainWindow(nullptr);
    }

    PluginView content() {
        return PluginView::nativeView([] { return std::make_shared<NativeView>(); });
    }

    testing::ScratchFolder scratch;
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
};

TEST_F(PluginWindowTest, FramesAreSavedPerPluginAndRestoredAfterARestart) {
    auto prompts = host->makeScope("prompts");
    auto other = host->makeScope("other");
    auto window = prompts->window("library", "Library", {{600, 400}, {300, 200}, false}, content());
    EXPECT_EQ(window->id(), "prompts.library");
    // The native window is built by the first show, so until then there is no frame or title to
    // ask for.
    EXPECT_FALSE(window->nsWindow());
    window->close();  // before any show: nothing
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isKey());

    window->show();
    ASSERT_TRUE(window->nsWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKey());
    EXPECT_EQ(window->nsWindow()->title, "Library");
    // Half of 600 by 400 added to (420, 250) gives (720, 450), the middle of a 1440 by 900 screen
    // that starts at the origin.
    EXPECT_EQ(window->nsWindow()->frame(), (ui::Rect{{420, 250}, {600, 400}}));  // centred on the screen
    window->nsWindow()->setFrame({{10, 20}, {700, 500}});
    window->nsWindow()->setFrame({{10, 20}, {100, 100}});  // no smaller than the minimum
    EXPECT_EQ(window->nsWindow()->frame().size, (ui::Size{300, 200}));
    // Sets a valid size again, since the last frame set is the one the second run has to find.
    window->nsWindow()->setFrame({{10, 20}, {700, 500}});

    // Another run: the defaults come from the file again.
    base::UserDefaults::standard().open(scratch.path() / "defaults.json");
    // The first window is still open and its scope alive, so the frame has to reach the file
    // without a close or a disposal.
    auto again = host->makeScope("prompts")->window("library", "Library", {{600, 400}, {300, 200}, false}, content());
    again->show();
    EXPECT_EQ(again->nsWindow()->frame(), (ui::Rect{{10, 20}, {700, 500}}));
    // The id starts with the scope's own name, so the same window name in another plug-in must not
    // pick up the frame saved for prompts.library.
    auto same = other->window("library", "Library", {{600, 400}, {300, 200}, false}, content());
    same->show();
    EXPECT_NE(same->nsWindow()->frame(), again->nsWindow()->frame());
}

TEST_F(PluginWindowTest, AFirstWindowOpensOverTheMainWindowsCentre) {
    auto main = ui::NativeWindow::make({{100, 100}, {1000, 800}});
    ui::NativeWindow::setMainWindow(main);
    auto window = host->makeScope("p")->window("w", "W", {{400, 300}, {100, 100}, true}, content());
    window->show();
    // The main window's centre is (100 + 500, 100 + 400) = (600, 500); taking off half of 400 by
    // 300 leaves (400, 350).
    EXPECT_EQ(window->nsWindow()->frame().origin, (ui::Point{400, 350}));
    EXPECT_EQ(PluginWindow::controlsInset, (ui::Size{78, 28}));
}

TEST_F(PluginWindowTest, CloseHandlersRunOncePerCloseAndResignHandlersOnLosingKey) {
    auto scope = host->makeScope("p");
    auto window = scope->window("w", "W", {{400, 300}, {100, 100}, false}, content());
    int closes = 0, resigns = 0;
    window->onClose([&] { ++closes; });
    window->onResignKey([&] { ++resigns; });
    EXPECT_FALSE(ui::WindowList::shared().find("p.w"));
    window->show();
    // This reference keeps the native window alive after disposal, when the plug-in window no
    // longer gives it out but its visibility and colour are still checked.
    std::shared_ptr<ui::NativeWindow> built = window->nsWindow();
    EXPECT_EQ(ui::WindowList::shared().find("p.w"), built);  // open: the front serves it
    window->close();
    EXPECT_EQ(closes, 1);
    // The window was key when it closed, so one close runs both kinds of handler.
    EXPECT_EQ(resigns, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(ui::WindowList::shared().find("p.w"));
    window->show();
    EXPECT_EQ(window->nsWindow(), built);  // the same window, at its last frame
    EXPECT_EQ(ui::WindowList::shared().find("p.w"), built);

    auto second = ui::NativeWindow::make();
    second->makeKeyAndOrderFront();
    // Another window taking key runs the resign handler alone; this window stays open, which is
    // why the disposal below still has something to close.
    EXPECT_EQ(resigns, 2);
    EXPECT_FALSE(window->isKey());

    // Disposing a visible window closes it once; later themes no longer touch it.
    scope->dispose();
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(window->nsWindow());
    EXPECT_FALSE(ui::WindowList::shared().find("p.w"));
    EXPECT_FALSE(built->isVisible());
    // Taken after the disposal and before the theme changes, so a difference later could only come
    // from the new theme.
    ui::RGBA before = built->backgroundColor->resolve(ui::ColorTraits());
    Appearance changed = AppearanceCenter::shared().current();
    changed.colors.windowBackground = ui::Color::rgb(0.5, 0.1, 0.1);
    AppearanceCenter::shared().apply(changed, std::nullopt);
    EXPECT_EQ(built->backgroundColor->resolve(ui::ColorTraits()), before);

    // A disposed scope still returns a window object that can be asked for its state.
    auto late = scope->window("late", "Late", {{10, 10}, {10, 10}, false}, content());
    EXPECT_FALSE(late->nsWindow());
}

TEST_F(PluginWindowTest, BuiltWindowsFollowTheTheme) {
    auto window = host->makeScope("p")->window("w", "W", {{400, 300}, {100, 100}, false}, content());
    window->show();
    // Changes one colour in a copy of the current appearance, after the window is built, so the
    // new background has to reach an existing window.
    Appearance changed = AppearanceCenter::shared().current();
    changed.colors.windowBackground = ui::Color::rgb(0.2, 0.3, 0.4);
    AppearanceCenter::shared().apply(changed, std::nullopt);
    EXPECT_EQ(window->nsWindow()->backgroundColor->resolve(ui::ColorTraits()), ui::Color::rgb(0.2, 0.3, 0.4).resolve(ui::ColorTraits()));
}

}  // namespace
}  // namespace vexo
