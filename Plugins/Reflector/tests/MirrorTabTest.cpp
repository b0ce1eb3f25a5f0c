// A window tab's controller on the manual clock: finding a saved window again, what it saves and
// when, its title, its poll, the cover and the bar, the picker's cancel, and its end with the tab.

#include "MirrorTab/MirrorContainer.h"
#include "ReflectorFixture.h"
#include "Views/WindowPicker.h"

#include "TestSupport/ScratchFolder.h"
#include "UI/Driver.h"
#include "UI/TextFieldStyle.h"

#include <fstream>

namespace reflector {
namespace {

using testing::BuiltTab;
using testing::windowOf;
using vexo::MirrorGrant;
using vexo::MirrorWindow;
using Phase = vexo::WindowMirror::Phase;

// Drives a tab's controller through a scripted world: a test sets the listing and the grants,
// builds a tab from a saved state, then sends window changes and phases through the scripted
// mirror and moves the poll on with tick(). Results are read from the tab's recorded saves and
// titles, the model, the cover, the log and the workspace. The listing has to be in place before
// build, because a saved window is looked for as the tab is made. The last two tests render the
// picker by itself over the same scripted listing.
struct MirrorTabTest : testing::ReflectorWorld {
    // The window most tests save and then put in the listing, so that the tab finds it again and
    // starts mirroring.
    const MirrorWindow saved = windowOf(10, 70, "XTerm", "build", "xterm", 800, 600);

    // The mirror made last. At least one must exist, since back() on an empty vector is undefined;
    // with several tabs built it is the newest tab's mirror.
    std::shared_ptr<testing::ScriptedMirror> mirror() const { return mirrors->mirrors.back(); }
    // Empty both when nothing was saved and when the last save does not decode, so a test that
    // dereferences it relies on a save having been made.
    static std::optional<MirrorState> lastSave(const BuiltTab& tab) {
        return tab.saves.empty() ? std::nullopt : MirrorState::decode(tab.saves.back());
    }
    // The cast is unchecked: the cover has to be a HostingView. Tests call this again after a
    // change instead of keeping an earlier result.
    static vexo::ui::Rendered cover(const MirrorTab& tab) {
        return vexo::ui::Rendered(std::static_pointer_cast<vexo::ui::HostingView>(tab.container()->cover()));
    }
};

TEST_F(MirrorTabTest, ResolvesASavedWindowByIdThenByApplicationThenAsGone) {
    MirrorWindow moved = saved;
    moved.title = "build (2)";
    struct Case {
        // An expected id of 0 stands for a window that is gone.
        const char* what;
        std::vector<MirrorWindow> listed;
        std::vector<MirrorWindow> offList;
        std::uint32_t resolved;
    };
    MirrorWindow otherApp = windowOf(10, 71, "Other", "build", "other");
    // In the second case id 10 is held by process 71 of another application, so the id alone must
    // not match; of XTerm's own windows the 900 by 900 one, 12, beats the 100 by 100 one, 11. In
    // the third case the title "build" outranks size, so the small window 13 wins.
    for (const Case& c : {
             Case{"the same window, with its new title", {moved}, {}, 10},
             Case{"the id now belongs to another application: its main window",
                  {windowOf(11, 70, "XTerm", "small", "xterm", 100, 100), windowOf(12, 70, "XTerm", "large", "xterm", 900, 900)},
                  {otherApp},
                  12},
             Case{"the application's window with the saved title wins over the largest",
                  {windowOf(12, 70, "XTerm", "large", "xterm", 900, 900), windowOf(13, 70, "XTerm", "build", "xterm", 100, 100)},
                  {},
                  13},
             Case{"nothing of it on screen", {windowOf(20, 72, "Viewer", "", "viewer")}, {}, 0},
         }) {
        SCOPED_TRACE(c.what);
        // Both lists are replaced for every case, so no window is left over from the case before.
        mirrors->windows = c.listed;
        mirrors->offList = c.offList;
        EXPECT_EQ(MirrorTab::resolve(*mirrors, saved).windowID, c.resolved);
    }
    // The description that comes back is the listing's, not the saved one, so a title changed in
    // the meantime is picked up.
    mirrors->windows = {moved};
    EXPECT_EQ(MirrorTab::resolve(*mirrors, saved).title, "build (2)");
    MirrorWindow noBundle = saved;
    noBundle.bundleID.reset();
    // The process, application name and title all still match here and only the id differs, yet
    // the result is 0.
    mirrors->windows = {windowOf(30, 70, "XTerm", "build", std::nullopt)};
    EXPECT_EQ(MirrorTab::resolve(*mirrors, noBundle).windowID, 0u) << "without a bundle id only the id finds it";
}

TEST_F(MirrorTabTest, StartsFromTheSavedStateWithoutSavingAndSavesOnlyANewIdOrTitle) {
    mirrors->windows = {saved};
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, "/apps/xterm.desktop"});
    std::shared_ptr<MirrorTab> controller = this->controller(*tab);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(tab->saves.empty()) << "resolving at start saves nothing";
    EXPECT_EQ(controller->model().mode.peek(), MirrorModel::Mode::mirroring);
    EXPECT_EQ(mirror()->target(), saved);

    MirrorWindow resized = saved;
    resized.frame.size = {1000, 700};
    // The new size reaches both the state and the model although it causes no save, so what is on
    // disk may lag behind in its frame.
    mirror()->send({resized});
    EXPECT_TRUE(tab->saves.empty()) << "a new frame alone is not saved";
    EXPECT_EQ(controller->state().window, resized);
    EXPECT_EQ(controller->model().window.peek(), resized);

    MirrorWindow renamed = resized;
    renamed.title = "tests";
    mirror()->send({renamed});
    ASSERT_EQ(tab->saves.size(), 1u);
    // The save carries the whole window, so the 1000 by 700 frame held back earlier goes out
    // together with the new title. The application path from the starting state is kept as well.
    EXPECT_EQ(lastSave(*tab)->window, renamed);
    EXPECT_EQ(lastSave(*tab)->appPath, "/apps/xterm.desktop");

    MirrorWindow other = renamed;
    // Only the id changes here, from 10 to 11, which is enough for a second save.
    other.windowID = 11;
    mirror()->send({other});
    EXPECT_EQ(tab->saves.size(), 2u);
    mirror()->phase(Phase::streaming);
    EXPECT_EQ(tab->saves.size(), 2u) << "phases save nothing";
}

TEST_F(MirrorTabTest, AStateTheKitRefusesOpensThePicker) {
    for (const char* window : {R"({"windowID":4294967296,"pid":1,"appName":"X","title":"","frame":[[0,0],[1,1]]})",
                               R"({"windowID":-1,"pid":1,"appName":"X","title":"","frame":[[0,0],[1,1]]})",
                               R"({"windowID":7,"pid":1.5,"appName":"X","title":"","frame":[[0,0],[1,1]]})"}) {
        SCOPED_TRACE(window);
        // The name is valid by itself, but it is lost with the bad window: the state comes out
        // empty and the title is "Window", not "Kept".
        const std::string json = std::string(R"({"name":"Kept","window":)") + window + "}";
        std::shared_ptr<BuiltTab> tab = build(vexo::Data(json.begin(), json.end()));
        EXPECT_EQ(controller(*tab)->model().mode.peek(), MirrorModel::Mode::picking);
        EXPECT_EQ(controller(*tab)->state(), MirrorState{});
        EXPECT_EQ(tab->titles.back(), "Window");
    }
    EXPECT_TRUE(mirrors->mirrors.empty()) << "no window was looked for";
}

TEST_F(MirrorTabTest, TitlesFollowTheModeThePhaseAndAFixedName) {
    mirrors->windows = {saved};
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    std::shared_ptr<MirrorTab> controller = this->controller(*tab);
    struct Step {
        std::function<void()> act;
        std::string title;
    };
    // The steps run in order on one tab, each starting from what the step before left. After a
    // loss the waiting note stays through starting and goes only with streaming. Choosing another
    // window shows the plain title until the cancel brings the old one back. Once a fixed name is
    // given, a lost window no longer adds the note.
    for (const Step& step : {
             Step{[] {}, "XTerm \u2014 build"},
             Step{[&] { mirror()->phase(Phase::lost); }, "XTerm \u2014 build (window closed, waiting)"},
             Step{[&] { mirror()->phase(Phase::starting); }, "XTerm \u2014 build (window closed, waiting)"},
             Step{[&] { mirror()->phase(Phase::streaming); }, "XTerm \u2014 build"},
             Step{[&] { controller->chooseAnother(); }, "Window"},
             Step{[&] { controller->cancelPicking(); }, "XTerm \u2014 build"},
             Step{[&] { controller->show(windowOf(5, 9, "Viewer", ""), std::string("Preview"), std::nullopt); }, "Preview"},
             Step{[&] { mirror()->phase(Phase::lost); }, "Preview"},
         }) {
        step.act();
        EXPECT_EQ(tab->titles.back(), step.title);
    }
    // With no saved state at all the tab begins in the picker.
    std::shared_ptr<BuiltTab> fresh = build(std::nullopt);
    EXPECT_EQ(fresh->titles.back(), "Window");
    EXPECT_EQ(this->controller(*fresh)->model().mode.peek(), MirrorModel::Mode::picking);
}

TEST_F(MirrorTabTest, ShowKeepsTheSavedNameAndPathUnlessGivenAndRevealsTheTab) {
    std::shared_ptr<BuiltTab> tab = build(MirrorState{"Named", std::nullopt, "/apps/first.desktop"});
    std::shared_ptr<MirrorTab> controller = this->controller(*tab);
    // An absent name or path means "leave as it is", so both saved values survive and only the
    // window is filled in.
    controller->show(saved, std::nullopt, std::nullopt);
    EXPECT_EQ(*lastSave(*tab), (MirrorState{"Named", saved, "/apps/first.desktop"}));
    EXPECT_EQ(workspace->revealedTabs.back(), tab->info.id);
    const MirrorWindow second = windowOf(11, 71, "Viewer", "v");
    // A given path replaces the saved one, while the absent name still leaves "Named" alone.
    controller->show(second, std::nullopt, std::string("/apps/viewer.desktop"));
    EXPECT_EQ(*lastSave(*tab), (MirrorState{"Named", second, "/apps/viewer.desktop"}));
    EXPECT_EQ(mirrors->mirrors.size(), 1u) << "one mirror, retargeted";
    // The first show made the mirror with its target, so only the second window counts as a
    // retarget.
    EXPECT_EQ(mirror()->retargets, std::vector<MirrorWindow>{second});
}

TEST_F(MirrorTabTest, LogsStatisticsEveryThirtyTicksOnlyWhileStreaming) {
    mirrors->windows = {saved};
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    mirror()->stats_.frames = 120;
    mirror()->stats_.meanLatency = 12.25;
    mirror()->stats_.maxLatency = 40;
    mirror()->stats_.startedAt = loop().clock().monotonicNow();
    mirror()->phase(Phase::lost);
    // These ticks count as polls although the mirror is lost; the statistics line that falls due
    // at the 30th is skipped, not put off until streaming resumes.
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_TRUE(logged("mirror.stats").empty()) << "lost at tick 30";
    mirror()->phase(Phase::streaming);
    // This brings the poll count to 59, one short of the next line.
    for (int i = 0; i < 29; ++i) tick();
    EXPECT_TRUE(logged("mirror.stats").empty());
    tick();
    ASSERT_EQ(logged("mirror.stats").size(), 1u);
    // The mean of 12.25 prints as 12.2 because it is an exact tie in binary and rounds to the even
    // digit.
    EXPECT_EQ(logged("mirror.stats")[0], "XTerm \u2014 build: 120 frames, 2.0 fps, latency mean 12.2 ms max 40.0 ms");
    EXPECT_EQ(controller(*tab)->polls(), 60);
}

TEST_F(MirrorTabTest, TheBarAndItsStripGoOneTickAfterAccessibilityIsGranted) {
    mirrors->windows = {saved};
    // The missing accessibility grant is what makes the bar appear once the mirror streams.
    mirrors->withheld.insert(MirrorGrant::accessibility);
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    const std::shared_ptr<MirrorContainer>& container = controller(*tab)->container();
    EXPECT_TRUE(container->bar()->isHidden()) << "no bar before streaming";
    mirror()->phase(Phase::streaming);
    EXPECT_FALSE(container->bar()->isHidden());
    // The bar takes 32 of the 700 units of height, so the mirror gets 668 and the bar begins where
    // the mirror ends.
    EXPECT_EQ(container->mirrorView()->frame(), (vexo::ui::Rect{{0, 0}, {1000, 668}}));
    EXPECT_EQ(container->bar()->frame(), (vexo::ui::Rect{{0, 668}, {1000, 32}}));
    tick();
    EXPECT_FALSE(container->bar()->isHidden()) << "still withheld";
    // The controller learns of a grant by asking at its poll, so the bar goes with the next tick.
    mirrors->withheld.clear();
    tick();
    EXPECT_TRUE(container->bar()->isHidden());
    // The strip goes back to the mirror, which fills the full height again.
    EXPECT_EQ(container->mirrorView()->frame(), (vexo::ui::Rect{{0, 0}, {1000, 700}}));
}

TEST_F(MirrorTabTest, ALostWindowsApplicationIsCheckedOnEachTick) {
    // The listing is empty, so the saved window cannot be found and the mirror is given its
    // description with id 0.
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    std::shared_ptr<MirrorTab> controller = this->controller(*tab);
    EXPECT_EQ(mirror()->target().windowID, 0u) << "not on screen: the saved window with id 0";
    mirror()->phase(Phase::lost);
    EXPECT_TRUE(controller->container()->mirrorView()->isHidden());
    // Until a tick has checked, the application is taken to be running, so the cover speaks of
    // waiting first.
    EXPECT_TRUE(cover(*controller).find(vexo::ui::byText("Waiting for XTerm")).exists());
    tick();
    EXPECT_FALSE(controller->model().appRunning.peek());
    EXPECT_TRUE(cover(*controller).find(vexo::ui::byText("XTerm Isn't Running")).exists());
    EXPECT_TRUE(cover(*controller).find(vexo::ui::byLabel("Open XTerm")).exists());
    // Running applications are looked up by bundle id, "xterm", not by the shown name "XTerm".
    mirrors->running.insert("xterm");
    tick();
    EXPECT_TRUE(controller->model().appRunning.peek());
}

TEST_F(MirrorTabTest, TheCoverShowsTheNoticeWithoutScreenRecordingAndOnlyTheFillWhenTheGrantCameLate) {
    mirrors->withheld.insert(MirrorGrant::screenRecording);
    std::shared_ptr<BuiltTab> fresh = build(std::nullopt);
    vexo::ui::Rendered notice = cover(*controller(*fresh));
    EXPECT_TRUE(notice.find(vexo::ui::byText("Screen Recording Is Off")).exists());
    // The notice takes the place of the picker, which could not list anything useful without the
    // grant.
    EXPECT_FALSE(notice.find(vexo::ui::byText("Show a window")).exists());
    // Asking for the grant sends one request and changes the notice, which then offers the system
    // settings and a relaunch as the default button.
    notice.find(vexo::ui::byLabel("Allow Screen Recording\u2026")).tap();
    EXPECT_TRUE(notice.find(vexo::ui::byLabel("Open System Settings")).exists());
    EXPECT_EQ(notice.find(vexo::ui::byLabel("Relaunch")).keyboardShortcut(), vexo::ui::KeyboardShortcut::defaultAction());
    EXPECT_EQ(mirrors->requests, std::vector<std::string>{"request screenRecording"});

    mirrors->windows = {saved};
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    std::shared_ptr<MirrorTab> controller = this->controller(*tab);
    mirror()->phase(Phase::needsScreenRecording);
    EXPECT_TRUE(cover(*controller).find(vexo::ui::byText("Screen Recording Is Off")).exists());
    // Now the grant is there but the mirror still reports that it needs it. Passing through lost
    // makes the second needsScreenRecording a change of phase and not a repeat.
    mirrors->withheld.clear();
    mirror()->phase(Phase::lost);
    mirror()->phase(Phase::needsScreenRecording);
    // The cover stays up to hide the mirror but carries neither the notice nor the waiting text.
    EXPECT_FALSE(controller->container()->cover()->isHidden());
    EXPECT_FALSE(cover(*controller).find(vexo::ui::byText("Screen Recording Is Off")).exists());
    EXPECT_FALSE(cover(*controller).find(vexo::ui::byText("Waiting for XTerm")).exists());
}

TEST_F(MirrorTabTest, CancellingThePickerClosesANewTabAndRefocusesAMirroringOne) {
    std::shared_ptr<BuiltTab> fresh = build(std::nullopt);
    // This tab has no window to go back to, so cancelling closes it.
    controller(*fresh)->cancelPicking();
    EXPECT_EQ(workspace->closedTabs, std::vector<vexo::UUID>{fresh->info.id});

    mirrors->windows = {saved};
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    std::shared_ptr<MirrorTab> controller = this->controller(*tab);
    // Focus belongs to a window, so the tab's view has to sit in one before the first responder
    // can be checked.
    auto window = vexo::ui::NativeWindow::make();
    window->setContentView(tab->view);
    controller->chooseAnother();
    EXPECT_FALSE(controller->container()->cover()->isHidden());
    EXPECT_TRUE(controller->container()->mirrorView()->isHidden());
    controller->cancelPicking();
    // The one closed tab is the fresh one from above; this tab stays open and returns to its
    // mirror.
    EXPECT_EQ(workspace->closedTabs.size(), 1u);
    EXPECT_EQ(window->firstResponder(), mirror()->view().get());
    EXPECT_TRUE(controller->container()->cover()->isHidden());
}

TEST_F(MirrorTabTest, ClosingATabDropsItsEntryItsPollAndItsMirror) {
    mirrors->windows = {saved};
    std::shared_ptr<BuiltTab> tab = build(MirrorState{std::nullopt, saved, std::nullopt});
    // Held weakly so that the test itself does not keep the controller alive and spoil the last
    // check.
    std::weak_ptr<MirrorTab> weak = controller(*tab);
    ASSERT_EQ(plugin->tabs().size(), 1u);
    tick();
    EXPECT_EQ(weak.lock()->polls(), 1);
    close(*tab);
    EXPECT_TRUE(plugin->tabs().empty());
    // The scripted services still hold the mirror after the close, so its teardown and its
    // observer count can be read.
    EXPECT_TRUE(mirror()->tornDown);
    EXPECT_EQ(mirror()->observers(), 0u);
    // The controller may or may not outlive the close while the view exists. The count is compared
    // only if it is still there; -1 merely fills the other case.
    std::int64_t polls = weak.lock() ? weak.lock()->polls() : -1;
    tick();
    tick();
    if (auto still = weak.lock()) {
        EXPECT_EQ(still->polls(), polls) << "no poll after the tab closed";
    }
    // Releasing the view must free the controller; a reference cycle or a forgotten callback that
    // owns it would show up here.
    tab->view.reset();
    EXPECT_TRUE(weak.expired()) << "only the host's view kept the controller";
}

TEST_F(MirrorTabTest, TheShowWindowCommandsOpenIndependentPickingTabs) {
    // The same command runs twice to show that its tabs share nothing, then once more in its split
    // form.
    for (const char* id : {"mirror.showWindow", "mirror.showWindow", "mirror.showWindowRight"})
        std::get<vexo::Contribution::Command>(host->registration(id)->contribution.payload).run();
    ASSERT_EQ(workspace->openTabCalls.size(), 3u);
    EXPECT_EQ(workspace->openTabCalls[0].placement, vexo::TabPlacement::focusedPane);
    EXPECT_EQ(workspace->openTabCalls[2].placement, vexo::TabPlacement::splitRight);
    // The tabs are built from the very states the commands passed on, as the host would do.
    std::shared_ptr<BuiltTab> first = build(workspace->openTabCalls[0].state), second = build(workspace->openTabCalls[1].state);
    EXPECT_EQ(plugin->tabs().size(), 2u);
    EXPECT_NE(controller(*first), controller(*second));
    EXPECT_EQ(controller(*second)->model().mode.peek(), MirrorModel::Mode::picking);
    // Closing the first tab must leave the second one's entry in place.
    close(*first);
    EXPECT_EQ(plugin->tabs().size(), 1u);
}

TEST_F(MirrorTabTest, TheOpenAppCommandLaunchesAndOpensATabOrShowsTheFailure) {
    vexo::testing::ScratchFolder folder;
    std::filesystem::path app = folder.path() / "viewer.desktop";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the command can read it.
    std::ofstream(app) << "[Desktop Entry]\nExec=viewer\n";
    const auto& command = std::get<vexo::Contribution::Command>(host->registration("mirror.openApp")->contribution.payload);
    auto& dialogs = vexo::ui::Dialogs::shared();

    command.run();
    ASSERT_TRUE(dialogs.front());
    const vexo::ui::OpenPanel panel = std::get<vexo::ui::OpenPanel>(dialogs.front()->request);
    EXPECT_EQ(panel.allowedTypes, std::vector<std::string>{"desktop"});
    EXPECT_EQ(panel.message, "Choose an app to open in a tab.");
    dialogs.cancel(dialogs.front()->id);
    // Running the loop dry gives any late work from the cancelled panel its chance, so the checks
    // that nothing opened, alerted or was logged mean something.
    loop().runUntilIdle();
    EXPECT_TRUE(workspace->openTabCalls.empty());
    EXPECT_FALSE(dialogs.front()) << "no alert";
    EXPECT_TRUE(logged("mirror.open_app").empty());

    // Launch answers are keyed by the full path of the chosen file.
    mirrors->launchAnswers[app.string()] = windowOf(500, 70, "Viewer", "main", "viewer");
    command.run();
    ASSERT_TRUE(dialogs.choose(dialogs.front()->id, {app}));
    // The launch is answered later on the loop, so the test waits for the tab to be asked for; the
    // 30 seconds are only an upper limit.
    EXPECT_TRUE(loop().runUntil([&] { return !workspace->openTabCalls.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(workspace->openTabCalls[0].type, "mirror.window");
    // The state for the new tab holds the launched window and the application's path, but no name.
    EXPECT_EQ(MirrorState::decode(workspace->openTabCalls[0].state),
              (MirrorState{std::nullopt, windowOf(500, 70, "Viewer", "main", "viewer"), app.string()}));

    // With no answer prepared the launch fails, and the next dialog to appear is the alert with
    // the reason.
    mirrors->launchAnswers.clear();
    command.run();
    ASSERT_TRUE(dialogs.choose(dialogs.front()->id, {app}));
    EXPECT_TRUE(loop().runUntil([&] { return dialogs.front().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(std::get<vexo::ui::Alert>(dialogs.front()->request).message, "couldn't launch " + app.string() + ": scripted");
    EXPECT_EQ(logged("mirror.open_app"), std::vector<std::string>{"couldn't launch " + app.string() + ": scripted"});
    // The count is still 1 from the successful launch: a failure opens no tab.
    EXPECT_EQ(workspace->openTabCalls.size(), 1u);
}

TEST_F(MirrorTabTest, ThePickerQuotesTheQueryAsTypedAndShowsNoWindowsForAnEmptyListing) {
    mirrors->windows = {windowOf(1, 10, "XTerm", "one", "xterm"), windowOf(2, 11, "Viewer", "", "viewer")};
    std::vector<MirrorWindow> picked;
    int cancelled = 0;
    // The callbacks capture by reference, so the results they write to are declared before the
    // picker and outlive it.
    vexo::ui::Rendered picker = vexo::ui::render([&] {
        return vexo::ui::View(WindowPicker([&](const MirrorWindow& w) { picked.push_back(w); }, [] {}, [&] { ++cancelled; }, mirrors));
    });
    EXPECT_TRUE(picker.find(vexo::ui::byText("XTerm")).exists());
    EXPECT_TRUE(picker.find(vexo::ui::byText("Untitled")).exists());
    EXPECT_TRUE(picker.find(vexo::ui::byLabel("Viewer, untitled")).exists());
    using vexo::ui::KeyEquivalent;
    // Gives the selected row's accessibility label, or "none", so one comparison covers both which
    // row is selected and whether there is one.
    auto selected = [&]() -> std::string {
        for (const vexo::ui::Node& row : picker.findAll(vexo::ui::byRole(vexo::ui::Role::row)))
            if (row.isSelected()) return row.accessibilityLabel().value_or("");
        return "none";
    };
    EXPECT_EQ(selected(), "XTerm, one") << "the first row is selected when the picker appears";
    EXPECT_TRUE(picker.key({KeyEquivalent::downArrow(), vexo::ui::EventModifiers::none}));
    EXPECT_EQ(selected(), "Viewer, untitled");
    picker.key({KeyEquivalent::downArrow(), vexo::ui::EventModifiers::none});
    EXPECT_EQ(selected(), "Viewer, untitled") << "no wrapping round";
    picker.key({KeyEquivalent::upArrow(), vexo::ui::EventModifiers::none});
    EXPECT_EQ(selected(), "XTerm, one");
    EXPECT_TRUE(picker.find(vexo::ui::byLabel("Filter windows")).isFocused());
    EXPECT_EQ(picker.find(vexo::ui::byLabel("Filter windows")).environment()[vexo::ui::textFieldStyleKey],
              vexo::ui::TextFieldStyle::plain) << "a borderless field in its header";
    picker.key({KeyEquivalent::escape(), vexo::ui::EventModifiers::none});
    EXPECT_EQ(cancelled, 1);
    // The spaces are trimmed for matching, yet the message repeats the query with them.
    picker.find(vexo::ui::byLabel("Filter windows")).setText("  Zz ");
    EXPECT_TRUE(picker.find(vexo::ui::byText("No Matches")).exists());
    EXPECT_TRUE(picker.find(vexo::ui::byText("No window's app or title has \u201C  Zz \u201D.")).exists());
    // This query hides the selected XTerm row, so Return falls to the first window still shown,
    // Viewer with id 2.
    picker.find(vexo::ui::byLabel("Filter windows")).setText("view");
    picker.find(vexo::ui::byLabel("Filter windows")).submit();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].windowID, 2u);

    mirrors->windows.clear();
    // A new picker is made over the empty listing. The typed query must not turn "No Windows" into
    // "No Matches", since there was nothing to filter.
    vexo::ui::Rendered empty = vexo::ui::render([&] { return vexo::ui::View(WindowPicker([](const MirrorWindow&) {}, [] {}, [] {}, mirrors)); });
    empty.find(vexo::ui::byLabel("Filter windows")).setText("xterm");
    EXPECT_TRUE(empty.find(vexo::ui::byText("No Windows")).exists());
}

// The list's own selection is the picker's: the arrows select rows of it, a click picks one, and a
// selected row is brought into sight with the least move, so a row already in sight stays where it is.
TEST_F(MirrorTabTest, ThePickersListSelectsWithItsKeysPicksOnAClickAndScrollsTheSelectionIntoSight) {
    // Forty rows are far more than a picker 300 high can show, so the selection has to leave the
    // visible part.
    for (std::uint32_t id = 1; id <= 40; ++id)
        mirrors->windows.push_back(windowOf(id, 10, "XTerm", "shell " + std::to_string(id), "xterm"));
    std::vector<MirrorWindow> picked;
    vexo::ui::Rendered picker = vexo::ui::render(
        [&] { return vexo::ui::View(WindowPicker([&](const MirrorWindow& w) { picked.push_back(w); }, [] {}, [] {}, mirrors)); }, {},
        {480, 300});
    using vexo::ui::KeyEquivalent;
    const vexo::ui::KeyPress down{KeyEquivalent::downArrow(), vexo::ui::EventModifiers::none};
    const vexo::ui::KeyPress up{KeyEquivalent::upArrow(), vexo::ui::EventModifiers::none};
    auto row = [&](std::uint32_t id) { return picker.find(vexo::ui::byLabel("XTerm, shell " + std::to_string(id))); };
    auto offset = [&] { return picker.find(vexo::ui::byRole(vexo::ui::Role::list)).scrollOffset().y; };
    ASSERT_TRUE(row(1).isSelected());
    EXPECT_EQ(offset(), 0);
    // Row 1 is selected at the start, so 29 presses lead to row 30.
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(picker.key(down));
    ASSERT_TRUE(row(30).isSelected());
    const double low = offset();
    EXPECT_GT(low, 0) << "the row went out of sight below: the list follows it";
    const vexo::ui::Size viewport = picker.find(vexo::ui::byRole(vexo::ui::Role::list)).viewportSize();
    ASSERT_TRUE(picker.key(up));
    ASSERT_TRUE(row(29).isSelected());
    // Row 29 lies just above row 30 and is still visible, so the offset must stay exactly the
    // same.
    EXPECT_EQ(offset(), low) << "a row in sight is not moved to the middle";
    // Ten presses from row 29 reach row 39, past the lower edge again.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(picker.key(down));
    ASSERT_TRUE(row(39).isSelected());
    EXPECT_GT(offset(), low);
    // A loose bound: it catches a list that jumps far beyond the row, not a small overshoot.
    EXPECT_LT(offset(), low + 10 * viewport.height) << "no further than the row";

    // One tap both selects the row and picks its window; the arrow presses before it picked
    // nothing, so the count is 1.
    ASSERT_TRUE(row(38).tap());
    EXPECT_TRUE(row(38).isSelected());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].windowID, 38u);
}

}  // namespace
}  // namespace reflector
