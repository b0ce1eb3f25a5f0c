// Thumbnails drawn by the web engine: a folder's index page and a Markdown note as 600 by 375
// pictures, and a page whose script never yields giving nothing while the next page still draws.

#include "Thumbnails/PageRenderer.h"
#include "Thumbnails/Thumbnails.h"

#include "Kit/MainThread.h"
#include "Web/Browser.h"

#include "Images/ImageHeader.h"
#include "Runtime/Clock.h"
#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::exhibit {
namespace {

namespace fs = std::filesystem;

// Draws real pages in headless Chromium. write and record prepare a source, settle runs the main
// loop until Thumbnails has either a picture or a lasting "missing" for it, and keep saves the
// picture so that a person can look at it.
class PageRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // After a skip here the test body doesn't run but TearDown still does, which is why
        // TearDown checks thumbnails for null.
        if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
        web::Browser::configure({.profile = scratch.path() / "WebData", .namesToLoopback = true});
    }
    void TearDown() override {
        // Stop first, then let go, then run the loop, so that work still queued can finish while
        // the loop and its binding exist.
        if (thumbnails) thumbnails->stop();
        thumbnails.reset();
        loop.runUntilIdle();
    }
    fs::path write(const fs::path& relative, const std::string& text) {
        fs::path path = scratch.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    Published record(std::string id, const fs::path& source) {
        Published made;
        made.id = std::move(id);
        made.source = source.string();
        // The test serves nothing at this address, so a picture has to come from the source path.
        made.url = URL("http://127.0.0.1:9/none");
        return made;
    }
    // The picture, or nothing, once the thumbnails have an answer.
    Thumbnails::Image settle(const Published& item) {
        std::string key = Thumbnails::key(item);
        // The first call starts the drawing and its result is ignored. Once the key is in images
        // or missing, the call at the end gives the final answer.
        thumbnails->image(item);
        loop.runUntil([&] { return thumbnails->images.peek().contains(key) || thumbnails->missing.peek().contains(key); },
                      std::chrono::seconds(90));
        return thumbnails->image(item);
    }
    // Dereferences the picture, so callers must first make sure there is one.
    static void keep(const Thumbnails::Image& picture, const std::string& name) {
        vexo::testing::writeArtefact(name, std::string_view(reinterpret_cast<const char*>(picture->bytes.data()), picture->bytes.size()));
    }

    vexo::testing::ScratchFolder scratch;
    // Members are destroyed in reverse order: the thumbnails go first, then the binding, then the
    // loop it refers to, and the scratch folder last.
    rt::MainLoop loop{rt::Clock::real()};
    MainThread::Binding binding{loop};
    std::shared_ptr<Thumbnails> thumbnails;
};

TEST_F(PageRendererTest, FoldersAndNotesAre600By375AndALoopingPageGivesNothingWhileTheNextDraws) {
    // Drawing waits long enough for a loaded machine; only the looping page uses it all.
    PageTiming timing{std::chrono::seconds(30), std::chrono::milliseconds(400), std::chrono::seconds(20)};
    // The factory captures the timing by value, so it doesn't depend on this local when Thumbnails
    // calls it later.
    thumbnails = Thumbnails::make(scratch.path() / "thumbnails", [timing] { return PageRenderer::make(timing); });
    write("site/index.html", "<body style='margin:0;background:#2a6'><h1 style='font:80px sans-serif;color:#fff'>Site</h1>"
                             "<img src='pic.svg' width=300></body>");
    // index.html names this picture by a relative path, so it lies in the same folder.
    write("site/pic.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='100'><rect width='300' height='100' fill='#fc0'/></svg>");
    fs::path notes = write("notes.md", "# Quarterly notes\n\n- first **point**\n- second `code`\n> quoted\n");
    // The endless script blocks its page for good, so waiting for the page to finish can't work
    // and the time limit has to end it.
    fs::path loops = write("loops.html", "<p>before</p><script>for(;;){}</script>");

    for (auto [id, source] : {std::pair{"site", scratch.path() / "site"}, std::pair{"notes", notes}}) {
        Thumbnails::Image picture = settle(record(id, source));
        ASSERT_TRUE(picture) << id;
        // Checks the size in the picture's header and not its pixels.
        std::optional<images::ImageHeader> header = images::readImageHeader(picture->bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 600) << id;
        EXPECT_EQ(header->height, 375) << id;
        keep(picture, std::string("exhibit-thumbnail-") + id + ".png");
    }
    EXPECT_FALSE(settle(record("loops", loops))) << "a page whose script never yields";
    // Uses the same Thumbnails as the stuck page, so it shows that the stuck page doesn't hold up
    // later drawings.
    Thumbnails::Image after = settle(record("after", write("after.html", "<h1>after</h1>")));
    EXPECT_TRUE(after) << "the next page still draws";
}

}  // namespace
}  // namespace vexo::exhibit
