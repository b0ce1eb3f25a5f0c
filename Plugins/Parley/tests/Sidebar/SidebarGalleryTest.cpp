// Writes the threads sidebar in the light and dark looks as one HTML page kept among the test
// artefacts (threads waiting, working and quiet, one selected and one hovered; a project without
// threads under its lead row), and a screenshot of it taken by headless Chromium.

#include "Sidebar/ChatSidebar.h"
#include "tests/ChatViewHost.h"

#include "UI/Driver.h"
#include "UI/Html.h"
#include "UI/Symbols.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Draws the threads sidebar four times, as the full list and as an empty project in the light and
// the dark look, and joins the panels into one HTML page that is written out, searched for its
// expected texts and photographed. The fixture's store is shared by all four panels, so fill() has
// to run before panel(), and each panel sets the focused project anew. The panel's width and
// height serve the render, the page's styles and the screenshot alike, so they must change
// together.
constexpr int panelWidth = 260;
constexpr int panelHeight = 560;

struct SidebarGallery : ChatViewHost {
    // Runs before the base fixture is torn down, so the chats are stopped while the store still
    // exists.
    ~SidebarGallery() override { store->stopAll(); }

    // The ages are counted back from now() and spread over the units of the age label: 14 minutes
    // gives "14m", two days "2d", nine days "1w" and 120 days "17w", as whole weeks are counted.
    void fill() {
        auto item = [&](std::string id, std::string title, std::chrono::seconds ago, std::optional<SessionActivity> activity) {
            return ChatItem{.id = std::move(id), .title = std::move(title), .folder = "/work/app", .updated = now() - ago,
                            .activity = std::move(activity)};
        };
        store->items.set({
            item("w1", "Approve the migration plan", 40s, SessionActivity::blocked("permission")),
            item("r1", "Speed up the build with unity batches and ccache", 2min, SessionActivity::working()),
            item("q1", "Fix the flaky login test", 14min, std::nullopt),
            item("q2", "Write the release notes", 3h, SessionActivity::idle()),
            item("w2", "Which database for the cache?", 5h, SessionActivity::blocked("question")),
            item("q3", "Tidy the settings page", 2 * 24h, std::nullopt),
            item("q4", "Port the importer to the new reader", 9 * 24h, SessionActivity::ended()),
            item("q5", "Sketch the onboarding flow", 120 * 24h, std::nullopt),
        });
        // The route together with the shown page marks "Write the release notes" as the selected
        // row.
        store->route.set(ChatRoute::thread("q2"));
        store->pageShown.set(true);
    }

    // Every item lies in /work/app, so focusing /work/empty leaves no threads to list and brings
    // out the empty text; no focus lists them all.
    std::string panel(ColorScheme scheme, bool project) {
        EnvironmentValues values = lookOf(Appearance::system());
        values.colorScheme = scheme;
        store->focused.set(project ? std::optional(Project{"/work/empty"}) : std::nullopt);
        auto tree = render(View(ChatSidebar(store)), values, Size{double(panelWidth), double(panelHeight)});
        // The hovered row exists only in the full list, so the project panel skips this.
        if (!project) tree.find(byText("Tidy the settings page")).hover();
        for (const Node& symbol : tree.findAll(byKind(NodeKind::symbol)))
            EXPECT_TRUE(hasSymbol(symbol.symbol())) << symbol.symbol() << " is drawn as the unknown symbol";
        // A fixed size with hidden overflow keeps a tall list from stretching its panel and
        // pushing the others out of the screenshot.
        const std::string style = vexo::testing::contentBackground(Appearance::system(), scheme) + "width:" +
            std::to_string(panelWidth) + "px;height:" + std::to_string(panelHeight) +
            "px;overflow:hidden;display:flex;";
        return std::string("<section class=\"vx-fill\" style=\"") + style + "\">" + tree.html() + "</section>";
    }
};

TEST_F(SidebarGallery, WritesTheSidebarInBothLooksAndTakesItsScreenshot) {
    fill();
    std::string body = "<style>body{margin:0;display:flex;gap:8px;font-family:system-ui,sans-serif}"
                       ".vx-fill>.vx-root{flex:1 1 auto;align-items:stretch;min-height:0}"
                       ".vx-fill>.vx-root>*{flex:1 1 auto;min-height:0}</style>";
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        body += panel(scheme, false) + panel(scheme, true);
    const std::string page = htmlPage("Threads sidebar", body);
    const std::filesystem::path html = vexo::testing::writeArtefact("threads-sidebar.html", page);
    // The search covers the whole page, so a text passes if any of the four panels has it; the
    // last three come from the project panels.
    for (const char* text : {"Needs you", "Threads", "New thread", "Approve the migration plan", "14m", "2d", "1w", "17w",
                             "No threads in this project yet", "Lead", "Not started"})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    // Four panels of 260 and the three gaps of 8 between them make 1064 pixels.
    ASSERT_TRUE(vexo::testing::screenshotPage(html, 4 * panelWidth + 24, panelHeight));
    // A floor on the file size, so an empty picture file does not pass.
    EXPECT_GT(std::filesystem::file_size(vexo::testing::screenshotOf(html)), 10'000u);
}

}  // namespace
}  // namespace vexo::parley
