// Writes the details panel of a fixture thread (header, tasks, the links and tools opened, two
// pictures, usage with cost) in the light and dark looks as one HTML page among the test
// artefacts, and a screenshot of it taken by headless Chromium when the machine has it.

#include "DetailsPanel.h"
#include "ModelFixture.h"
#include "Thumbnail.h"

#include "Kit/AppearanceCenter.h"

#include "Base/DateText.h"
#include "Base/FileIO.h"
#include "Images/Bitmap.h"
#include "Images/ImageHeader.h"
#include "UI/Driver.h"
#include "UI/Html.h"
#include "UI/Symbols.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vexo::dossier {
namespace {

using namespace ui;
using testing::ModelFixture;

// The details model is filled with one made-up thread, and its panel is rendered once per color
// scheme into sections that stand side by side on a page. The read and the git run have to be
// answered and the groups expanded before rendering, since each section draws the model as it
// stands. Pictures arrive later from other threads, so rendering waits for them. The page is
// written before Chromium is looked for, which keeps the content checks working on machines
// without it.
constexpr int pageWidth = 720;
constexpr int pageHeight = 760;

// A picture of two bands, `first` then `second`, across or down.
std::string picture(int width, int height, bool across, std::array<std::uint8_t, 3> first,
                    std::array<std::uint8_t, 3> second) {
    images::Bitmap bitmap{width, height, {}};
    // Pixels are appended row by row, four bytes each and fully opaque. With a width of 400 and
    // `across`, x from 0 to 199 takes the first color and the rest the second.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& c = (across ? x < width / 2 : y < height / 2) ? first : second;
            bitmap.rgba.insert(bitmap.rgba.end(), {c[0], c[1], c[2], 255});
        }
    std::vector<std::uint8_t> png = *images::encodePNG(bitmap);
    return std::string(png.begin(), png.end());
}

// Holds the thread's data and the rendering of one look. The values in fixture() and the texts and
// picture count expected in section() belong together and must change together.
struct PanelGallery : ModelFixture {
    DetailsModel::Snapshot fixture() {
        DetailsModel::Snapshot snapshot;
        snapshot.detail = Transcript{};
        // Refers into the optional just filled, so `detail` must not be reset while `t` is in use.
        Transcript& t = *snapshot.detail;
        t.model = "claude-opus-4";
        t.cwd = "/home/dev/work/shop";
        t.prompts = 14;
        t.toolCalls = 71;
        t.inputTokens = 48210;
        t.cacheReadTokens = 1250000;
        t.outputTokens = 12034;
        t.costUSD = 3.4172;
        t.linesAdded = 218;
        t.linesRemoved = 40;
        // Taken from the fixture's clock, not the system's, so the thread's age is measured on the
        // clock the test controls.
        t.updated = loop.clock->wallNow() - std::chrono::minutes(5);
        // One task in each of three states, so that their different looks can be compared on the
        // page.
        t.tasks = {{"1", "Read the checkout flow", "completed"},
                   {"2", "Move the price rules into one module and test them", "in_progress"},
                   {"3", "Open a pull request", "pending"}};
        t.links = {{"https://github.com/acme/shop/pull/42", "acme/shop#42", Transcript::Link::Kind::pr},
                   {"https://github.com/acme/shop/issues/7", "acme/shop#7", Transcript::Link::Kind::issue},
                   {"http://localhost:5173/checkout", "localhost:5173/checkout", Transcript::Link::Kind::local},
                   {"https://claude.ai/public/artifacts/abc", "https://claude.ai/public/artifacts/abc",
                    Transcript::Link::Kind::artifact},
                   {"https://developer.mozilla.org/en-US/docs/Web/API/Intl", "https://developer.mozilla.org/en-US/docs/Web/API/Intl",
                    Transcript::Link::Kind::web}};
        t.tools = {{"Read", 42}, {"Bash", 17}, {"Edit", 9}, {"mcp__vexo__show", 3}};
        snapshot.live = Live{4242, Live::Activity::working, std::string("checkout")};
        // Real files, as the thumbnails are made from paths. One is much wider than tall and split
        // left to right, the other much taller than wide and split top to bottom, so the page
        // shows how each shape is fitted.
        snapshot.images = {scratch.file("wide.png", picture(400, 120, true, {240, 140, 20}, {30, 90, 220})).string(),
                           scratch.file("tall.png", picture(90, 300, false, {30, 170, 90}, {250, 250, 245})).string()};
        return snapshot;
    }

    std::string section(ColorScheme scheme) {
        EnvironmentValues values;
        values.colorScheme = scheme;
        const Appearance appearance = Appearance::system();
        values.set(vexoAppearance, appearance);
        // Two sections of 300 pixels with 16 of padding on either side come to 664, which fits the
        // page width of 720. A wider section or a third one needs a wider page.
        const std::string style = vexo::testing::contentBackground(appearance, scheme) + "padding:16px;width:300px;";
        Rendered panel = render([this] { return View(DetailsPanel{model}); }, values);
        // The thumbnails come from the pool.
        const auto deadline = std::chrono::steady_clock::now() + vexo::testing::kGiveUp;
        // The pool works in real time, so the loop sleeps briefly and then runs the main loop to
        // let finished pictures reach the panel. The deadline turns a picture that never comes
        // into a failed check below instead of a hang.
        while (panel.findAll(byKind(NodeKind::image)).size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            loop.loop.runUntilIdle();
        }
        EXPECT_EQ(panel.findAll(byKind(NodeKind::image)).size(), 2u);
        // Made from the git answer given in the test: ahead 2 and behind 1 on price-rules.
        EXPECT_TRUE(panel.find(byText("price-rules \u2191" "2 \u2193" "1")).exists());
        // The fixture's cost of 3.4172, rounded to cents.
        EXPECT_TRUE(panel.find(byText("$3.42")).exists());
        for (const Node& symbol : panel.findAll(byKind(NodeKind::symbol)))
            EXPECT_TRUE(hasSymbol(symbol.symbol())) << symbol.symbol() << " is drawn as the unknown symbol";
        return std::string("<section style=\"") + style + "\">" + panel.html() + "</section>";
    }
};

TEST_F(PanelGallery, WritesThePanelInBothLooksAndScreenshotsIt) {
    // Pinned before anything is rendered, so that numbers and amounts such as the cost don't
    // follow the machine's own locale.
    base::LocaleForTesting locale("en_US");
    model->focus(tab(DetailsModel::sessionType, R"({"thread":"5f0c2a9e-1111-4222-8333-944445555666","folder":"/home/dev/work/shop"})",
                     "Faster checkout"));
    answer(reader->reads.size() - 1, fixture());
    // The git run is asked for once the read is answered. Stopping here also protects the next
    // line, where size() - 1 would wrap around on an empty list.
    ASSERT_FALSE(reader->gitRuns.empty());
    answerGit(reader->gitRuns.size() - 1, GitStatus{.branch = "price-rules", .ahead = 2, .behind = 1, .modified = 3});
    // Opens both groups, so the page shows their rows and not just their headings.
    model->setExpanded({"Links", "Tools"});

    const std::string body = "<style>body{margin:0;display:flex;align-items:flex-start;font-family:system-ui,sans-serif}</style>" +
                             section(ColorScheme::light) + section(ColorScheme::dark);
    const std::string page = htmlPage("Thread details", body);
    const std::filesystem::path html = vexo::testing::writeArtefact("thread-details.html", page);
    // This CSS fragment centers a background picture and scales it to cover its box, cropping what
    // overhangs.
    EXPECT_NE(page.find("center/cover"), std::string::npos);

    // Skipping ends the test here, but a check that failed earlier still counts as a failure.
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium here; the page is written";
    ASSERT_TRUE(vexo::testing::screenshotPage(html, pageWidth, pageHeight));
    std::vector<std::uint8_t> png = base::readFile(vexo::testing::screenshotOf(html));
    // The header is enough to learn the picture's size: it must match the requested window
    // exactly, 720 by 760. What the screenshot shows is not compared.
    std::optional<images::ImageHeader> header = images::readImageHeader(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, pageWidth);
    EXPECT_EQ(header->height, pageHeight);
}

}  // namespace
}  // namespace vexo::dossier
