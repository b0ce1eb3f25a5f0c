// The window tools on the scripted window services: their answers, how they pick a window and a
// tab on the caller's stage, and what they refuse.

#include "ReflectorFixture.h"
#include "Tools/WindowTools.h"

#include "Kit/JSONValue.h"

#include "Base/UserFolders.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <fstream>

namespace reflector {
namespace {

using testing::windowOf;
using vexo::MirrorGrant;

// The three windows cover the cases the tests need: two of one application, where order and title
// decide, and one with neither a title nor a bundle id. The fractional size of the first shows how
// sizes are written.
struct WindowToolsTest : testing::ReflectorWorld {
    WindowToolsTest() {
        mirrors->windows = {windowOf(1234, 40, "XTerm", "build log", "xterm", 1280.7, 800.2),
                            windowOf(77, 41, "Viewer", "", std::nullopt, 640, 480),
                            windowOf(78, 40, "XTerm", "second", "xterm", 300, 200)};
    }
    // The state at that index must be present and decodable, because the result is dereferenced
    // unchecked; check the stage's size first.
    MirrorState stageState(std::size_t index) const { return *MirrorState::decode(stage.at(index).state); }
};

TEST_F(WindowToolsTest, ListsWindowsFrontToBackInFiveTabbedColumns) {
    // Sizes are cut, not rounded: 1280.7 is written as 1280, where rounding would give 1281. A
    // missing bundle id leaves its column empty, so the row still has five columns, and the last
    // row has no line break after it.
    EXPECT_EQ(run("list_windows", "{}"), "1234\tXTerm\txterm\tbuild log\t1280\u00D7800\n"
                                         "77\tViewer\t\t(untitled)\t640\u00D7480\n"
                                         "78\tXTerm\txterm\tsecond\t300\u00D7200");
    mirrors->windows.clear();
    EXPECT_EQ(run("list_windows", "{}"), "No app windows are open.");
    // The listing is still empty here, so the withheld grant alone changes the answer. An agent
    // can thus tell "nothing is open" from "not allowed to see".
    mirrors->withheld.insert(MirrorGrant::screenRecording);
    EXPECT_EQ(run("list_windows", "{}"),
              "No app windows are visible: VEXO doesn't have Screen Recording. Ask the user to allow it.");
}

TEST_F(WindowToolsTest, RegistersTheThreeToolsWithOptionalArgumentsOnly) {
    const auto& open = std::get<vexo::Contribution::MCPTool>(host->registration("mirror.open_app")->contribution.payload);
    EXPECT_EQ(open.name, "open_app");
    // A "required" list would be a third key of the schema, so the size proves that it is absent.
    EXPECT_EQ(open.schema.asObject()->size(), 2u) << "type and properties, no required";
    EXPECT_EQ((*open.schema["properties"])["path"]->operator[]("description")->asString(),
              "Path to an app: a .desktop file or a program.");
    const auto& list = std::get<vexo::Contribution::MCPTool>(host->registration("mirror.list_windows")->contribution.payload);
    EXPECT_TRUE(list.description.starts_with("List the app windows open on this computer, front to back"));
    EXPECT_TRUE(list.schema["properties"]->asObject()->empty());
}

// The cases separate two refusals: a value that isn't an integer, and an integer that names no
// window on screen. Decimal digits in a string count as an integer. 18446744073709551616 is 2^64,
// one more than an unsigned 64-bit number can hold, so it falls in the first group, while
// 4294967297 and -1 are whole numbers and fall in the second.
TEST_F(WindowToolsTest, ReadsTheWindowNumberWholeAndOnlyFromIntegers) {
    struct Case {
        std::string arguments;
        std::string answer;  // how the answer starts
    };
    const std::string shown = "Showing XTerm \u2014 build log (window 1234, 1280\u00D7800) in tab \"XTerm\"";
    // Not a window number is refused whatever else is passed, never taken as absent.
    const std::string notANumber = "refused: window_id isn't a window number; call list_windows";
    for (const Case& c : {
             Case{R"({"window_id":"1234"})", shown},
             Case{R"({"window_id":1234})", shown},
             Case{R"({"window_id":12.5})", notANumber},
             Case{R"({"window_id":"abc","app":"viewer"})", notANumber},
             Case{R"({"window_id":18446744073709551616,"app":"viewer"})", notANumber},
             Case{R"({"window_id":true,"app":"viewer"})", notANumber},
             Case{R"({"app":"viewer"})", "Showing Viewer \u2014 untitled (window 77, 640\u00D7480) in tab \"Viewer\""},
             Case{R"({"window_id":4294967297})", "refused: window 4294967297 isn't on screen; call list_windows"},
             Case{R"({"window_id":-1})", "refused: window -1 isn't on screen; call list_windows"},
             Case{R"({"window_id":5,"app":"xterm"})", "refused: window 5 isn't on screen; call list_windows"},
         }) {
        SCOPED_TRACE(c.arguments);
        // Each case starts with an empty stage, so a tab opened by the case before can't be found
        // by its name.
        stage.clear();
        std::string answer = run("show_window", c.arguments);
        EXPECT_TRUE(answer.starts_with(c.answer)) << answer;
    }
    // These two ids are what a cut to 32 bits would produce: 4294967297 is 2^32 + 1 and would
    // become 1, and -1 would become 4294967295. With such windows now listed, a narrowed number
    // would show the wrong window instead of being refused.
    mirrors->windows.push_back(windowOf(1, 50, "Other", "must not show"));
    mirrors->windows.push_back(windowOf(4294967295u, 51, "Last", "must not show"));
    EXPECT_EQ(run("show_window", R"({"window_id":4294967297})"), "refused: window 4294967297 isn't on screen; call list_windows");
    EXPECT_EQ(run("show_window", R"({"window_id":-1})"), "refused: window -1 isn't on screen; call list_windows");
}

// App names and titles match on a part, so "xte" finds XTerm and "SEC" finds "second". When
// several windows match, as for "xterm", the first in the listing wins, which is 1234 before 78.
// An empty app or title matches nothing rather than everything, and a title without an app isn't
// enough to choose a window.
TEST_F(WindowToolsTest, MatchesAppsInAnyCaseBundleIdsWholeAndTheFrontmostFirst) {
    struct Case {
        std::string arguments;
        std::string answer;
    };
    for (const Case& c : {
             Case{R"({"app":"xte"})", "Showing XTerm \u2014 build log (window 1234"},
             Case{R"({"app":"XTERM","title":"SEC"})", "Showing XTerm \u2014 second (window 78"},
             Case{R"({"app":"xterm"})", "Showing XTerm \u2014 build log (window 1234"},
             Case{R"({"app":"xter","title":"nothing"})", "refused: no open window matches app xter and title nothing; call list_windows"},
             Case{R"({"app":"mozilla"})", "refused: no open window matches app mozilla; call list_windows"},
             Case{R"({"app":""})", "refused: no open window matches app ; call list_windows"},
             Case{R"({"app":"xterm","title":""})", "refused: no open window matches app xterm and title ; call list_windows"},
             Case{R"({"title":"build"})", "refused: pass window_id or app"},
         }) {
        SCOPED_TRACE(c.arguments);
        stage.clear();
        std::string answer = run("show_window", c.arguments);
        EXPECT_TRUE(answer.starts_with(c.answer)) << answer;
    }
    // The app name "Browser" doesn't contain "org.example", so these two calls can match through
    // the bundle id alone.
    mirrors->windows.push_back(windowOf(90, 60, "Browser", "x", "org.example.browser"));
    stage.clear();
    EXPECT_TRUE(run("show_window", R"({"app":"ORG.EXAMPLE.BROWSER"})").starts_with("Showing Browser")) << "bundle id, any case";
    EXPECT_TRUE(run("show_window", R"({"app":"org.example"})").starts_with("refused: no open window matches app org.example"))
        << "a bundle id matches whole";
}

// No name is passed, so the tab takes the app's name. The second call asks for another XTerm
// window, arrives at the same name and so finds the tab opened by the first.
TEST_F(WindowToolsTest, OpensATabBesideTheCallerThenRetargetsTheLiveTabOfThatName) {
    EXPECT_EQ(run("show_window", R"({"app":"xterm"})"),
              "Showing XTerm \u2014 build log (window 1234, 1280\u00D7800) in tab \"XTerm\" beside this session. The user can "
              "click, scroll and type in it.");
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage[0].info.type, "mirror.window");
    EXPECT_EQ(stageState(0), (MirrorState{"XTerm", mirrors->windows[0], std::nullopt}));

    // The host builds the new tab's view; its controller registers under the tab's id.
    std::shared_ptr<testing::BuiltTab> tab = build(stage[0].state, stage[0].info.id);
    // The retarget below needs this controller; the stage entry alone is just a tab's info and
    // saved state.
    ASSERT_TRUE(controller(*tab));
    EXPECT_EQ(run("show_window", R"({"window_id":78})"), "Tab \"XTerm\" now shows XTerm window 78.");
    EXPECT_EQ(stage.size(), 1u) << "no new tab";
    ASSERT_EQ(mirrors->mirrors.size(), 1u);
    // The same mirror moved to the new window, once. A second mirror would have failed the size
    // check above.
    EXPECT_EQ(mirrors->mirrors[0]->retargets, std::vector<vexo::MirrorWindow>{mirrors->windows[2]});
    EXPECT_EQ(controller(*tab)->state().window->windowID, 78u);
    EXPECT_EQ(controller(*tab)->state().name, "XTerm");
    // A single "open" and no "close" shows that the tab was kept, not replaced by one of the same
    // name.
    EXPECT_EQ(stageLog, (std::vector<std::string>{"open XTerm"}));
}

// The lookup takes the first tab with the name and then checks its type, so a terminal called
// "XTerm" hides a window tab of that name behind it. Both calls therefore open a tab, which makes
// three with the terminal.
TEST_F(WindowToolsTest, LeavesATabOfAnotherTypeWithThatNameAlone) {
    const vexo::UUID terminal = vexo::UUID::random();
    stage.push_back({vexo::TabInfo{terminal, "vexo.terminal", "XTerm"}, std::nullopt});
    EXPECT_TRUE(run("show_window", R"({"app":"xterm"})").starts_with("Showing XTerm"));
    EXPECT_TRUE(run("show_window", R"({"app":"xterm"})").starts_with("Showing XTerm"))
        << "the first tab of the name is the terminal's, so a window tab opens again";
    ASSERT_EQ(stage.size(), 3u);
    EXPECT_EQ(stage[0].info.id, terminal);
    EXPECT_EQ(stage[1].info.type, "mirror.window");
    // The terminal tab must not be brought forward either, since that would disturb the user for a
    // tab the tool can't use.
    EXPECT_TRUE(workspace->revealedTabs.empty());
}

TEST_F(WindowToolsTest, RevealsATabWithoutControllerAndClosesItWhenNoneAppears) {
    const vexo::UUID restored = vexo::UUID::random();
    // A tab as it stands after a restore: it is on the stage with a saved name but no window, and
    // its view, and so its controller, hasn't been built.
    stage.push_back({vexo::TabInfo{restored, "mirror.window", "Logs"}, MirrorState{"Logs", std::nullopt, std::nullopt}.encoded()});
    // Revealing the tab builds its view from the state on the stage, which registers the
    // controller that the tool then retargets.
    workspace->build = [this](const vexo::UUID& id) {
        for (const vexo::OpenTab& tab : stage)
            if (tab.info.id == id) build(tab.state, id);
    };
    EXPECT_EQ(run("show_window", R"({"app":"xterm","name":"Logs"})"), "Tab \"Logs\" now shows XTerm window 1234.");
    EXPECT_EQ(workspace->revealedTabs.front(), restored);
    EXPECT_EQ(stage.size(), 1u);

    // The plug-in is gone (its registry empty): the tab is closed and a new one opens beside the caller.
    workspace->build = nullptr;
    // Deactivating empties the registry while the tab stays on the stage. With the build hook
    // cleared as well, revealing the tab brings no controller.
    plugin->deactivate();
    EXPECT_TRUE(run("show_window", R"({"app":"viewer","name":"Logs"})").starts_with("Showing Viewer \u2014 untitled"));
    // The old tab is closed before the new one opens, so two tabs named "Logs" never stand side by
    // side.
    EXPECT_EQ(stageLog, (std::vector<std::string>{"close", "open Logs"}));
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_NE(stage[0].info.id, restored);
}

TEST_F(WindowToolsTest, LeavesTabsOfOtherSessionsAlone) {
    // This tab is built but not put on the caller's stage, which is how a tab of another session
    // looks to the tool. It has the name the call below will use, so a search through the
    // plug-in's whole registry would wrongly pick it.
    std::shared_ptr<testing::BuiltTab> elsewhere = build(MirrorState{"XTerm", mirrors->windows[2], std::nullopt});
    EXPECT_TRUE(run("show_window", R"({"app":"xterm"})").starts_with("Showing XTerm"));
    EXPECT_EQ(controller(*elsewhere)->state().window->windowID, 78u) << "another session's tab keeps its window";
    // The first mirror belongs to the tab built above, as that was made before the tool ran.
    EXPECT_TRUE(mirrors->mirrors.front()->retargets.empty());
    // Without a stage there is nowhere to look for a tab or open one, so the call is refused even
    // though a window matches.
    EXPECT_EQ(run("show_window", R"({"app":"xterm"})", false), "refused: this session (s1) has no stage in VEXO");
}

TEST_F(WindowToolsTest, OpenAppResolvesPathsLaunchesAndLogsEachLaunch) {
    vexo::testing::ScratchFolder home;
    std::filesystem::path app = home.path() / "apps" / "viewer.desktop";
    std::filesystem::create_directories(app.parent_path());
    // The file has to exist because the scripted appURL() checks a given path on disk.
    std::ofstream(app) << "[Desktop Entry]\nExec=viewer\n";
    const vexo::MirrorWindow launched = windowOf(500, 70, "Viewer", "main", "viewer", 900, 700);
    mirrors->launchAnswers[app.string()] = launched;
    // This id resolves to a path that has no entry in launchAnswers, so looking it up succeeds and
    // launching it fails.
    mirrors->installed["other.id"] = "/nowhere/other.desktop";

    struct Case {
        std::string arguments;
        bool relaunch;
    };
    // Points "~" at the scratch folder, so "~/apps/viewer.desktop" must expand to the path that
    // launchAnswers is keyed by.
    vexo::testing::ScopedEnvironment homeIs("HOME", home.path().string());
    // The first case leaves relaunch out and expects true, the default. The second passes a bundle
    // id too and expects the path to win, since other.id would lead to a launch that fails.
    for (const Case& c : {Case{R"({"path":"~/apps/viewer.desktop"})", true},
                          Case{R"({"path":")" + app.string() + R"(","bundle_id":"other.id","relaunch":false})", false},
                          Case{R"({"path":")" + app.string() + R"(","relaunch":true})", true}}) {
        SCOPED_TRACE(c.arguments);
        stage.clear();
        std::string answer = run("open_app", c.arguments);
        EXPECT_EQ(answer, "Showing Viewer \u2014 main (window 500, 900\u00D7700) in tab \"Viewer\" beside this session. The "
                          "user can click, scroll and type in it.");
        EXPECT_EQ(mirrors->launches.back().path, app.string());
        EXPECT_EQ(mirrors->launches.back().relaunch, c.relaunch);
        ASSERT_EQ(stage.size(), 1u);
        // The tab's saved state carries the resolved path, not the "~" form that was passed.
        EXPECT_EQ(stageState(0).appPath, app.string());
    }
    // One line for each of the three cases, with the resolved path and the id of the window that
    // appeared.
    EXPECT_EQ(logged("mirror.open_app"), std::vector<std::string>(3, app.string() + " window 500"));
    // The text "false" is refused, not read as a boolean. Falling back to the default of true
    // would ask a running copy to quit against the caller's wish.
    EXPECT_EQ(run("open_app", R"({"path":")" + app.string() + R"(","relaunch":"false"})"),
              "refused: relaunch must be true or false.");

    EXPECT_EQ(run("open_app", R"({"bundle_id":"missing"})"), "refused: no app with bundle id missing");
    EXPECT_EQ(run("open_app", "{}"), "refused: pass path or bundle_id");
    // The JSON escape decodes to a NUL inside the path. A C string would end there and name the
    // existing viewer.desktop, so an unchecked path would launch an app other than the one
    // written.
    EXPECT_TRUE(run("open_app", R"({"path":")" + app.string() + R"(\u0000x"})").starts_with("refused: ")) << "a NUL would cut it short";
    // Still the three launches of the loop: the four refusals above came before the launch service
    // was called. This has to be checked before the next call, which does reach it and is recorded
    // although it fails.
    EXPECT_EQ(mirrors->launches.size(), 3u);
    EXPECT_EQ(run("open_app", R"({"bundle_id":"other.id"})"), "refused: couldn't launch /nowhere/other.desktop: scripted");
    EXPECT_EQ(logged("mirror.open_app").size(), 3u) << "failed launches log nothing here";
}

}  // namespace
}  // namespace reflector
