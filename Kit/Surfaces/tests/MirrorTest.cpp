// Window mirrors under a virtual X server of the test's own: a small X client's windows listed
// with their titles and owners, a mirror streaming one of them, reattaching to another window of
// the same program, forwarding a click and a key, and no display at all.

#include "Kit/MirrorView.h"
#include "Kit/PluginScope.h"
#include "Kit/WindowMirror.h"
#include "Kit/WindowMirrors.h"
#include "Surfaces/RunningCopies.h"

#include "Base/JsonWriter.h"
#include "Base/Process.h"
#include "Images/Bitmap.h"
#include "Images/EncodedImage.h"
#include "Kit/MainThread.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/XvfbServer.h"
#include "UI/NativeView.h"
#include "Windows/WindowServer.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/LineReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

namespace vexo {
namespace {

// The test program: opens and closes windows as told, and logs the input it receives.
class WindowClient {
public:
    // The client is driven over two pipes: commands go in on its standard input and one reply line
    // comes back for each. The log path is its sole argument, so it opens no window until told to;
    // a title after the path, as the desktop entry further down passes, makes it open one at once.
    explicit WindowClient(const std::filesystem::path& log)
        : log_(log),
          child_(base::spawnProcess({testing::outputFolder() / "vexo-test-window", {log.string()}, std::nullopt, std::nullopt},
                                    {.input = base::Stdio::pipe(), .output = base::Stdio::pipe()})) {}
    // End of input tells the client that no more commands follow, so it has to come before the
    // wait, which is limited to two seconds.
    ~WindowClient() { child_.close(base::StdStream::input); child_.waitFor(std::chrono::seconds(2)); }

    // Returns the window id that ends the reply: "opened Main 4194305" gives 4194305. Searching
    // for the last space keeps titles with spaces working. If no reply comes, the line is empty,
    // npos + 1 wraps to 0 and stoul throws, which ends the test there.
    std::uint32_t open(const std::string& title, int width, int height) {
        say("open " + title + " " + std::to_string(width) + " " + std::to_string(height));
        std::string line = readLine();
        EXPECT_TRUE(line.starts_with("opened " + title + " ")) << line;
        return static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1)));
    }
    // Waits for the client's answer, so that what follows does not run ahead of the request.
    void close(const std::string& title) {
        say("close " + title);
        EXPECT_EQ(readLine(), "closed " + title);
    }
    std::int32_t pid() const { return child_.pid(); }
    std::vector<std::string> received() const { return testing::fileLines(log_); }

private:
    // The newline ends a command for the client. ASSERT_EQ needs a function returning void, and
    // its failure leaves this function alone: the caller still goes on to read a reply.
    void say(const std::string& line) {
        std::string bytes = line + "\n";
        ASSERT_EQ(::write(child_.fd(base::StdStream::input), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // A client that stays silent for ten seconds yields an empty line, which the callers'
    // expectations then reject.
    std::string readLine() { return lines_.next(std::chrono::seconds(10)).value_or(""); }

    std::filesystem::path log_;
    base::ChildProcess child_;
    // Declared after child_, because members are set up in this order and the reader needs the
    // running child's output descriptor.
    testing::LineReader lines_{child_.fd(base::StdStream::output)};
};

// Member order matters here: the X server is up before the client starts, and destruction in
// reverse ends the client while its server still runs. The binding likewise follows the loop it
// refers to.
class MirrorTest : public ::testing::Test {
protected:
    // Keeps the main loop turning while it waits, so work posted there can run. False means that
    // time ran out before the condition held.
    bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, vexo::testing::kGiveUp); }
    // Joins event and message with a space, so a test can look for one string such as "mirror.lost
    // window 7".
    std::vector<std::string> loggedEvents() const {
        std::vector<std::string> events;
        for (const auto& line : host->logLines) events.push_back(line.event + " " + line.message);
        return events;
    }

    testing::ScratchFolder scratch;
    testing::XvfbServer xvfb;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("mirrors");
    WindowClient client{scratch.path() / "input.log"};
};

TEST_F(MirrorTest, TheProgramsWindowsAreListedWithTitlesAndOwner) {
    std::uint32_t main = client.open("Main", 640, 400);
    std::uint32_t side = client.open("Side", 300, 200);
    // One short of 100 in width and high enough otherwise: the list below has to leave this window
    // out, so two of the three remain.
    client.open("Tiny", 99, 200);
    std::vector<MirrorWindow> windows = WindowMirrors::list();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].windowID, side);  // front to back
    EXPECT_EQ(windows[1].windowID, main);
    const MirrorWindow& listed = windows[1];
    EXPECT_EQ(listed.title, "Main");
    EXPECT_EQ(listed.pid, client.pid());
    // The program's name has 16 characters and Linux keeps 15, so the final "w" is missing here
    // and in the display title below.
    EXPECT_EQ(listed.appName, "vexo-test-windo");  // the process name, as the kernel keeps it
    EXPECT_EQ(listed.bundleID, "VexoTestWindow");
    EXPECT_EQ(listed.frame.size, (ui::Size{640, 400}));
    EXPECT_EQ(listed.displayTitle(), "vexo-test-windo \u2014 Main");

    EXPECT_EQ(WindowMirrors::find(main), listed);
    // An id that belongs to no window gives an empty result, not an error.
    EXPECT_FALSE(WindowMirrors::find(0x7fffff));
    // Side is in front, so taking the first listed window would fail here: 640 by 400 has to beat
    // 300 by 200.
    EXPECT_EQ(WindowMirrors::main("VexoTestWindow")->windowID, main);  // the largest
    EXPECT_EQ(WindowMirrors::main("VexoTestWindow", "Side")->windowID, side);  // the title wins
    // Matching takes fragments and ignores case: "TEST-win" is found inside "vexo-test-windo". The
    // next query has no hyphens and so can match the window class but not the process name, and
    // its title fragment narrows two windows to one.
    EXPECT_EQ(WindowMirrors::matching("TEST-win").size(), 2u);
    EXPECT_EQ(WindowMirrors::matching("vexotestwindow", "sid").size(), 1u);
    // An empty query matches nothing, though an empty fragment is contained in every name.
    EXPECT_TRUE(WindowMirrors::matching("").empty());

    // Both grants are held; asking is only remembered.
    for (MirrorGrant grant : allMirrorGrants) {
        EXPECT_TRUE(WindowMirrors::has(grant));
        WindowMirrors::request(grant);
    }
}

// The test program's windows carry a 16 by 16 icon and, after it, an entry that claims 64 by 64
// pixels but holds only a few: asked for 32, the cut-short entry is never read.
TEST_F(MirrorTest, AnApplicationsIconComesFromItsWindowsWithinWhatThePropertyHolds) {
    // The client is running but has no window yet, and the icon is read from windows, so there is
    // none to give.
    EXPECT_EQ(WindowMirrors::appIcon(client.pid(), 32), nullptr);
    client.open("Main", 640, 400);
    std::shared_ptr<const images::EncodedImage> icon = WindowMirrors::appIcon(client.pid(), 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->type, "image/png");
    std::optional<images::Bitmap> pixels = images::decode(icon->bytes);
    ASSERT_TRUE(pixels);
    // Asked for 32, the result is still 16 by 16: the one complete entry is handed over at its own
    // size, not enlarged.
    EXPECT_EQ(pixels->width, 16);
    EXPECT_EQ(pixels->height, 16);
    // The first pixel in red, green, blue, alpha order. Its channels would come out swapped if the
    // property's packed values were unpacked in the wrong order.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels->rgba.begin(), pixels->rgba.begin() + 4),
              (std::vector<std::uint8_t>{0x33, 0x66, 0xCC, 0xFF}));
    // The test's own process has no window with an icon, so another program's icon must not be
    // returned for it.
    EXPECT_EQ(WindowMirrors::appIcon(static_cast<std::int32_t>(::getpid()), 32), nullptr);
}

TEST_F(MirrorTest, AMirrorStreamsTheWindowAndReattachesWhenItIsReplaced) {
    std::uint32_t main = client.open("Main", 640, 400);
    std::shared_ptr<WindowMirror> mirror = scope->windowMirror(*WindowMirrors::find(main));
    std::vector<std::string> heard;
    // Both kinds of event go into one list: a phase by its name, a change of target as "window"
    // and the id. The observer belongs to the scope and captures heard by reference.
    mirror->observe(*scope, [&](const WindowMirror::Event& event) {
        if (const auto* phase = std::get_if<WindowMirror::Phase>(&event.value)) heard.push_back(std::string(WindowMirror::toString(*phase)));
        else heard.push_back("window " + std::to_string(std::get<MirrorWindow>(event.value).windowID));
    });
    // The condition never holds, so the loop runs for the full 100 milliseconds, which gives a
    // mirror that wrongly starts by itself the time to do so.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(mirror->phase(), WindowMirror::Phase::stopped) << "not shown: no capture";

    auto window = ui::NativeWindow::make({{0, 0}, {640, 400}});
    // Putting the view into a window is what starts the capture; nothing else in the test asks for
    // it.
    window->setContentView(mirror->view());
    // Three frames show a running stream, where one could be a single picture taken at the start.
    ASSERT_TRUE(waitFor([&] { return mirror->hasFrame() && mirror->stats().frames >= 3; }));
    EXPECT_EQ(mirror->phase(), WindowMirror::Phase::streaming);
    const auto& frame = mirror->mirrorView()->picture();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    // Row 200, column 320 with four bytes a pixel and no padding between rows: (128000 + 320) * 4
    // = 513280, the first byte of the centre pixel.
    std::size_t middle = (static_cast<std::size_t>(200) * 640 + 320) * 4;
    EXPECT_EQ(frame->bgra[middle], 0xCC);  // the client's blue, as blue, green, red
    EXPECT_EQ(frame->bgra[middle + 1], 0x66);
    EXPECT_EQ(frame->bgra[middle + 2], 0x33);
    EXPECT_GT(mirror->stats().fps(std::chrono::steady_clock::now()), 0);

    client.close("Main");
    // The client has no other window at this point, so the mirror has nothing to move to and stays
    // lost until the next one opens.
    ASSERT_TRUE(waitFor([&] { return mirror->phase() == WindowMirror::Phase::lost; }));
    std::uint32_t second = client.open("Second", 500, 300);
    // Target and phase are awaited together, since a new target alone does not show that its
    // capture has begun.
    ASSERT_TRUE(waitFor([&] { return mirror->target().windowID == second && mirror->phase() == WindowMirror::Phase::streaming; }));
    // The count may include frames of the closed window, so progress is measured from here: three
    // more must arrive from the new one.
    std::int64_t before = mirror->stats().frames;
    ASSERT_TRUE(waitFor([&] { return mirror->stats().frames > before + 2; }));
    EXPECT_EQ(mirror->target().title, "Second");
    // Events are searched for, not compared as a whole list, so further log lines and phases in
    // between do not matter.
    std::vector<std::string> events = loggedEvents();
    EXPECT_NE(std::ranges::find(events, "mirror.lost window " + std::to_string(main)), events.end());
    EXPECT_NE(std::ranges::find(events, "mirror.reattach window " + std::to_string(second)), events.end());
    EXPECT_NE(std::ranges::find(heard, "window " + std::to_string(second)), heard.end());
    EXPECT_NE(std::ranges::find(heard, "lost"), heard.end());

    // Disposing the scope stops the mirror even though the test still holds a pointer to it.
    scope->dispose();
    EXPECT_EQ(mirror->phase(), WindowMirror::Phase::stopped);
}

TEST_F(MirrorTest, ClicksAndKeysReachOnlyTheMirroredWindow) {
    std::uint32_t main = client.open("Main", 400, 300);
    std::shared_ptr<WindowMirror> mirror = scope->windowMirror(*WindowMirrors::find(main));
    // Exactly twice the mirrored window's 400 by 300, so a point in the view is halved to get the
    // point in the window.
    auto window = ui::NativeWindow::make({{0, 0}, {800, 600}});
    window->setContentView(mirror->view());
    ASSERT_TRUE(waitFor([&] { return mirror->phase() == WindowMirror::Phase::streaming; }));
    // A window in front of the mirrored one does not take what is meant for it.
    client.open("Cover", 400, 300);

    auto view = mirror->mirrorView();
    view->mouseDown({{400, 300}, 1});  // the middle of the view: (200, 150) in the window
    view->mouseUp({{400, 300}, 1});
    // Halved, (2, 2) becomes (1, 1), the position expected in the log. Any margin would shift it.
    view->mouseDown({{2, 2}, 1});  // the view is fitted exactly: no margins at this size, so a corner
    view->mouseUp({{2, 2}, 1});
    view->keyDown("a");
    view->keyUp("a");
    // Three lines suffice for the six calls: a button's release is not logged, as the second entry
    // is already the second click. Each line ends with the title of the window that received the
    // input, which tells Main from Cover.
    ASSERT_TRUE(waitFor([&] { return client.received().size() >= 3; }));
    std::vector<std::string> received = client.received();
    EXPECT_EQ(received[0], "button 1 200 150 Main");
    EXPECT_EQ(received[1], "button 1 1 1 Main");
    EXPECT_EQ(received[2], "key a Main");
    // The click also gave the view the keyboard focus in its own window.
    EXPECT_EQ(window->firstResponder(), view.get());

    // Points in the letterbox margins go nowhere.
    auto wide = ui::NativeWindow::make({{0, 0}, {1000, 300}});
    // The height limits the fit here: 300 / 300 is a scale of 1, so the picture stays 400 wide and
    // leaves (1000 - 400) / 2 = 300 points of margin on either side.
    wide->setContentView(mirror->view());
    // 50 lies inside the left margin of 300, so there is no point on the screen for it.
    EXPECT_FALSE(mirror->globalPoint({50, 150}));
    // 500 - 300 = 200 across the window and 150 down, then the window's own position on the
    // screen, (40, 30), is added.
    EXPECT_EQ(mirror->globalPoint({500, 150}), (ui::Point{40 + 200, 30 + 150}));
}

TEST_F(MirrorTest, AppsResolveAndLaunchWithoutTakingFocusAndWaitForTheirWindow) {
    const std::string program = (testing::outputFolder() / "vexo-test-window").string();
    // Each row has to throw with its own message: a missing path, an unknown bundle id and neither
    // of the two. The path appears in the message as it was given, with the tilde unexpanded.
    for (const auto& [path, bundle, message] : {std::tuple<std::optional<std::string>, std::optional<std::string>, std::string>{
                                                    "~/no/such/app", std::nullopt, "no app at ~/no/such/app"},
                                                {std::nullopt, "org.example.none", "no app with bundle id org.example.none"},
                                                {std::nullopt, std::nullopt, "pass path or bundle_id"}}) {
        try {
            WindowMirrors::appURL(path, bundle);
            ADD_FAILURE() << message;
        } catch (const WindowMirrors::LaunchError& error) {
            EXPECT_EQ(error.description(), message);
        }
    }
    const std::filesystem::path notes = scratch.path() / "notes.txt";
    std::ofstream(notes) << "not a program";
    try {
        // The path exists, so resolving is not what fails; the launch itself must throw, and the
        // error reaches this catch through the loop.
        rt::runToCompletionForTesting(loop, WindowMirrors::launch(URL::fileURL(notes.string()), false));
        ADD_FAILURE() << "launched";
    } catch (const WindowMirrors::LaunchError& error) {
        EXPECT_EQ(error.description(), notes.string() + " has no bundle id");
    }
    // A desktop entry whose command opens a window; its class names the application.
    std::filesystem::path desktop = scratch.path() / "share" / "applications" / "org.vexo.TestWindow.desktop";
    std::filesystem::create_directories(desktop.parent_path());
    // Program and log path are quoted because either may contain spaces. "Launched" becomes the
    // window's title, and %U stands for URLs, of which a plain launch has none.
    std::ofstream(desktop) << "[Desktop Entry]\nName=Test Window\nExec=\"" << program << "\" \""
                           << (scratch.path() / "launched.log").string() << "\" Launched %U\n"
                           << "StartupWMClass=VexoTestWindow\n";
    // Points the search for desktop entries at the scratch folder until the test ends.
    testing::ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "share").string());
    URL app = WindowMirrors::appURL(std::nullopt, "org.vexo.TestWindow");
    EXPECT_EQ(app, URL::fileURL(desktop.string()));
    // The window class from StartupWMClass finds the same entry as the file's name does, which
    // ties a listed window back to its application.
    EXPECT_EQ(WindowMirrors::appURL(std::nullopt, "VexoTestWindow"), app);

    // A copy of the same program on another display belongs to another session: a relaunch here
    // leaves it running.
    testing::XvfbServer elsewhere;
    WindowClient away{scratch.path() / "away.log"};
    away.open("Away", 320, 200);
    // The rest of the test runs against the fixture's server again. The client with the Away
    // window has to be started before this line to live on the other display.
    testing::ScopedEnvironment here("DISPLAY", xvfb.display());

    // Two copies run already, but one is on the other display and the fixture's client has opened
    // no window, so neither counts.
    EXPECT_FALSE(WindowMirrors::isRunning("VexoTestWindow"));
    // The launch completes with the window that the new process opens, which is why its title and
    // pid can be checked at once.
    MirrorWindow first = rt::runToCompletionForTesting(loop, WindowMirrors::launch(app, false), vexo::testing::kGiveUp);
    EXPECT_EQ(first.title, "Launched");
    EXPECT_EQ(first.bundleID, "VexoTestWindow");
    EXPECT_TRUE(WindowMirrors::isRunning("VexoTestWindow"));
    // This process is a client of the window server too: whatever program it is, a relaunch
    // never asks it to quit.
    EXPECT_TRUE(runningCopies(std::filesystem::read_symlink("/proc/self/exe").string()).empty());
    // The canonical path is used so that links in the output folder cannot make the comparison
    // miss.
    EXPECT_TRUE(std::ranges::count(runningCopies(std::filesystem::weakly_canonical(program).string()), first.pid));
    // With true, the running copy is ended and a new one started, so the pid has to differ.
    MirrorWindow second = rt::runToCompletionForTesting(loop, WindowMirrors::launch(app, true), vexo::testing::kGiveUp);
    EXPECT_NE(second.pid, first.pid);
    // Reads the state letter from a line such as "812 (name) S 1": the last ")" is sought because
    // a name may hold brackets itself, and two characters on is the letter. A missing entry gives
    // an empty line. Z, a process that has exited but was not yet collected, counts as ended too.
    auto ended = [](std::int32_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string state;
        std::getline(stat, state);
        return state.empty() || state.substr(state.rfind(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(ended(first.pid)) << "the running copy was asked to quit";
    std::ostringstream launchedLog;
    launchedLog << std::ifstream(scratch.path() / "launched.log").rdbuf();
    // Started with a startup id that asks for no focus, then ended by SIGTERM, which it heard and logged.
    EXPECT_TRUE(launchedLog.str().starts_with("startup vexo-")) << launchedLog.str();
    // The search spans the line break, so "terminated" must directly follow the line with the
    // startup id.
    EXPECT_NE(launchedLog.str().find("_TIME0\nterminated\n"), std::string::npos) << launchedLog.str();
    EXPECT_FALSE(ended(away.pid()));
    ::kill(second.pid, SIGTERM);
}

// Does without the fixture, which would start an X server and a client.
TEST(MirrorWithoutDisplay, ListsNothingAndFailsWithAReason) {
    // The value is copied before the variable is removed, because the pointer from getenv may not
    // stay valid after that.
    std::optional<std::string> display;
    if (const char* named = std::getenv("DISPLAY")) display = named;
    ::unsetenv("DISPLAY");
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("mirrors");
    EXPECT_TRUE(WindowMirrors::list().empty());
    EXPECT_FALSE(WindowMirrors::find(42));
    // With no list to take a window from, the target is made by hand and carries just an id.
    MirrorWindow gone;
    gone.windowID = 42;
    std::shared_ptr<WindowMirror> mirror = scope->windowMirror(gone);
    // Showing the view makes the mirror try to capture, which has to end in the lost phase with a
    // logged reason.
    auto window = ui::NativeWindow::make();
    window->setContentView(mirror->view());
    loop.runUntil([&] { return mirror->phase() == WindowMirror::Phase::lost; });
    EXPECT_EQ(mirror->phase(), WindowMirror::Phase::lost);
    ASSERT_FALSE(host->logLines.empty());
    EXPECT_EQ(host->logLines[0].event, "mirror.error");
    EXPECT_NE(host->logLines[0].message.find("no window server"), std::string::npos);
    // Put back only if it was set before, so that later tests in this process find the environment
    // unchanged.
    if (display) ::setenv("DISPLAY", display->c_str(), 1);
}

TEST(WindowMirrorRules, SizesPointsAndStatistics) {
    // A side of zero gives 1 by 1, so a capture never gets an empty size.
    EXPECT_EQ(WindowMirror::pixels({0, 600}, {400, 300}, 2), (ui::Size{1, 1}));
    // Both sizes are multiplied by the scale and the smaller result holds: 1600 by 1200 against
    // 800 by 600 gives 800 by 600. The next line has 1600 by 1200 against 3200 by 2400.
    EXPECT_EQ(WindowMirror::pixels({800, 600}, {400, 300}, 2), (ui::Size{800, 600}));
    EXPECT_EQ(WindowMirror::pixels({800, 600}, {1600, 1200}, 2), (ui::Size{1600, 1200}));
    // An empty second size sets no limit, and odd numbers are kept as they are.
    EXPECT_EQ(WindowMirror::pixels({801, 601}, {0, 0}, 1), (ui::Size{801, 601}));

    // Without a title the display title is the application's name alone, with no dash after it.
    MirrorWindow window{7, 1, std::nullopt, "App", "", {{0, 0}, {100, 100}}};
    EXPECT_EQ(window.displayTitle(), "App");
    // A missing bundle id is left out of the JSON altogether, and decoding has to turn that
    // absence back into an empty value.
    EXPECT_EQ(toJSON(window).find("bundleID"), nullptr);
    EXPECT_EQ(decodeValue<MirrorWindow>(toJSON(window)), window);
    window.bundleID = "org.example";
    window.frame = {{1.5, 2}, {30, 40}};
    EXPECT_EQ(decodeValue<MirrorWindow>(toJSON(window)), window);
    // The frame is written as two pairs, origin then size. The fraction in 1.5 survives, and whole
    // numbers carry no decimal point.
    EXPECT_EQ(base::writeJson(*toJSON(window).find("frame")), "[[1.5,2],[30,40]]");
}

}  // namespace
}  // namespace vexo
