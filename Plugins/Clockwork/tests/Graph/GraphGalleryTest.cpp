// Writes step cards of every shape (wired and unwired rows, a renamed step, inline editors of each
// kind, a selected card) and the step library, light and dark, as one HTML page kept among the
// test artefacts, with a screenshot of it taken by headless Chromium.

#include "tests/GraphFixture.h"

#include "Graph/NodeView.h"
#include "Graph/StepLibrary.h"

#include "Kit/AppearanceCenter.h"

#include "Base/FileIO.h"
#include "Base/Process.h"
#include "UI/Driver.h"
#include "UI/Html.h"

#include <cstdio>

namespace vexo::clockwork {
namespace {

using namespace ui;
using testing::placed;

constexpr const char* chromiumProgram = "/usr/lib/chromium/chromium";

class GraphGallery : public testing::GraphFixture {
protected:
    std::string section(ColorScheme scheme) {
        EnvironmentValues values;
        values.colorScheme = scheme;
        values.set(vexoAppearance, Appearance::system());
        const ColorTraits traits{scheme == ColorScheme::dark, false};
        const RGBA background = Appearance::system().colors.contentBackground.resolve(traits);
        char style[160];
        std::snprintf(style, sizeof style,
                      "background:rgb(%d,%d,%d);padding:24px;width:840px;display:flex;flex-wrap:wrap;gap:36px 28px;"
                      "align-items:flex-start;",
                      int(background.red * 255), int(background.green * 255), int(background.blue * 255));
        std::string out = std::string("<section style=\"") + style + "\">";
        for (const Node& step : current().nodes) {
            out += "<div style=\"position:relative\">";
            out += render([graph = graph, id = step.id] {
                       std::optional<Automation> automation = graph->store().automation(graph->id());
                       return View(NodeView::of(graph, *automation, *automation->node(id), {}));
                   }, values)
                       .html();
            out += "</div>";
        }
        out += "<div>" + render(View(StepLibrary{[](NodeKind) {}, [] {}}), values).html() + "</div>";
        return out + "</section>";
    }
};

TEST_F(GraphGallery, WritesCardsAndTheLibraryInBothSchemesAndTakesAScreenshot) {
    Node button = placed(NodeKind::manual, 0, 0, "Morning");
    Node text = placed(NodeKind::text, 0, 0, "Script");
    text.values.insert_or_assign("text", NodeValue::text("Summarise yesterday's commits"));
    Node shell = placed(NodeKind::shell, 0, 0);
    shell.values.insert_or_assign("command", NodeValue::text("git log --since=yesterday"));
    Node agent = placed(NodeKind::agent, 0, 0);
    agent.values.insert_or_assign("agent", NodeValue::text("codex"));
    Node weekly = placed(NodeKind::weekly, 0, 0);
    Node feed = placed(NodeKind::feed, 0, 0);
    feed.values.insert_or_assign("url", NodeValue::text("https://example.com/items"));
    Node check = placed(NodeKind::check, 0, 0);
    Node folder = placed(NodeKind::folder, 0, 0);
    folder.values.insert_or_assign("path", NodeValue::text((scratch.path() / "code" / "app").string()));
    open({button, weekly, feed, folder, text, shell, agent, check},
         {{{button.id, "fire"}, {shell.id, "start"}},
          {{folder.id, "place"}, {shell.id, "place"}},
          {{shell.id, "done"}, {agent.id, "start"}},
          {{text.id, "text"}, {agent.id, "prompt"}},
          {{shell.id, "output"}, {check.id, "value"}}});
    graph->setSelection({shell.id});

    const std::string page =
        htmlPage("Step cards", "<style>body{margin:0;font-family:system-ui,sans-serif;display:flex}</style>" +
                                   section(ColorScheme::light) + section(ColorScheme::dark));
    const std::filesystem::path folderOut = VEXO_TEST_ARTIFACTS;
    std::filesystem::create_directories(folderOut);
    const std::filesystem::path html = folderOut / "step-cards.html";
    base::writeFileAtomically(html, page);
    for (const char* shown : {"from Morning", "from Script", "Add a step", "codex", "None", "Summarise yesterday"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;

    const std::filesystem::path png = folderOut / "step-cards.png";
    std::filesystem::remove(png);
    base::RunRequest request;
    request.command = {chromiumProgram,
                       {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                        "--disable-component-update", "--no-first-run", "--disable-sync", "--disable-extensions",
                        "--disable-dev-shm-usage", "--hide-scrollbars",
                        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost",
                        "--user-data-dir=" + (scratch.path() / "chromium").string(), "--window-size=1776,1500",
                        "--screenshot=" + png.string(), "file://" + html.string()}};
    request.timeout = std::chrono::seconds(90);
    const base::RunResult result = base::runProcess(request);
    ASSERT_TRUE(result.started) << result.launchError.value_or("");
    ASSERT_TRUE(std::filesystem::exists(png)) << result.errorText();
    EXPECT_GT(std::filesystem::file_size(png), 10'000u);
}

}  // namespace
}  // namespace vexo::clockwork
