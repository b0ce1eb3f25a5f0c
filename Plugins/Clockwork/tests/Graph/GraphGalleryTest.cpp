// Writes step cards of every shape (wired and unwired rows, a renamed step, inline editors of each
// kind, a selected card) and the step library, light and dark, as one HTML page kept among the
// test artefacts, with a screenshot of it taken by headless Chromium.

#include "tests/GraphFixture.h"

#include "Graph/NodeView.h"
#include "Graph/StepLibrary.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/Html.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

namespace vexo::clockwork {
namespace {

using namespace ui;
using testing::placed;

// Draws the same automation once per colour scheme and joins both results into one static page.
// The section builder takes the steps from the store, renders a card for every one of them and
// adds the step library at the end, so the steps, wires and selection have to be in place before
// it is called. The page is then written as an artefact, searched for a few expected texts and
// handed to the browser for a screenshot.
class GraphGallery : public testing::GraphFixture {
protected:
    std::string section(ColorScheme scheme) {
        EnvironmentValues values;
        values.colorScheme = scheme;
        // The cards and the library get the same appearance and scheme as the section background
        // computed below, so their colours match what they lie on.
        values.set(vexoAppearance, Appearance::system());
        const std::string style = vexo::testing::contentBackground(Appearance::system(), scheme) +
            "padding:24px;width:840px;display:flex;flex-wrap:wrap;gap:36px 28px;align-items:flex-start;";
        std::string out = std::string("<section style=\"") + style + "\">";
        for (const Node& step : current().nodes) {
            out += "<div style=\"position:relative\">";
            // Looks the step up by id in a fresh copy of the automation at each build. Both
            // results are dereferenced unchecked, so no step may be removed while the section is
            // being written.
            out += render([graph = graph, id = step.id] {
                       std::optional<Automation> automation = graph->store().automation(graph->id());
                       return View(NodeView::of(graph, *automation, *automation->node(id), {}));
                   }, values)
                       .html();
            out += "</div>";
        }
        // The page is not interactive, so the library's callbacks do nothing.
        out += "<div>" + render(View(StepLibrary{[](NodeKind) {}, [] {}}), values).html() + "</div>";
        return out + "</section>";
    }
};

TEST_F(GraphGallery, WritesCardsAndTheLibraryInBothSchemesAndTakesAScreenshot) {
    // All steps can share the position 0, 0 because the section's wrapping flex row spreads the
    // cards out.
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
    const std::filesystem::path html = vexo::testing::writeArtefact("step-cards.html", page);
    // The last text stops before the apostrophe in "yesterday's", so it matches whether or not the
    // HTML escapes that character. One match anywhere in the page is enough, in either scheme.
    for (const char* shown : {"from Morning", "from Script", "Add a step", "codex", "None", "Summarise yesterday"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;

    // The width fits both sections side by side: 840 plus 24 of padding on both sides is 888, and
    // twice that is 1776.
    ASSERT_TRUE(vexo::testing::screenshotPage(html, 1776, 1500));
    EXPECT_GT(std::filesystem::file_size(vexo::testing::screenshotOf(html)), 10'000u);
}

}  // namespace
}  // namespace vexo::clockwork
