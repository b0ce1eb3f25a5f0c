// The engine's page beneath the web surfaces, for what only off-screen renderers and viewers ask of
// it: a browser context of its own, HTML over a file base that shows the folder's pictures, a PNG of
// a clip at a scale, and a reload that asks the server again.

#include "Web/Browser.h"
#include "Web/WebPage.h"

#include "Kit/MainThread.h"
#include "Kit/URL.h"
#include "Runtime/Clock.h"
#include "TestSupport/PageServer.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vexo {
namespace {

using testing::PageServer;
using Pages = std::map<std::string, PageServer::Page>;

// Pages run in the web engine and answer through callbacks, so each step starts something and then
// turns the main loop until the answer is in. make stores a page and its load counter at the same
// index, loadAndWait waits for that counter to rise, and evaluate reads the page's state back
// through a script. Indexes follow the order of the make calls, and a closed page keeps its place
// until TearDown. TearDown closes the pages first and then lets the loop finish what they left
// behind.
class WebPageTest : public ::testing::Test {
protected:
    // The profile lies in the test's own folder and has to be configured before the first page is
    // made.
    void SetUp() override { web::Browser::configure({.profile = profile.path() / "WebData", .namesToLoopback = true}); }
    void TearDown() override {
        for (auto& page : pages) page->close();
        pages.clear();
        loop.runUntilIdle();
    }

    std::shared_ptr<web::WebPage> make(web::WebPage::Options options = web::WebPage::Options()) {
        // The callback shares ownership of the counter, so a load reported late still has
        // somewhere to count.
        auto loads = std::make_shared<int>(0);
        auto page = web::WebPage::make(loop, {.loaded = [loads] { ++*loads; }}, options);
        pages.push_back(page);
        loaded.push_back(loads);
        return page;
    }
    bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, std::chrono::seconds(60)); }
    bool loadAndWait(std::size_t index, const std::function<void()>& start) {
        // Read before the load starts, so earlier loads do not count: with 1 load behind it, the
        // wait ends at 2.
        int before = *loaded.at(index);
        start();
        return waitFor([&] { return *loaded.at(index) > before; });
    }
    std::optional<base::Json> evaluate(web::WebPage& page, const std::string& script) {
        std::optional<web::ScriptOutcome> outcome;
        // The script's limit is half the 60 seconds of the wait, so it gives up first, while the
        // local outcome its callback writes to still exists.
        page.evaluate(script, [&](web::ScriptOutcome got) { outcome = std::move(got); }, std::chrono::seconds(30));
        // A time-out and a thrown exception both give nullopt, which equals no expected value, so
        // either one fails the caller's comparison.
        if (!waitFor([&] { return outcome.has_value(); }) || outcome->exception) return std::nullopt;
        return outcome->value;
    }

    // Members are destroyed in reverse order, so the pages go before the loop they run on, and the
    // profile folder goes last.
    testing::ScratchFolder profile;
    rt::MainLoop loop{rt::Clock::real()};
    MainThread::Binding binding{loop};
    std::vector<std::shared_ptr<web::WebPage>> pages;
    std::vector<std::shared_ptr<int>> loaded;
};

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::vector<std::uint8_t>& png) {
    // Reads four bytes with the highest first: 00 00 02 58 gives 600. A position past the end
    // throws instead of reading beyond the data.
    auto word = [&](std::size_t at) {
        return std::uint32_t{png.at(at)} << 24 | std::uint32_t{png.at(at + 1)} << 16 | std::uint32_t{png.at(at + 2)} << 8 |
               png.at(at + 3);
    };
    // Eight bytes of signature and eight of chunk length and type come first, so the width is at
    // 16 and the height at 20.
    return {word(16), word(20)};
}

TEST_F(WebPageTest, APageOfItsOwnContextSharesNoCookies) {
    PageServer server(Pages{{"/set.html", {"set", "text/html", "Set-Cookie: flavour=oat; Path=/\r\n"}},
                            {"/read.html", {"read"}}});
    auto shared = make();
    auto own = make({.ownContext = true});
    auto other = make();
    ASSERT_TRUE(loadAndWait(0, [&] { shared->navigate(server.url("/set.html")); }));
    ASSERT_TRUE(loadAndWait(1, [&] { own->navigate(server.url("/read.html")); }));
    ASSERT_TRUE(loadAndWait(2, [&] { other->navigate(server.url("/read.html")); }));
    EXPECT_EQ(evaluate(*own, "document.cookie"), base::Json(""));
    // The third page shows that the cookie was set and is shared; without it, its absence from the
    // second page would prove nothing.
    EXPECT_EQ(evaluate(*other, "document.cookie"), base::Json("flavour=oat"));

    // Its own cookie stays in it, and a new page of its own starts without it.
    ASSERT_TRUE(loadAndWait(1, [&] { own->navigate(server.url("/set.html")); }));
    own->close();
    auto fresh = make({.ownContext = true});
    // Index 3, since the closed page still holds index 1.
    ASSERT_TRUE(loadAndWait(3, [&] { fresh->navigate(server.url("/read.html")); }));
    EXPECT_EQ(evaluate(*fresh, "document.cookie"), base::Json(""));
}

TEST_F(WebPageTest, HTMLOverAFileBaseShowsThePicturesBesideIt) {
    // The space in the name means the base only works if the file URL encodes it properly.
    std::filesystem::path folder = profile.path() / "notes folder";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "pic.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'></svg>";
    std::string base = URL::fileURL((folder / "note.md").string()).string();
    auto page = make();
    ASSERT_TRUE(loadAndWait(0, [&] { page->setContent("<h1>Note</h1><img src='pic.svg'>", base); }));
    // The load can be reported before the picture is in, and its width is only known once it is
    // complete.
    ASSERT_TRUE(waitFor([&] { return evaluate(*page, "document.images[0].complete") == base::Json(true); }));
    EXPECT_EQ(evaluate(*page, "document.images[0].naturalWidth"), base::Json(std::int64_t{30}));
    EXPECT_EQ(evaluate(*page, "document.querySelector('h1').textContent"), base::Json("Note"));
    // An exact count is needed because loadAndWait would also be content with two loads.
    EXPECT_EQ(*loaded[0], 1) << "the folder's own page is not reported as a load";

    // Without a base the HTML still loads, over a blank page.
    ASSERT_TRUE(loadAndWait(0, [&] { page->setContent("<p>plain</p>", std::nullopt); }));
    EXPECT_EQ(evaluate(*page, "document.body.textContent"), base::Json("plain"));
}

TEST_F(WebPageTest, AClipIsCapturedAsAPNGAtItsScaleAlsoBelowTheViewport) {
    auto page = make();
    // Smaller than both clips below: the first is wider and taller than 400 by 300, and the second
    // starts at 1000, well under the lower edge.
    page->setViewport(400, 300);
    ASSERT_TRUE(loadAndWait(0, [&] {
        page->setContent("<body style='margin:0;height:3000px;background:#00f'>"
                         "<div style='width:1200px;height:750px;background:#f00'></div></body>",
                         std::nullopt);
    }));
    // The expected size is the clip times the scale: 1200 by 750 at 0.5 gives 600 by 375.
    struct Case {
        web::WebPage::Clip clip;
        double scale;
        std::pair<std::uint32_t, std::uint32_t> size;
    } cases[] = {
        {{0, 0, 1200, 750}, 0.5, {600, 375}},
        {{0, 1000, 200, 100}, 1, {200, 100}},
    };
    for (const Case& c : cases) {
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a picture, so a failed capture ends the wait at once.
        std::optional<std::optional<std::vector<std::uint8_t>>> png;
        page->capture(c.clip, c.scale, [&](std::optional<std::vector<std::uint8_t>> got) { png = std::move(got); });
        ASSERT_TRUE(waitFor([&] { return png.has_value(); }));
        // Guards the reads below, which reach byte 23 of the header.
        ASSERT_TRUE(*png && (*png)->size() > 24);
        EXPECT_TRUE(std::equal((*png)->begin() + 1, (*png)->begin() + 4, std::string("PNG").begin()));
        EXPECT_EQ(pngSize(**png), c.size);
    }
}

// The engine puts back the size a screenshot began with once it ends: a size given meanwhile, by a
// view laid out while its picture was taken, still holds after it.
TEST_F(WebPageTest, ASizeGivenWhileAPictureIsTakenHolds) {
    auto page = make();
    page->setViewport(640, 480);
    ASSERT_TRUE(loadAndWait(0, [&] { page->setContent("<body style='background:#036'>still</body>", std::nullopt); }));
    // The second of two nested animation frames comes after a frame has been produced, so the
    // width given is one the page was laid out and painted at.
    const std::string paintedWidth = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(innerWidth))))";
    ASSERT_EQ(evaluate(*page, paintedWidth), base::Json(640));

    bool captured = false;
    page->capture({0, 0, 100, 100}, 1, [&](const std::optional<std::vector<std::uint8_t>>&) { captured = true; });
    // Called with no turn of the loop since the capture was asked for, so the new size is given
    // before the picture's callback can run.
    page->setViewport(900, 600);
    ASSERT_TRUE(waitFor([&] { return captured; }));
    // Asks repeatedly, since the old width of 640 may still be in force just after the picture
    // arrives.
    EXPECT_TRUE(waitFor([&] { return evaluate(*page, paintedWidth) == base::Json(900); }));
}

TEST_F(WebPageTest, AReloadFromTheOriginTellsTheServerToSkipItsCaches) {
    PageServer server(Pages{{"/page.html", {"page"}}});
    auto page = make();
    ASSERT_TRUE(loadAndWait(0, [&] { page->navigate(server.url("/page.html")); }));
    ASSERT_TRUE(loadAndWait(0, [&] { page->reload(); }));
    ASSERT_TRUE(loadAndWait(0, [&] { page->reload(true); }));
    std::vector<std::string> heads = server.heads();
    // The space after the path keeps longer paths out, so what remains is the three loads in the
    // order they were asked for.
    std::erase_if(heads, [](const std::string& head) { return !head.starts_with("GET /page.html "); });  // not the icon
    ASSERT_EQ(heads.size(), 3u);
    auto asksOrigin = [](const std::string& head) {
        // The leading line break ties each match to the start of a header line, and both headers
        // have to be there.
        return head.find("\r\nPragma: no-cache") != std::string::npos &&
               head.find("\r\nCache-Control: no-cache") != std::string::npos;
    };
    // The plain reload is the comparison: it shows that the headers come from the argument and not
    // from reloading as such.
    EXPECT_FALSE(asksOrigin(heads[1])) << heads[1];
    EXPECT_TRUE(asksOrigin(heads[2])) << heads[2];
}

}  // namespace
}  // namespace vexo
