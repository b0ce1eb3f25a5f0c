// Writes the automations index, an automation's detail, the simple form and the automation tab's
// runs as HTML pages among the test artefacts, and screenshots of them taken by headless Chromium
// when the machine has it, to be looked at as a person would.

#include "tests/ViewFixture.h"

#include "Graph/Graph.h"
#include "Page/AutomationDetail.h"
#include "Page/AutomationForm.h"
#include "Page/AutomationIndex.h"
#include "Views/AutomationPage.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Html.h"
#include "UI/Symbols.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

namespace vexo::clockwork::testing {
namespace {

// `fill` puts sample automations and runs in the store, `write` draws a view once in each colour
// scheme through `section`, and the two drawings become one HTML page among the artefacts. What
// the pages look like is left to a person; the test itself fails on a symbol that can't be drawn
// or on a screenshot that can't be taken.
class Gallery : public ViewFixture {
protected:
    Gallery() {
        start();
        projects->projects = {Project{(scratch.path() / "work").string(), false}};
    }

    // The view drawn in a frame of the size, on the page's background of the scheme.
    std::string section(ui::View view, ui::ColorScheme scheme, int width, int height) {
        // The scheme is given twice, to the view through its environment and to the surrounding
        // section through its background. Both must be the same, or light content would stand on a
        // dark ground.
        ui::EnvironmentValues values;
        values.colorScheme = scheme;
        const Appearance appearance = Appearance::system();
        values.set(vexoAppearance, appearance);
        // The frame has the same width and height as the size passed to `render`, so the layout
        // fits it. Whatever runs over is cut off and doesn't push the neighbouring section aside.
        const std::string style = vexo::testing::contentBackground(appearance, scheme) + "width:" +
            std::to_string(width) + "px;height:" + std::to_string(height) +
            "px;overflow:hidden;flex:none;display:flex;";
        ui::Rendered rendered = ui::render(std::move(view), values, ui::Size{double(width), double(height)});
        // Looks at every symbol in the drawn tree and names the missing one. The check isn't
        // fatal, so the page is still written and can be looked at.
        for (const ui::Node& symbol : rendered.findAll(ui::byKind(ui::NodeKind::symbol)))
            EXPECT_TRUE(ui::hasSymbol(symbol.symbol())) << symbol.symbol() << " is drawn as the unknown symbol";
        return std::string("<section style=\"") + style + "\">" + rendered.html() + "</section>";
    }

    // Writes the page of both looks side by side and its screenshot.
    void write(const std::string& name, const std::function<ui::View()>& view, int width, int height) {
        // Calls the builder once per scheme, since `section` moves its view into the render and
        // one view can't serve both.
        const std::string body = "<style>body{margin:0;display:flex;gap:0;font-family:system-ui,sans-serif}</style>" +
                                 section(view(), ui::ColorScheme::light, width, height) +
                                 section(view(), ui::ColorScheme::dark, width, height);
        // Written before the browser is looked for, so the page is there on a machine without
        // Chromium too.
        const std::filesystem::path page = vexo::testing::writeArtefact(name + ".html", ui::htmlPage(name, body));
        if (vexo::testing::hasChromium()) {
            // Twice the width, because the two sections stand side by side without a gap: a 900
            // wide view gives an 1800 wide picture.
            EXPECT_TRUE(vexo::testing::screenshotPage(page, 2 * width, height));
        }
    }

    // A few automations with runs: simple and advanced, paused, failed and running.
    Automation fill() {
        // Must be added first: the test takes the first automation of the list as the daily one.
        // The last argument is a minute of the day, 540 for 9:00, but for the hourly one below it
        // is the minute of the hour.
        Automation daily = simple("Summarise what changed in the repository yesterday\nand post it to the team", SimpleAutomation::Repeat::daily, 540);
        simple("Check the nightly builds and open an issue for each failure", SimpleAutomation::Repeat::hourly, 15);
        Automation weekly = simple("Tidy the dependency updates", SimpleAutomation::Repeat::weekly, 600);
        store->setEnabled(weekly.id, false);
        Automation deploy = advanced({step(NodeKind::manual), step(NodeKind::shell, {{"command", NodeValue::text("make deploy")}})}, "Deploy the site");
        RunRecord failed = storedRun("2026-01-11T16:20:00Z", true, false);
        // The steps carry the ids of the automation's own nodes, so the run can be matched to its
        // steps. The shell step lasts from second 1 to second 42 of the run.
        failed.steps = {RunRecord::Step{deploy.nodes[0].id, "Run Button", "manual", RunRecord::State::done, failed.date, failed.date, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                        RunRecord::Step{deploy.nodes[1].id, "Shell", "shell", RunRecord::State::failed, failed.date + std::chrono::seconds(1),
                                  failed.date + std::chrono::seconds(42), "Exit 2", "make: *** [deploy] Error 2\nrsync: connection refused",
                                  std::nullopt, std::nullopt, std::nullopt}};
        RunRecord good = storedRun("2026-01-11T09:00:00Z");
        // These ids are random and match no node; the run brings its own titles and kinds. The
        // agent's step has a session, so this run has a thread, and a long reply to show how the
        // text is laid out.
        good.steps = {RunRecord::Step{UUID::random(), "Every Day", "weekly", RunRecord::State::done, good.date, good.date, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                      RunRecord::Step{UUID::random(), "Claude", "agent", RunRecord::State::done, good.date + std::chrono::seconds(2),
                                good.date + std::chrono::seconds(71), std::nullopt,
                                "Three commits landed: the price rules moved into one module, the checkout tests were "
                                "split by country, and the README gained a section on running the shop locally.",
                                "session-1", "claude", "/work"}};
        storeRuns(deploy.id, {failed});
        storeRuns(daily.id, {good});
        // Comes after the finished run is stored, so the daily automation has both a past run and
        // one under way.
        running(daily.id);
        return deploy;
    }
};

// The pages are written from one filled store, so they show the same automations and runs. Nothing
// is tapped here, so the form's closing callback can be empty.
TEST_F(Gallery, WritesTheIndexTheDetailTheFormAndTheTab) {
    const Automation deploy = fill();
    const Automation daily = store->list().peek()[0];
    write("automations-index", [this] { return ui::View(AutomationIndex(store)); }, 900, 620);
    write("automation-detail", [this, daily] { return ui::View(AutomationDetail(store, daily.id)); }, 900, 760);
    write("automation-form", [this] {
        return ui::View(AutomationForm(store, AutomationStore::Editing::fresh(), [] {}));
    }, 600, 520);
    auto page = std::make_shared<PageState>();
    // Set before drawing, so the tab opens on its runs.
    page->setMode(PageState::Mode::runs);
    // The builder runs once per scheme: each drawing gets a graph of its own, while both share
    // this one page state.
    write("automation-tab", [this, deploy, page] { return ui::View(AutomationPage(store, Graph::make(deploy.id, store), page, {})); }, 900, 520);
}

}  // namespace
}  // namespace vexo::clockwork::testing
