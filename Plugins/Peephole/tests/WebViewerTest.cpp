// The web viewer against a real headless Chromium: Markdown and text files as pages, a served web
// page naming the tab and recording where it went, and a reload that keeps the scroll position.

#include "Viewers/WebViewer.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Kit/WebSurface.h"

#include "Testing/FakeHost.h"

#include "TestSupport/GiveUp.h"
#include "TestSupport/PageServer.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/NativeView.h"
#include "Web/Browser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexo::peephole {
namespace {

using vexo::testing::FakeHost;
using Pages = std::map<std::string, vexo::testing::PageServer::Page>;

// Each test opens a state through show(), which builds a tab and a viewer whose callbacks record
// new titles and changed states in the fixture. Scripts run in the page and their JSON answers
// show what it holds. Page, viewer and test share one main loop, so nothing arrives unless a test
// turns that loop, and tests wait for a condition before they check what depends on it. The
// browser is configured in the constructor, before a viewer exists, with a fresh profile folder
// for each test.
struct WebViewerTest : ::testing::Test {
    vexo::testing::ScratchFolder profile;
    vexo::testing::ScratchFolder files;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("preview");
    std::vector<std::string> titles;
    std::vector<PreviewState> saved;
    std::shared_ptr<TabContext> tab;
    std::optional<PreviewState> state;

    WebViewerTest() { web::Browser::configure({.profile = profile.path() / "WebData", .namesToLoopback = true}); }
    ~WebViewerTest() override {
        // The destructor's body runs before the members are destroyed, so work that disposal
        // leaves on the loop can still finish while the loop, the host and the recorded vectors
        // exist.
        scope->dispose();
        loop.runUntilIdle();
    }

    std::shared_ptr<WebViewer> show(const PreviewState& shown, Kind kind) {
        state = shown;
        tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"),
                               shown.encoded(), [](const std::optional<Data>&) {},
                               [this](const std::string& title) { titles.push_back(title); });
        return WebViewer::make(tab, kind, shown, [this](const std::function<void(PreviewState&)>& change) {
            // The viewer hands over a change, not a finished state. It is applied to the test's
            // own copy, and a snapshot is kept, so saved holds one entry for each recorded change,
            // in order.
            change(*state);
            saved.push_back(*state);
        });
    }
    std::string run(WebViewer& viewer, const std::string& script) {
        // The async function lets a script use return and await. Its value comes back as JSON
        // text, which is why expected strings carry their own quotes, as in "title" with the
        // quotes included.
        std::string wrapped = "(async () => {\n" + script + "\n})()";
        try {
            return rt::runToCompletionForTesting(loop, viewer.web()->run(wrapped), vexo::testing::kGiveUp)
                .value_or("undefined");
        } catch (const WebSurface::ScriptError& error) {
            // Returned as an answer rather than thrown, so a wait sees a mismatch and asks again
            // instead of ending the test.
            return std::string("failed: ") + error.what();  // a page still loading, say
        }
    }
    // Waits until the page answers the script with `expected`: the page loads in its own time.
    bool waitForAnswer(WebViewer& viewer, const std::string& script, const std::string& expected) {
        // The condition turns the loop itself while it waits for the script, and the script may
        // run many times, so pass only scripts that can be repeated without changing the page.
        return loop.runUntil([&] { return run(viewer, script) == expected; });
    }
};

TEST_F(WebViewerTest, MarkdownFileIsAPageTitledWithItsEscapedName) {
    files.file("pic.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"></svg>)");
    // The angle brackets would be read as a tag if the name went into the page's title unescaped;
    // the title must read back exactly as the file is named.
    auto viewer = show({URL::fileURL(files.file("a<b>.md", "# Title\n\n![p](pic.svg)\n").string()), {}, {}}, Kind::markdown);
    ASSERT_TRUE(waitForAnswer(*viewer, "return document.title", R"("a<b>.md")"));
    EXPECT_EQ(run(*viewer, "return document.querySelector('h1').id"), R"("title")");
    EXPECT_EQ(run(*viewer, "return document.querySelector('img').getAttribute('src')"), R"("pic.svg")");
    EXPECT_TRUE(titles.empty()) << "a file's page never renames the tab";
}

// The page's style sheet has dark colours for a dark window, and a reload keeps them.
TEST_F(WebViewerTest, MarkdownInADarkWindowTakesTheDarkColours) {
    const std::string file = files.file("dark.md", "# Dark\n\n> quoted\n\n[a link](https://example.com)\n").string();
    auto viewer = show({URL::fileURL(file), {}, {}}, Kind::markdown);
    auto window = ui::NativeWindow::make({{0, 0}, {640, 480}});
    window->setAppearance(ui::NativeAppearance(ui::NativeAppearance::Name::darkAqua));
    // The view takes its appearance from the window it sits in, so the window is made dark before
    // the view goes in.
    window->setContentView(viewer->view());
    const std::string colours =
        "const c = (s, p) => getComputedStyle(document.querySelector(s))[p];"
        "return [c('html', 'backgroundColor'), c('body', 'color'), c('blockquote', 'color'), c('a', 'color')]";
    const std::string dark = R"x(["rgb(18, 18, 18)","rgb(245, 245, 247)","rgb(161, 161, 166)","rgb(78, 161, 255)"])x";
    EXPECT_TRUE(waitForAnswer(*viewer, colours, dark));
    files.file("dark.md", "# Dark again\n\n> quoted\n\n[a link](https://example.com)\n");
    viewer->reload();
    // The colours are the same before and after the reload, so the new heading's id is what tells
    // the new page from the old one.
    ASSERT_TRUE(waitForAnswer(*viewer, "return document.querySelector('h1')?.id ?? ''", R"("dark-again")"));
    // Asked once, without waiting: the reloaded page must already be dark when its heading is
    // there.
    EXPECT_EQ(run(*viewer, colours), dark);

    // No reload here: the open page has to follow the window's change.
    window->setAppearance(ui::NativeAppearance(ui::NativeAppearance::Name::aqua));
    EXPECT_TRUE(waitForAnswer(*viewer, colours,
                              R"x(["rgb(255, 255, 255)","rgb(29, 29, 31)","rgb(110, 110, 115)","rgb(0, 104, 218)"])x"));
}

TEST_F(WebViewerTest, TextFileIsOneSourceBlock) {
    auto viewer = show({URL::fileURL(files.file("main.cpp", "int a = 1 < 2;\n").string()), {}, {}}, Kind::text);
    // textContent undoes the escaping, so the less-than sign and the final line break must come
    // back unchanged. Until the block exists the script answers an empty string, and the wait goes
    // on.
    ASSERT_TRUE(waitForAnswer(*viewer, "return document.querySelector('pre.source')?.textContent ?? ''",
                              R"("int a = 1 < 2;\n")"));
}

// Back at the first page, which the back-forward cache keeps and restores without loading it: the
// tab takes its title again and records its address again.
TEST_F(WebViewerTest, WebPageNamesTheTabAndRecordsWhereItWent) {
    vexo::testing::PageServer server(Pages{{"/", {.body = "<title>Home</title><p>home</p>", .cacheControl = "no-cache"}},
                                           {"/next", {.body = "<title>Next</title><p>next</p>", .cacheControl = "no-cache"}}});
    auto viewer = show({URL(server.url("/")), {}, {}}, Kind::web);
    ASSERT_TRUE(loop.runUntil([&] { return !titles.empty() && titles.back() == "Home"; }));
    EXPECT_TRUE(saved.empty()) << "the address the tab was opened with is not recorded";
    // The variable lives only in this document's memory. A fresh load of the first page would lose
    // it, so finding it after going back proves that the page was restored.
    run(*viewer, "window.kept = 'home'; location.href = '/next'; return 1");
    ASSERT_TRUE(loop.runUntil([&] { return !saved.empty(); }));
    EXPECT_EQ(saved.back().url, URL(server.url("/next")));
    ASSERT_TRUE(loop.runUntil([&] { return titles.back() == "Next"; }));

    run(*viewer, "history.back(); return 1");
    ASSERT_TRUE(loop.runUntil([&] { return viewer->web()->url() == URL(server.url("/")); }));
    ASSERT_TRUE(waitForAnswer(*viewer, "return window.kept ?? null", R"("home")")) << "the page came back from the cache";
    EXPECT_TRUE(loop.runUntil([&] { return titles.back() == "Home"; }));
    EXPECT_TRUE(loop.runUntil([&] { return saved.back().url == URL(server.url("/")); }));
    // One entry for /next and one for the return; the opening address adds none.
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(WebViewerTest, NamedTabKeepsItsTitle) {
    vexo::testing::PageServer server(Pages{{"/", {"<title>Home</title><p>home</p>"}}});
    auto viewer = show({URL(server.url("/")), "dev", {}}, Kind::web);
    ASSERT_TRUE(waitForAnswer(*viewer, "return document.title", R"("Home")"));
    // Lets title reports still queued on the loop arrive, so that the empty list means something.
    loop.runUntilIdle();
    EXPECT_TRUE(titles.empty());
}

TEST_F(WebViewerTest, ReloadKeepsTheScrollPosition) {
    std::string long_;
    // Enough paragraphs to make the page far taller than the 600 pixels it is scrolled by.
    for (int k = 0; k < 400; ++k) long_ += "Paragraph " + std::to_string(k) + "\n\n";
    auto viewer = show({URL::fileURL(files.file("long.md", long_).string()), {}, {}}, Kind::markdown);
    ASSERT_TRUE(waitForAnswer(*viewer, "return document.body.children.length > 100", "true"));
    viewer->web()->scroll(600);
    // The position must have reached the surface before the reload starts.
    ASSERT_TRUE(loop.runUntil([&] { return viewer->web()->lastScrollPosition() == 600; }));
    // The added heading marks the new page, so the old one, still at 600, cannot satisfy the last
    // check.
    files.file("long.md", "# Changed\n\n" + long_);
    viewer->reload();
    ASSERT_TRUE(waitForAnswer(*viewer, "return document.querySelector('h1')?.id ?? ''", R"("changed")"));
    // Waits, since the position may come back after the heading is there.
    EXPECT_TRUE(waitForAnswer(*viewer, "return window.scrollY", "600"));
}

}  // namespace
}  // namespace vexo::peephole
