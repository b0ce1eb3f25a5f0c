// Writes the threads sidebar in the light and dark looks as one HTML page kept among the test
// artefacts (threads waiting, working and quiet, one selected and one hovered; a project without
// threads under its lead row), and a screenshot of it taken by headless Chromium.

#include "Sidebar/ChatSidebar.h"
#include "tests/ChatViewHost.h"

#include "Base/FileIO.h"
#include "Base/Process.h"
#include "UI/Driver.h"
#include "UI/Html.h"
#include "UI/Symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;

constexpr const char* chromiumPath = "/usr/lib/chromium/chromium";
constexpr int panelWidth = 260;
constexpr int panelHeight = 560;

struct SidebarGallery : ChatViewHost {
    ~SidebarGallery() override { store->stopAll(); }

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
        store->route.set(ChatRoute::thread("q2"));
        store->pageShown.set(true);
    }

    std::string panel(ColorScheme scheme, bool project) {
        EnvironmentValues values = lookOf(Appearance::system());
        values.colorScheme = scheme;
        store->focused.set(project ? std::optional(Project{"/work/empty"}) : std::nullopt);
        auto tree = render(View(ChatSidebar(store)), values, Size{double(panelWidth), double(panelHeight)});
        if (!project) tree.find(byText("Tidy the settings page")).hover();
        for (const Node& symbol : tree.findAll(byKind(NodeKind::symbol)))
            EXPECT_TRUE(hasSymbol(symbol.symbol())) << symbol.symbol() << " is drawn as the unknown symbol";
        const ColorTraits traits{scheme == ColorScheme::dark, false};
        const RGBA background = Appearance::system().colors.contentBackground.resolve(traits);
        char style[160];
        std::snprintf(style, sizeof style, "background:rgb(%d,%d,%d);width:%dpx;height:%dpx;overflow:hidden;display:flex;",
                      int(background.red * 255), int(background.green * 255), int(background.blue * 255), panelWidth,
                      panelHeight);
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
    const std::filesystem::path folder = VEXO_TEST_ARTIFACTS;
    std::filesystem::create_directories(folder);
    const std::filesystem::path html = folder / "threads-sidebar.html";
    base::writeFileAtomically(html, page);
    for (const char* text : {"Needs you", "Threads", "New thread", "Approve the migration plan", "14m", "2d", "1w", "17w",
                             "No threads in this project yet", "Lead", "Not started"})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    const std::filesystem::path png = folder / "threads-sidebar.png";
    std::filesystem::remove(png);
    base::RunRequest request;
    request.command = {chromiumPath,
                       {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                        "--disable-component-update", "--no-first-run", "--disable-sync", "--disable-extensions",
                        "--disable-dev-shm-usage", "--hide-scrollbars",
                        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost",
                        "--user-data-dir=" + (home.path() / "chromium").string(),
                        "--window-size=" + std::to_string(4 * panelWidth + 24) + "," + std::to_string(panelHeight),
                        "--screenshot=" + png.string(), "file://" + html.string()}};
    request.timeout = std::chrono::seconds(90);
    const base::RunResult result = base::runProcess(request);
    ASSERT_TRUE(result.started) << result.launchError.value_or("");
    ASSERT_TRUE(std::filesystem::exists(png)) << result.errorText();
    EXPECT_GT(std::filesystem::file_size(png), 10'000u);
}

}  // namespace
}  // namespace vexo::parley
