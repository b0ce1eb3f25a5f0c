// The artifacts sidebar section, headless: which rows, in which order, what each shows, and what
// its clicks and menu do.

#include "Library.h"
#include "Panel/ArtifactsPanel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PreviewState.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include "Base/DateText.h"
#include "UI/Driver.h"
#include "UI/Services/Opener.h"
#include "UI/Services/Pasteboard.h"

#include <gtest/gtest.h>

namespace vexo::exhibit {
namespace {

using ui::byLabel;
using ui::byRole;
using ui::byText;
using ui::Role;
using namespace std::chrono_literals;

// Renders the panel without a window over a real Library on a fake host. library stores the
// records and the focused thread before the library is made, show renders a view and names reads
// the rows back. Changes made to the library afterwards must reach the panel already rendered.
struct PanelTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("artifacts");
    std::vector<std::vector<std::string>> opened;
    // Fixed because the tests compare dates in words, such as "1 hour ago" and "yesterday".
    base::LocaleForTesting locale{"en_US"};

    PanelTest() {
        // Records the command line instead of starting a program, and reports success so that the
        // caller carries on.
        ui::Opener::setShared(std::make_shared<ui::Opener>([this](ui::Opener::Program program, std::function<void(bool)> done) {
            opened.push_back(program.argv);
            done(true);
        }));
    }
    ~PanelTest() override {
        // The shared opener refers to this fixture, so it has to be removed before the fixture is
        // gone.
        ui::Opener::setShared(nullptr);
        scope->dispose();
        loop.loop.runUntilIdle();
    }
    // Taken from the loop's clock, so a record dated now() - 1h is exactly one hour old by that
    // clock.
    Date now() const { return loop.clock->wallNow(); }
    // Much is derived from the id: "a" gives "Name a", the preview p-a, an address ending in /p/a
    // and a deployment address ending in /d/a. Passing a url replaces just the first address.
    Published record(std::string id, std::string thread, std::string source, Date at, std::string url = "") {
        Published made;
        made.id = id;
        made.thread = std::move(thread);
        made.name = "Name " + id;
        made.preview = "p-" + id;
        made.source = std::move(source);
        made.url = URL(url.empty() ? "https://pages.forgely.test/p/" + id : url);
        made.deploymentURL = URL("https://pages.forgely.test/d/" + id);
        made.home = "ada/vexo-artifacts \u00B7 artifacts";
        made.publishedAt = at;
        made.revisions = 3;
        return made;
    }
    std::shared_ptr<Library> library(const std::vector<Published>& records, std::optional<std::string> stage) {
        host->storage[{"artifacts", "published"}] = encodeJSON(records);
        host->fakeWorkspace->stageThreadAnswer = std::move(stage);
        auto made = Library::make(scope);
        // Asks for the focused thread, so the answer has to be set before this call.
        made->followFocus();
        return made;
    }
    static ui::Rendered show(ui::View view) {
        ui::EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        return ui::render(std::move(view), std::move(values));
    }
    // Collects the texts that start with "Name ", the prefix record gives, in the order the tree
    // yields them. This stands for the order of the rows.
    static std::vector<std::string> names(const ui::Rendered& panel) {
        std::vector<std::string> found;
        for (const ui::Node& node : panel.findAll(ui::byKind(ui::NodeKind::text)))
            if (node.text().starts_with("Name ")) found.push_back(node.text());
        return found;
    }
};

TEST_F(PanelTest, ListsTheFocusedThreadsArtifactsNewestFirstAndFollowsTheLibrary) {
    // b and c share a date, a is older, and x is the newest but belongs to another thread. The
    // result b, c, a thus shows the filter, the order and that ties keep the stored order.
    auto lib = library({record("a", "t1", "/w/a.html", now() - 2h), record("b", "t1", "/w/b", now() - 1h),
                        record("c", "t1", "/w/c.png", now() - 1h), record("x", "t2", "/w/x.html", now())},
                       "t1");
    auto panel = show(ArtifactsPanel{lib});
    EXPECT_EQ(names(panel), (std::vector<std::string>{"Name b", "Name c", "Name a"})) << "equal dates keep their order";
    EXPECT_TRUE(panel.find(byText("Revision 3 \u00B7 1 hour ago")).exists());
    EXPECT_TRUE(panel.find(byText("pages.forgely.test")).exists());

    // The set holds preview names and not record ids, so "p-a" marks record a.
    lib->publishing.set({"p-a"});
    EXPECT_TRUE(panel.find(ui::byText("Publishing\u2026")).exists());
    lib->publishing.set({});
    EXPECT_FALSE(panel.find(ui::byText("Publishing\u2026")).exists());

    // Changing the answer alone moves nothing; followFocus reads it again and empties the list.
    host->fakeWorkspace->stageThreadAnswer = std::nullopt;
    lib->lastError.set("Couldn't pack the artifact: no space");
    lib->followFocus();
    EXPECT_TRUE(names(panel).empty());
    EXPECT_TRUE(panel.find(byText("Couldn't pack the artifact: no space")).exists()) << "the error shows without a thread";
}

TEST_F(PanelTest, RowsShowTheirKindBadgeAndAddress) {
    struct Case {
        std::string source;
        std::string symbol;
    };
    // The symbol is chosen from the path's text, as none of these files is created. No extension
    // means a folder, case is ignored, and an extension without a symbol of its own, such as csv,
    // gives the plain document.
    for (const Case& c : {Case{"/w/site", "folder"}, Case{"/w/Page.HTML", "doc.richtext"}, Case{"/w/chart.webp", "photo"},
                          Case{"/w/data.csv", "doc"}, Case{"/w/x.htm", "doc.richtext"}})
        EXPECT_EQ(ArtifactRow::symbol(c.source), c.symbol) << c.source;
    // A mailto address has no host to show, and 26 hours is past one day, which reads as
    // "yesterday".
    Published hostless = record("h", "t1", "/w/a.html", now() - 26h, "mailto:ada@example.com");
    hostless.isPublic = true;
    auto lib = library({hostless}, "t1");
    auto panel = show(ArtifactsPanel{lib});
    EXPECT_TRUE(panel.find(byText("mailto:ada@example.com")).exists()) << "no host: the whole address";
    EXPECT_TRUE(panel.find(byText("Public")).exists());
    EXPECT_TRUE(panel.find(byText("Revision 3 \u00B7 yesterday")).exists());
    EXPECT_EQ(panel.find(byRole(Role::button)).help(), "mailto:ada@example.com");
}

TEST_F(PanelTest, ClicksOpenBesideAndTheMenuCopiesRepublishesAndForgets) {
    auto lib = library({record("a", "t1", "/w/a.html", now())}, "t1");
    auto panel = show(ArtifactsPanel{lib});
    ui::Node row = panel.find(byRole(Role::button));
    ASSERT_TRUE(row.tap());
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].type, "preview.preview");
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].placement, TabPlacement::splitRight);
    // The tab's state is encoded, so it is decoded to see which address would open.
    EXPECT_EQ(PreviewState::decode(host->fakeWorkspace->openTabCalls[0].state)->url.string(), "https://pages.forgely.test/p/a");

    std::vector<ui::Node> menus = row.contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::string> items;
    // Separators become "-" and items give their label, or their text when they have none, so one
    // list checks wording, grouping and order.
    for (const ui::Node& item : menus[0].findAll(byRole(Role::menuItem) || byRole(Role::separator)))
        items.push_back(item.role() == Role::separator ? "-" : item.accessibilityLabel().value_or(item.text()));
    EXPECT_EQ(items, (std::vector<std::string>{"Open Beside", "Open in Browser", "Copy Link", "Copy Link to This Revision", "-",
                                               "Publish Again", "Show Source in File Manager", "-", "Forget"}));
    EXPECT_TRUE(menus[0].find(byLabel("Copy Link")).tap());
    EXPECT_EQ(ui::Pasteboard::general().string(), "https://pages.forgely.test/p/a");
    // The plain link is the record's url, which ends in /p/a. The link to this revision is its
    // deploymentURL, which ends in /d/a.
    EXPECT_TRUE(menus[0].find(byLabel("Copy Link to This Revision")).tap());
    EXPECT_EQ(ui::Pasteboard::general().string(), "https://pages.forgely.test/d/a");
    EXPECT_TRUE(menus[0].find(byLabel("Open in Browser")).tap());
    ASSERT_EQ(opened.size(), 1u);
    // The address is the last argument, so the test doesn't depend on which program opens it.
    EXPECT_EQ(opened[0].back(), "https://pages.forgely.test/p/a");

    EXPECT_TRUE(menus[0].find(byLabel("Forget")).tap());
    // The loop isn't run between the tap and these checks, so both the library and the panel must
    // have changed within the tap.
    EXPECT_TRUE(lib->all.peek().empty()) << "at once, without a dialog";
    EXPECT_TRUE(names(panel).empty());
}

}  // namespace
}  // namespace vexo::exhibit
