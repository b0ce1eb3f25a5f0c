// The web surface against a real headless Chromium and pages served on 127.0.0.1: scripts and
// their values, reading a page, the link policy, the debounced scroll relay, tearing down, the
// shared cookie store, the frame stream with forwarded input, and an engine that dies.

#include "Kit/WebSurface.h"

#include "Images/Bitmap.h"
#include "Kit/MainThread.h"
#include "Runtime/Clock.h"
#include "Runtime/Task.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/PageServer.h"
#include "TestSupport/ScratchFolder.h"
#include "UI/NativeView.h"
#include "UI/Services/Opener.h"
#include "Web/Browser.h"
#include "Web/WebPageView.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace vexo {
namespace {

using testing::PageServer;
using Pages = std::map<std::string, PageServer::Page>;

class WebSurfaceTest : public ::testing::Test {
protected:
    explicit WebSurfaceTest(std::shared_ptr<rt::Clock> clock = rt::Clock::real()) : loop(std::move(clock)) {}

    void SetUp() override {
        web::Browser::configure({.profile = profile.path() / "WebData", .namesToLoopback = true});
        // What reaches the default applications is recorded, never run.
        auto record = [this](ui::Opener::Program program, std::function<void(bool)> done) {
            std::string line;
            for (const std::string& word : program.argv) line += (line.empty() ? "" : " ") + word;
            opened.push_back(line);
            done(true);
        };
        ui::Opener::setShared(std::make_shared<ui::Opener>(record));
    }
    void TearDown() override {
        ui::Opener::setShared(nullptr);
        surfaces.clear();
        loop.runUntilIdle();
    }

    std::shared_ptr<WebSurface> make(WebSurface::LinkPolicy policy = WebSurface::LinkPolicy::inPlace) {
        auto surface = WebSurface::make(policy);
        auto log = std::make_shared<std::vector<WebSurface::Event>>();
        surface->onEvent([log](const WebSurface::Event& event) { log->push_back(event); });
        surfaces.push_back(surface);
        logs.push_back(log);
        return surface;
    }
    std::vector<WebSurface::Event>& events(std::size_t surface = 0) { return *logs.at(surface); }

    template <class E>
    std::vector<E> eventsOf(std::size_t surface = 0) {
        std::vector<E> found;
        for (const WebSurface::Event& event : events(surface))
            if (const E* typed = std::get_if<E>(&event.value)) found.push_back(*typed);
        return found;
    }
    template <class E>
    bool waitForEvent(std::size_t surface = 0) {
        return loop.runUntil([&] { return !eventsOf<E>(surface).empty(); }, std::chrono::seconds(60));
    }
    bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, std::chrono::seconds(60)); }
    // Waits for the load's own end: a load still finishing before it must not count.
    bool loadAndWait(WebSurface& surface, const std::string& url, std::size_t index = 0) {
        surface.load(URL(url));
        std::size_t before = 0;
        return waitFor([&] {
            std::size_t loaded = eventsOf<WebSurface::Event::Loaded>(index).size();
            if (surface.url() != URL(url)) before = loaded;
            return surface.url() == URL(url) && loaded > before;
        });
    }

    template <class T>
    T await(rt::Task<T> task) {
        return rt::runToCompletionForTesting(loop, std::move(task), vexo::testing::kGiveUp);
    }
    std::optional<std::string> run(WebSurface& surface, const std::string& script) { return await(surface.run(script)); }

    testing::ScratchFolder profile;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    std::vector<std::string> opened;
    std::vector<std::shared_ptr<WebSurface>> surfaces;
    std::vector<std::shared_ptr<std::vector<WebSurface::Event>>> logs;
};

TEST_F(WebSurfaceTest, ScriptsGiveTheJSONTextOfTheirValue) {
    auto surface = make();
    struct Case {
        std::string script;
        std::optional<std::string> result;
    };
    for (const Case& c : {Case{"1 + 1", "2"}, Case{"'a' + \"b\"", "\"ab\""}, Case{"undefined", std::nullopt},
                          Case{"null", "null"}, Case{"(function () {})", std::nullopt},
                          Case{"new Promise(r => setTimeout(() => r(5), 10))", "5"},
                          Case{"let kept = {n: [1, 'x']}; kept", "{\"n\":[1,\"x\"]}"}}) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(*surface, c.script), c.result);
    }
    for (const auto& [script, message] : {std::pair<std::string, std::string>{"throw new Error('boom')", "Error: boom"},
                                          {"Promise.reject(new TypeError('late'))", "TypeError: late"},
                                          {"throw 'plain'", "plain"},
                                          {"this is not javascript", "SyntaxError"}}) {
        SCOPED_TRACE(script);
        try {
            run(*surface, script);
            ADD_FAILURE() << "no error";
        } catch (const WebSurface::ScriptError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

// The script's time limit on the manual clock: however slowly the engine starts, the script has
// been sent when the limit passes.
class WebSurfaceOnTheManualClock : public WebSurfaceTest {
protected:
    WebSurfaceOnTheManualClock() : WebSurfaceTest(std::make_shared<rt::ManualClock>()) {}
};

TEST_F(WebSurfaceOnTheManualClock, AScriptThatNeverAnswersFailsAfterTheTimeOut) {
    auto surface = make();
    ASSERT_EQ(run(*surface, "1"), "1");  // the page is set up: the next script goes out at once
    std::exception_ptr outcome;
    bool done = false;
    auto never = [](std::shared_ptr<WebSurface> surface) -> rt::Task<void> {
        rt::Task<std::optional<std::string>> running = surface->run("new Promise(() => {})");
        co_await std::move(running);
    };
    rt::spawn(loop, never(surface), {}, [&](std::exception_ptr error) {
        outcome = error;
        done = true;
    });
    loop.runUntilIdle();
    loop.advance(WebSurface::scriptTimeout - std::chrono::milliseconds(1));
    EXPECT_FALSE(done);
    loop.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return done; }));
    try {
        std::rethrow_exception(outcome);
    } catch (const WebSurface::ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("in time"), std::string::npos) << error.what();
    } catch (...) {
        ADD_FAILURE() << "no script error";
    }
    EXPECT_EQ(run(*surface, "3"), "3");
}

TEST_F(WebSurfaceTest, ReadingAPageGivesItsAddressTitleAndText) {
    PageServer server(Pages{{"/page.html", {"<title>Notes</title><body><p>first</p><p>second</p></body>"}},
                       {"/drawing.svg",
                        {"<svg xmlns='http://www.w3.org/2000/svg'><text y='20'>not a body</text></svg>", "image/svg+xml"}}});
    auto surface = make();
    WebSurface::Page blank = await(surface->readPage());
    EXPECT_FALSE(blank.url);
    EXPECT_EQ(blank.title, "");
    EXPECT_EQ(blank.text, "");

    ASSERT_TRUE(loadAndWait(*surface, server.url("/page.html")));
    ASSERT_TRUE(waitFor([&] { return surface->title() == "Notes"; }));
    WebSurface::Page page = await(surface->readPage());
    EXPECT_EQ(page.url, URL(server.url("/page.html")));
    EXPECT_EQ(page.title, "Notes");
    EXPECT_EQ(page.text, "first\n\nsecond");

    ASSERT_TRUE(loadAndWait(*surface, server.url("/drawing.svg")));
    EXPECT_EQ(await(surface->readPage()).text, "");
}

TEST_F(WebSurfaceTest, ActivatedLinksFollowThePolicy) {
    PageServer server(Pages{{"/links.html",
                        {"<a id=other href='http://localhost:1/elsewhere'>x</a><a id=same href='/two.html'>s</a>"
                         "<a id=mail href='mailto:someone@example.com'>m</a><a id=odd href='ftp://127.0.0.1/f'>f</a>"
                         "<a id=blank target=_blank href='/two.html'>b</a>"}},
                       {"/two.html", {"<title>Two</title>two"}}});
    auto surface = make(WebSurface::LinkPolicy::otherSitesInBrowser);
    ASSERT_TRUE(loadAndWait(*surface, server.url("/links.html")));
    auto click = [&](const std::string& id) { run(*surface, "document.getElementById('" + id + "').click()"); };

    // The other scheme leaves the page too, but the opener refuses it.
    click("other");
    click("mail");
    click("odd");
    run(*surface, "window.open('https://example.com/popup')");
    ASSERT_TRUE(waitFor([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened, (std::vector<std::string>{"xdg-open http://localhost:1/elsewhere",
                                                 "xdg-open mailto:someone@example.com",
                                                 "xdg-open https://example.com/popup"}));
    EXPECT_EQ(surface->url(), URL(server.url("/links.html")));

    click("same");
    ASSERT_TRUE(waitFor([&] { return surface->url() == URL(server.url("/two.html")); }));
    EXPECT_EQ(opened.size(), 3u);

    // A new window with links kept in place loads in the surface itself.
    surface->setLinkPolicy(WebSurface::LinkPolicy::inPlace);
    ASSERT_TRUE(loadAndWait(*surface, server.url("/links.html")));
    click("blank");
    ASSERT_TRUE(waitFor([&] { return surface->url() == URL(server.url("/two.html")); }));
    // Loading through the surface is never screened.
    surface->setLinkPolicy(WebSurface::LinkPolicy::allInBrowser);
    ASSERT_TRUE(loadAndWait(*surface, server.url("/links.html")));
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(WebSurfaceTest, ScrollingReportsOnceAfterItHasBeenQuietAndScrollToRecordsAtOnce) {
    PageServer server(Pages{{"/tall.html", {"<body style='height:5000px'>tall</body>"}}});
    auto surface = make();
    ASSERT_TRUE(loadAndWait(*surface, server.url("/tall.html")));
    auto offsets = [&] {
        std::vector<double> seen;
        for (const auto& scrolled : eventsOf<WebSurface::Event::Scrolled>()) seen.push_back(scrolled.offset);
        return seen;
    };
    run(*surface, "scrollTo(0, 250); 0");
    ASSERT_TRUE(waitFor([&] { return offsets().size() >= 1; }));
    EXPECT_EQ(offsets(), std::vector<double>{250});
    EXPECT_EQ(surface->lastScrollPosition(), 250);

    // Five scroll events in one task, so none of their timers can run between them however slow
    // the machine: the page stays quiet only after the last, and reports once.
    run(*surface, "for (let i = 0; i < 5; i++) dispatchEvent(new Event('scroll')); 0");
    ASSERT_TRUE(waitFor([&] { return offsets().size() >= 2; }));

    EXPECT_EQ(WebSurface::scrollScript(120), "window.scrollTo(0, 120.0)");
    EXPECT_EQ(WebSurface::scrollScript(0.1), "window.scrollTo(0, 0.1)");
    surface->scroll(120);
    EXPECT_EQ(surface->lastScrollPosition(), 120);
    ASSERT_TRUE(waitFor([&] { return offsets().size() >= 3; }));
    // A second report of the burst would have come before this one.
    EXPECT_EQ(offsets(), (std::vector<double>{250, 250, 120}));
    EXPECT_EQ(await(surface->scrollPosition()), 120);
}

TEST_F(WebSurfaceTest, NoEventsAfterTearDown) {
    PageServer server(Pages{{"/tall.html", {"<title>Before</title><body style='height:5000px'>tall</body>"}}});
    auto surface = make();
    ASSERT_TRUE(loadAndWait(*surface, server.url("/tall.html")));
    ASSERT_TRUE(waitFor([&] { return !eventsOf<WebSurface::Event::Title>().empty(); }));
    surface->tearDown();
    std::size_t heard = events().size();
    run(*surface, "document.title = 'After'; scrollTo(0, 300); 0");
    loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(events().size(), heard);
    EXPECT_EQ(surface->lastScrollPosition(), 0);
}

TEST_F(WebSurfaceTest, SurfacesShareOneCookieStore) {
    PageServer server(Pages{{"/set.html", {"set", "text/html", "Set-Cookie: flavour=oat; Path=/\r\n"}},
                       {"/read.html", {"read"}}});
    auto first = make();
    auto second = make();
    ASSERT_TRUE(loadAndWait(*first, server.url("/set.html"), 0));
    ASSERT_TRUE(loadAndWait(*second, server.url("/read.html"), 1));
    EXPECT_EQ(run(*second, "document.cookie"), "\"flavour=oat\"");
}

TEST_F(WebSurfaceTest, AFileLoadsWithTheFilesBesideIt) {
    std::filesystem::path folder = profile.path() / "site";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "pic.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'></svg>";
    std::ofstream(folder / "index.html") << "<img src='pic.svg'>";
    auto surface = make();
    ASSERT_TRUE(loadAndWait(*surface, URL::fileURL((folder / "index.html").string()).string()));
    EXPECT_EQ(run(*surface, "document.images[0].naturalWidth"), "30");
}

// A document written over its folder's page (a Markdown file's, say) is read under its own title.
TEST_F(WebSurfaceTest, ADocumentLoadedAtAFolderIsReadUnderItsOwnTitle) {
    std::filesystem::path folder = profile.path() / "docs";
    std::filesystem::create_directories(folder);
    auto surface = make();
    surface->load(std::string("<!doctype html><html><head><title>notes.md</title></head><body><p>The notes</p></body></html>"),
                  URL::fileURL(folder.string() + "/"));
    ASSERT_TRUE(waitForEvent<WebSurface::Event::Loaded>());
    // The folder's own page may load first: the document is read once it is the one shown.
    WebSurface::Page page = await(surface->readPage());
    for (int reads = 0; reads < 1000 && page.text != "The notes"; ++reads) page = await(surface->readPage());
    ASSERT_EQ(page.text, "The notes");
    EXPECT_EQ(page.title, "notes.md");
}

// A file page and the script beside it both change on disk: the reload shows them as they are now.
TEST_F(WebSurfaceTest, AReloadFromTheOriginShowsAChangedFileAsItIsNow) {
    std::filesystem::path folder = profile.path() / "site";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "value.js") << "window.value = 1;";
    std::ofstream(folder / "index.html") << "<title>first</title><script src='value.js'></script>";
    auto surface = make();
    const URL page = URL::fileURL((folder / "index.html").string());
    ASSERT_TRUE(loadAndWait(*surface, page.string()));
    ASSERT_EQ(run(*surface, "[document.title, window.value]"), R"(["first",1])");

    std::ofstream(folder / "value.js") << "window.value = 2;";
    std::ofstream(folder / "index.html") << "<title>second</title><script src='value.js'></script>";
    const std::size_t loads = eventsOf<WebSurface::Event::Loaded>().size();
    surface->reloadFromOrigin();
    ASSERT_TRUE(waitFor([&] { return eventsOf<WebSurface::Event::Loaded>().size() > loads; }));
    EXPECT_EQ(run(*surface, "[document.title, window.value]"), R"(["second",2])");
    EXPECT_EQ(surface->url(), page);
}

// The window's appearance decides the page's colour scheme, its media queries and its system colours
// alike; a page loaded later, and one whose view leaves the window, keep it.
TEST_F(WebSurfaceTest, ThePageIsDrawnInItsWindowsAppearance) {
    const std::string page = "<style>:root{color-scheme:light dark}html{background:Canvas}</style><p>scheme</p>";
    PageServer server(Pages{{"/scheme.html", {page}}, {"/again.html", {page}}});
    auto surface = make();
    auto window = ui::NativeWindow::make({{0, 0}, {640, 480}});
    window->setAppearance(ui::NativeAppearance(ui::NativeAppearance::Name::darkAqua));
    window->setContentView(surface->view());
    ASSERT_TRUE(loadAndWait(*surface, server.url("/scheme.html")));
    const std::string scheme =
        "[matchMedia('(prefers-color-scheme: dark)').matches, getComputedStyle(document.documentElement).backgroundColor]";
    EXPECT_EQ(run(*surface, scheme), R"x([true,"rgb(18, 18, 18)"])x");

    window->setAppearance(ui::NativeAppearance(ui::NativeAppearance::Name::vibrantLight));
    EXPECT_TRUE(waitFor([&] { return run(*surface, scheme) == R"x([false,"rgb(255, 255, 255)"])x"; }));

    window->setAppearance(ui::NativeAppearance(ui::NativeAppearance::Name::accessibilityHighContrastDarkAqua));
    ASSERT_TRUE(waitFor([&] { return run(*surface, scheme) == R"x([true,"rgb(18, 18, 18)"])x"; }));
    window->setContentView(nullptr);
    ASSERT_TRUE(loadAndWait(*surface, server.url("/again.html")));
    EXPECT_EQ(run(*surface, scheme), R"x([true,"rgb(18, 18, 18)"])x");
}

TEST_F(WebSurfaceTest, TheViewStreamsFramesAndForwardsAClick) {
    PageServer server(Pages{{"/button.html",
                        {"<body style='margin:0'><button style='position:absolute;left:0;top:0;width:200px;"
                         "height:100px' onclick=\"document.title='clicked'\">press</button></body>"}}});
    auto surface = make();
    ASSERT_TRUE(loadAndWait(*surface, server.url("/button.html")));
    auto window = ui::NativeWindow::make({{0, 0}, {640, 480}});
    window->setContentView(surface->view());
    auto view = std::dynamic_pointer_cast<web::WebPageView>(surface->view());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitFor([&] { return view->pageFrame().has_value(); }));
    EXPECT_EQ(view->pageFrame()->width, 640);
    EXPECT_GT(view->pageFrame()->jpeg.size(), 100u);

    view->mouseDown({{50, 50}, 1});
    view->mouseUp({{50, 50}, 1});
    ASSERT_TRUE(waitFor([&] { return surface->title() == "clicked"; }));
    EXPECT_EQ(eventsOf<WebSurface::Event::Title>().back().title, "clicked");
}

TEST_F(WebSurfaceTest, UnderTheTestSettingAPageLoadsByNameFromALoopbackServer) {
    PageServer server(Pages{{"/page.html", {"<title>Named</title><body>by name</body>"}}});
    auto surface = make();
    const std::string named = "http://pages.test:" + std::to_string(server.port()) + "/page.html";
    ASSERT_TRUE(loadAndWait(*surface, named));
    ASSERT_TRUE(waitFor([&] { return surface->title() == "Named"; }));
    EXPECT_EQ(await(surface->readPage()).text, "by name");
}

TEST_F(WebSurfaceTest, TheEngineKeepsItsSandboxWhereItCanAndTheSystemsResolverByDefault) {
    web::Browser::configure({.profile = profile.path() / "WebData"});
    auto surface = make();
    EXPECT_EQ(run(*surface, "1"), "1");
    std::string words = testing::fileContents("/proc/" + std::to_string(web::Browser::shared(loop)->pid()) + "/cmdline");
    std::replace(words.begin(), words.end(), '\0', ' ');
    EXPECT_EQ(words.find("--host-resolver-rules"), std::string::npos) << words;
    // Chromium refuses its sandbox to root; anyone else keeps it where user namespaces allow one.
    if (::geteuid() == 0) {
        EXPECT_FALSE(web::Browser::sandboxAvailable());
    }
    EXPECT_EQ(words.find("--no-sandbox") == std::string::npos, web::Browser::sandboxAvailable()) << words;
}

// A page that has painted before its view is shown, and never paints again, still shows its picture.
TEST_F(WebSurfaceTest, AStillPageShowsAFrameOnceItsViewIsShown) {
    PageServer server(Pages{{"/still.html", {"<body style='background:#036;color:white'>still</body>"}}});
    auto surface = make();
    auto view = std::dynamic_pointer_cast<web::WebPageView>(surface->view());
    ASSERT_TRUE(view);
    view->setHidden(true);
    auto window = ui::NativeWindow::make({{0, 0}, {640, 480}});
    window->setContentView(view);
    ASSERT_TRUE(loadAndWait(*surface, server.url("/still.html")));
    // Laid out at the window's size and painted there, with no frame wanted yet.
    ASSERT_EQ(run(*surface, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(innerWidth))))"), "640");
    EXPECT_FALSE(view->pageFrame());

    view->setHidden(false);
    ASSERT_TRUE(waitFor([&] { return view->pageFrame().has_value(); }));
    EXPECT_EQ(view->pageFrame()->width, 640);
}

// A still page shown again and laid out at another size at once. While the engine catches up with
// the size, its stream sends pictures of the old size or scaled into it, some after ones of the new
// size; the front draws a picture at its own pixel size, so each would show stretched. Only
// pictures of the new size reach the view, and one comes though the page paints nothing by itself.
TEST_F(WebSurfaceTest, AStillPageShownAndResizedShowsOnlyFramesOfItsNewSize) {
    PageServer server(Pages{{"/still.html", {"<body style='background:#036;color:white'>still</body>"}}});
    auto surface = make();
    auto view = std::dynamic_pointer_cast<web::WebPageView>(surface->view());
    ASSERT_TRUE(view);
    auto window = ui::NativeWindow::make({{0, 0}, {640, 480}});
    window->setContentView(view);
    ASSERT_TRUE(loadAndWait(*surface, server.url("/still.html")));
    auto pixels = [&]() -> std::pair<int, int> {
        std::optional<images::Bitmap> picture = images::decode(view->pageFrame()->jpeg);
        return picture ? std::pair{picture->width, picture->height} : std::pair{0, 0};
    };
    ASSERT_TRUE(waitFor([&] { return view->pageFrame() && pixels() == std::pair{640, 480}; }));

    std::vector<std::pair<int, int>> shown;
    rt::Off watching = view->onFrame([&] { shown.push_back(pixels()); });
    view->setHidden(true);
    view->setHidden(false);
    view->setFrame({{0, 0}, {900, 600}});
    const std::string paintedWidth = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(innerWidth))))";
    ASSERT_TRUE(waitFor([&] { return run(*surface, paintedWidth) == "900"; }));
    ASSERT_TRUE(waitFor([&] { return !shown.empty() && shown.back() == std::pair{900, 600}; }));
    // Painted twice more at its new size: what the stream had on its way has come. A picture the
    // engine began before the resize may put the old size back until it is taken, when the page is
    // given its size again: so this waits for the new size too.
    ASSERT_TRUE(waitFor([&] { return run(*surface, paintedWidth) == "900"; }));
    for (const auto& [width, height] : shown) EXPECT_EQ(std::pair(width, height), (std::pair{900, 600}));
    EXPECT_EQ(view->pageFrame()->width, 900);
    watching();
}

TEST_F(WebSurfaceTest, AnEngineThatDiesIsReportedAndStartedAgainOnTheNextUse) {
    auto surface = make();
    EXPECT_EQ(run(*surface, "1"), "1");
    web::Browser::shared(loop)->killForTesting();
    ASSERT_TRUE(waitForEvent<WebSurface::Event::Failed>());
    EXPECT_EQ(eventsOf<WebSurface::Event::Failed>()[0].message, "The web engine stopped.");
    EXPECT_EQ(run(*surface, "6 * 7"), "42");
}

}  // namespace
}  // namespace vexo
