// The thumbnail cache on a scripted renderer: asking, the render queue, the cached files and their
// staleness, how each kind of source is drawn, and forgetting.

#include "Thumbnails/Markdown.h"
#include "Thumbnails/Thumbnails.h"

#include "Kit/MainThread.h"
#include "Testing/FakeHost.h"
#include "TestSupport/FileTimes.h"
#include "TestSupport/ScratchFolder.h"

#include "Images/Bitmap.h"
#include "Runtime/Gate.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::exhibit {
namespace {

namespace fs = std::filesystem;

// Makes real PNG bytes, which can be decoded again, for both uses in these tests: the answers of
// the scripted renderer and the picture files that serve as sources. The tests ask `Thumbnails`
// for a record's picture, turn the loop until it lands in `images` or `missing`, and then read the
// renderer's `asked` list. That list tells a fresh web render from a cached file or a picture
// drawn without the renderer. Since an artifact is tried once per activation, tests use a new id
// for each outcome.
images::EncodedImage thumbnailsPicture(int width, int height) {
    images::Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 200)};
    return images::EncodedImage{"image/png", *images::encodePNG(bitmap), width, height};
}

// Answers every snapshot with a 600 by 375 picture, or nothing for addresses it is told, and
// records what it was asked; `hold` keeps the answers back until released.
class ScriptedSnapshots : public PageSnapshots {
public:
    // One entry per call, starting with the kind of source: "file", "html" or "url".
    std::vector<std::string> asked;
    std::set<std::string> blank;
    std::shared_ptr<rt::Gate> hold;

    rt::Task<Snapshot> file(std::string path) override { return answer("file " + path); }
    rt::Task<Snapshot> html(std::string text, std::string base) override { return answer("html " + base + " " + text); }
    rt::Task<Snapshot> url(std::string address) override { return answer("url " + address); }

private:
    // Takes the text by value: the callers pass temporaries, and a coroutine that suspends needs
    // its own copy.
    rt::Task<Snapshot> answer(std::string what) {
        // Noted before the wait, so a test can see a render that has started but is still held.
        asked.push_back(what);
        if (hold) {
            // The local copy keeps the gate alive while this coroutine waits on it; the ordering
            // test clears `hold` right after opening the gate.
            std::shared_ptr<rt::Gate> gate = hold;
            co_await gate->wait(std::chrono::hours(1));
        }
        for (const std::string& address : blank)
            if (what.find(address) != std::string::npos) co_return std::nullopt;
        co_return thumbnailsPicture(600, 375);
    }
};

struct ThumbnailsTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    fs::path folder = scratch.path() / "thumbnails";
    std::shared_ptr<ScriptedSnapshots> snapshots = std::make_shared<ScriptedSnapshots>();
    // Must stay below `folder` and `snapshots`, which `make` reads while the fixture is being
    // built.
    std::shared_ptr<Thumbnails> thumbnails = make();

    // A second call acts as a new activation on the same folder: nothing in memory, but the
    // picture files still there. The factory holds the renderer by shared pointer and not through
    // the fixture.
    std::shared_ptr<Thumbnails> make() {
        auto scripted = snapshots;
        return Thumbnails::make(folder, [scripted] { return scripted; });
    }
    // Ends the work first, then turns the loop so that the stopped tasks can unwind while the loop
    // and the renderer still exist.
    ~ThumbnailsTest() override {
        thumbnails->stop();
        loop.loop.runUntilIdle();
    }
    Published record(std::string id, fs::path source, bool isPublic = false) {
        Published made;
        made.id = std::move(id);
        made.source = source.string();
        // Reads `made.id`, since `id` was moved from above. The address differs per record, so the
        // log shows which published page was loaded.
        made.url = URL("https://pages.forgely.test/" + made.id);
        made.deploymentURL = made.url;
        made.isPublic = isPublic;
        return made;
    }
    fs::path write(const fs::path& relative, const std::string& text) {
        fs::path path = scratch.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Asks and turns the loop (real time for the file work off the main thread) until an answer.
    Thumbnails::Image settle(const Published& item) {
        // `images` and `missing` share this key, and either one ends the wait. The first `image`
        // call only schedules the work; the second returns the picture, or null when there is
        // none.
        std::string key = Thumbnails::key(item);
        thumbnails->image(item);
        loop.loop.runUntil([&] { return thumbnails->images.peek().contains(key) || thumbnails->missing.peek().contains(key); });
        return thumbnails->image(item);
    }
};

TEST_F(ThumbnailsTest, RendersOneAtATimeInOrderAndAsksForEachArtifactOnce) {
    fs::path a = write("a.html", "a"), b = write("b.html", "b");
    snapshots->hold = std::make_shared<rt::Gate>(loop.loop);
    EXPECT_FALSE(thumbnails->image(record("a", a)));
    EXPECT_FALSE(thumbnails->image(record("b", b)));
    // The cached file is looked for off the main thread, so the first render starts only after
    // some real time.
    loop.loop.runUntil([&] { return !snapshots->asked.empty(); });
    // Gives the second render every chance to start early; the log must still hold just the first.
    loop.loop.runUntilIdle();
    EXPECT_EQ(snapshots->asked, std::vector<std::string>{"file " + a.string()}) << "one render at a time";
    EXPECT_FALSE(thumbnails->image(record("a", a))) << "still running: nothing, and nothing scheduled";
    snapshots->hold->open();
    // Cleared so that the render of "b" is not held as well.
    snapshots->hold = nullptr;
    loop.loop.runUntil([&] { return thumbnails->images.peek().size() == 2; });
    // "a" was asked for twice before its picture was ready, yet appears once.
    EXPECT_EQ(snapshots->asked, (std::vector<std::string>{"file " + a.string(), "file " + b.string()}));
    Thumbnails::Image picture = thumbnails->image(record("a", a));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 600);
    EXPECT_EQ(picture->height, 375);
    EXPECT_TRUE(fs::exists(folder / "a.png"));
}

TEST_F(ThumbnailsTest, ChoosesHowEachSourceIsDrawn) {
    write("site/index.html", "<p>");
    write("bare/readme.txt", "x");
    // Upper-case extensions, here and in "data.JSON", check that the kind of source is chosen
    // without regard to case.
    fs::path notes = write("notes.MD", "# Notes\n");
    fs::path data = write("data.JSON", "{\"a\":1}");
    fs::path svg = write("chart.svg", "<svg/>");
    std::string site = (scratch.path() / "site").string();
    ASSERT_TRUE(settle(record("1", scratch.path() / "site")));
    ASSERT_TRUE(settle(record("2", notes)));
    ASSERT_TRUE(settle(record("3", data)));
    ASSERT_TRUE(settle(record("4", svg)));
    EXPECT_FALSE(settle(record("5", scratch.path() / "bare"))) << "a private folder without an index page: nothing";
    // The same folder as record 5, but public, so its published page is drawn instead.
    ASSERT_TRUE(settle(record("6", scratch.path() / "bare", true)));
    EXPECT_FALSE(settle(record("7", scratch.path() / "gone.html"))) << "a private source that is gone: nothing";
    Published hostile = record("8", scratch.path() / "gone.html", true);
    // The record is public and its source is gone, which would lead to the published page, but
    // this address is not a web one.
    hostile.url = URL("file:///etc/passwd");
    EXPECT_FALSE(settle(hostile)) << "only web addresses are loaded";
    // Records 1, 2, 3, 4 and 6 reached the renderer; 5, 7 and 8 ended as missing without a call.
    ASSERT_EQ(snapshots->asked.size(), 5u);
    EXPECT_EQ(snapshots->asked[0], "file " + site + "/index.html");
    EXPECT_TRUE(snapshots->asked[1].starts_with("html " + scratch.path().string() + " " + Markdown::html("# Notes\n")));
    // The base handed over with the text is the folder that holds the source file.
    EXPECT_EQ(snapshots->asked[2], "html " + scratch.path().string() + " " + Markdown::plain("{\"a\":1}"));
    EXPECT_EQ(snapshots->asked[3], "file " + svg.string());
    EXPECT_EQ(snapshots->asked[4], "url https://pages.forgely.test/6");
}

TEST_F(ThumbnailsTest, PicturesAreAtMost600WideAndPDFsGiveTheirFirstPage) {
    fs::path narrow = scratch.path() / "narrow.png", wide = scratch.path() / "wide.PNG";
    images::EncodedImage small400 = thumbnailsPicture(400, 300);
    std::ofstream(narrow, std::ios::binary) << std::string(small400.bytes.begin(), small400.bytes.end());
    images::EncodedImage big = thumbnailsPicture(1200, 800);
    std::ofstream(wide, std::ios::binary) << std::string(big.bytes.begin(), big.bytes.end());
    Thumbnails::Image small = settle(record("n", narrow));
    ASSERT_TRUE(small);
    // A picture narrower than 600 keeps its size and is not enlarged.
    EXPECT_EQ(small->width, 400);
    Thumbnails::Image scaled = settle(record("w", wide));
    ASSERT_TRUE(scaled);
    // 1200 by 800 is halved to 600 by 400, so the proportions hold.
    EXPECT_EQ(scaled->width, 600);
    EXPECT_EQ(scaled->height, 400);
    EXPECT_FALSE(settle(record("x", write("broken.png", "not a picture")))) << "an unreadable private picture: nothing";
    EXPECT_FALSE(settle(record("p", write("Report.PDF", "not a pdf")))) << "a PDF that does not open: nothing";
    // Images and PDFs are drawn without the web renderer, even when they fail.
    EXPECT_TRUE(snapshots->asked.empty());
}

TEST_F(ThumbnailsTest, NothingIsFinalForTheActivationAndForgettingDropsTheFile) {
    // Not written yet, so the first ask finds no source.
    fs::path page = scratch.path() / "later.html";
    Published later = record("id/with/slashes", page);
    // With "/" replaced, the id works as a single file name in the flat picture folder.
    EXPECT_EQ(Thumbnails::key(later), "id_with_slashes");
    EXPECT_EQ(thumbnails->file("id_with_slashes"), folder / "id_with_slashes.png");
    EXPECT_FALSE(settle(later));
    EXPECT_TRUE(thumbnails->hasNothingToDraw(later));
    write("later.html", "now it exists");
    loop.loop.runUntilIdle();
    EXPECT_FALSE(thumbnails->image(later));
    EXPECT_TRUE(snapshots->asked.empty()) << "not tried again in this activation";

    Published kept = record("kept", write("kept.html", "k"));
    ASSERT_TRUE(settle(kept));
    ASSERT_TRUE(fs::exists(folder / "kept.png"));
    thumbnails->forget(kept);
    // No loop turn comes between the call and this check, so `forget` has removed the file by the
    // time it returns.
    EXPECT_FALSE(fs::exists(folder / "kept.png"));
    EXPECT_FALSE(thumbnails->images.peek().contains("kept"));
}

TEST_F(ThumbnailsTest, ACachedPictureIsUsedUnlessTheSourceChangedAfterIt) {
    fs::path page = write("page.html", "p");
    fs::path site = write("site/index.html", "s");
    ASSERT_TRUE(settle(record("page", page)));
    ASSERT_TRUE(settle(record("site", site.parent_path())));
    ASSERT_TRUE(settle(record("gone", write("gone.html", "g"))));
    ASSERT_EQ(snapshots->asked.size(), 3u);
    // Every picture is dated two hours back and "page.html" three, so its picture is the newer of
    // the two. The site's index page keeps its time of just now and so counts as changed.
    auto past = std::chrono::system_clock::now() - std::chrono::hours(2);
    for (const char* name : {"page.png", "site.png", "gone.png"}) ASSERT_TRUE(vexo::testing::setModified(folder / name, past));
    ASSERT_TRUE(vexo::testing::setModified(page, past - std::chrono::hours(1)));
    fs::remove(scratch.path() / "gone.html");

    // The first instance is ended and unwound before the new one takes over the same folder.
    thumbnails->stop();
    loop.loop.runUntilIdle();
    thumbnails = make();
    // From here the log shows only what the new instance had to render.
    snapshots->asked.clear();
    EXPECT_TRUE(settle(record("page", page))) << "older than its picture";
    EXPECT_TRUE(settle(record("gone", scratch.path() / "gone.html"))) << "a deleted source keeps its picture";
    EXPECT_TRUE(settle(record("site", site.parent_path())));
    EXPECT_EQ(snapshots->asked, std::vector<std::string>{"file " + site.string()}) << "the index page changed after its picture";
}

TEST(ThumbnailMarkdown, MakesOneBlockPerLine) {
    struct Case {
        std::string markdown;
        std::string body;
    };
    // Seven "#" are more than a heading can have, so the line stays a paragraph. Inside a fence
    // "**" is left as it is, but "<" is still escaped. Blank lines and "\r" leave nothing in the
    // page.
    for (const Case& c : {Case{"# A", "<h1>A</h1>"}, Case{"####### A", "<p>####### A</p>"}, Case{"- x", "<li>x</li>"},
                          Case{"a **b**", "<p>a <b>b</b></p>"}, Case{"a < b", "<p>a &lt; b</p>"},
                          Case{"use `ls` now", "<p>use <code>ls</code> now</p>"}, Case{"> q\r\n\r\np", "<blockquote>q</blockquote><p>p</p>"},
                          Case{"```\n  a **b** <c>\n```\n", "<pre>  a **b** &lt;c&gt;\n</pre>"}, Case{"```js\nx", "<pre>x\n"}}) {
        std::string page = Markdown::html(c.markdown);
        ASSERT_TRUE(page.starts_with("<!doctype html><meta charset=\"utf-8\"><style>\nbody{font:26px/1.5")) << page;
        std::size_t body = page.find("</style><body>");
        ASSERT_NE(body, std::string::npos);
        // 14 is the length of "</style><body>", so the comparison starts at the first block.
        EXPECT_EQ(page.substr(body + 14), c.body + "</body>") << c.markdown;
    }
    std::string plain = Markdown::plain(std::string(9990, 'x') + "é<");
    // 9990 characters go in; the cut at 8000 drops the "é" and "<" at the end, and the closing
    // tags are still written.
    EXPECT_NE(plain.find("<pre>" + std::string(8000, 'x') + "</pre>"), std::string::npos) << "only the first 8000 characters";
    EXPECT_NE(Markdown::plain("a&b").find("<pre>a&amp;b</pre></body>"), std::string::npos);
}

}  // namespace
}  // namespace vexo::exhibit
