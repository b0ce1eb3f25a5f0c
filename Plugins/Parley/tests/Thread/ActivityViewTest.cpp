// Activity groups and tool rows read off rendered trees in both looks: what a closed group says,
// what opening shows, status icons and words, sections, colours and the live group that hides.

#include "Activity/ActivityGroup.h"
#include "Activity/ToolRow.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::Entry;
using transcripts::Tool;

EnvironmentValues looks(bool toolRows, bool shimmer = false) {
    Appearance appearance = Appearance::system();
    appearance.thread.toolRows = toolRows;
    appearance.thread.shimmer = shimmer;
    EnvironmentValues values;
    values.set(vexoAppearance, appearance);
    return values;
}

SharedEntry toolEntry(std::string id, Tool tool) {
    return std::make_shared<const Entry>(Entry{.id = std::move(id), .kind = std::move(tool), .at = {}});
}

Tool bashCall(std::optional<std::string> result, bool failed = false) {
    return Tool{.name = "Bash", .summary = "npm test", .input = "{}", .result = std::move(result), .failed = failed, .command = "npm test"};
}

TEST(ToolRowView, StatusIconsWordsAndSections) {
    const std::string denial = "The user doesn't want to proceed";
    struct RowCase {
        std::string name;
        Tool tool;
        bool stopped;
        std::string icon;
        std::string word;
        std::vector<std::string> shown;   // texts present once opened
        std::vector<std::string> hidden;  // texts absent once opened
    };
    for (bool compact : {false, true}) {
        for (const RowCase& c : std::vector<RowCase>{
                 {"running", bashCall(std::nullopt), false, "", "", {"COMMAND", "npm test"}, {"OUTPUT", "ERROR"}},
                 {"stopped", bashCall(denial, true), true, "stop.circle", "Stopped", {"You stopped this."}, {"DENIED", denial}},
                 {"denied", bashCall(denial, true), false, "hand.raised", "Denied", {"DENIED", denial}, {"ERROR"}},
                 {"empty output", bashCall(""), false, "terminal", "", {"OUTPUT", "(no output)"}, {}},
                 {"failed", bashCall("", true), false, "xmark.circle.fill", "", {"ERROR", "(no output)"}, {}},
                 {"input only", Tool{.name = "Read", .summary = "a.md", .input = "{\"p\":1}", .result = "x"}, false, "doc.text", "",
                  {"INPUT", "{\"p\":1}"}, {"COMMAND"}},
             }) {
            SCOPED_TRACE(c.name + (compact ? " compact" : " card"));
            auto row = render(View(ToolRow{c.tool, c.stopped}), looks(compact));
            const Query icon = c.icon.empty() ? byKind(NodeKind::progress) : bySymbol(c.icon);
            EXPECT_TRUE(row.find(icon).exists());
            if (!c.word.empty()) {
                EXPECT_TRUE(row.find(byText(c.word)).exists());
            }
            EXPECT_EQ(row.find(bySymbol("chevron.right")).rotation(), 0);
            EXPECT_FALSE(row.find(byText(c.shown.front())).exists());

            ASSERT_TRUE(row.find(byRole(Role::button)).tap());
            EXPECT_EQ(row.find(bySymbol("chevron.right")).rotation(), 90);
            for (const std::string& text : c.shown) EXPECT_TRUE(row.find(byText(text)).exists()) << text;
            for (const std::string& text : c.hidden) EXPECT_FALSE(row.find(byText(text)).exists()) << text;
            // A section's text is copied through a selection; its label and the header are not.
            if (c.shown.size() == 2) {
                EXPECT_TRUE(row.findAll(byText(c.shown[1])).back().isTextSelectable()) << c.shown[1];
                EXPECT_FALSE(row.find(byText(c.shown[0])).isTextSelectable()) << c.shown[0];
            }
            EXPECT_FALSE(row.find(byText(c.tool.name)).isTextSelectable());
        }
    }
}

TEST(ToolRowView, ColoursAndSummaryPerLayout) {
    const Appearance a = Appearance::system();
    const RGBA error = a.colors.error.resolve({});
    // A denied call is not drawn in the error colour; a plain failure is, its error text too.
    auto denied = render(View(ToolRow{bashCall("user denied", true), false}), looks(true));
    EXPECT_NE(denied.find(byText("Bash")).color(), error);
    auto failed = render(View(ToolRow{bashCall("boom", true), false}), looks(true));
    EXPECT_EQ(failed.find(byText("Bash")).color(), error);
    failed.find(byRole(Role::button)).tap();
    EXPECT_EQ(failed.find(byText("boom")).color(), error);

    // An empty summary is left out of the compact header and kept, empty, in the card header.
    const Tool quiet{.name = "mcp__solo", .result = "ok"};
    auto compact = render(View(ToolRow{quiet, false}), looks(true));
    EXPECT_FALSE(compact.find(byText("")).exists());
    EXPECT_TRUE(compact.find(byText("mcp__solo")).exists());
    EXPECT_TRUE(compact.find(bySymbol("puzzlepiece.extension")).exists());
    auto card = render(View(ToolRow{quiet, false}), looks(false));
    EXPECT_TRUE(card.find(byText("")).exists());

    // With shimmer on, a running call shows its symbol instead of a spinner.
    auto shimmering = render(View(ToolRow{bashCall(std::nullopt), false}), looks(true, true));
    EXPECT_TRUE(shimmering.find(bySymbol("terminal")).exists());
    EXPECT_FALSE(shimmering.find(byKind(NodeKind::progress)).exists());
}

TEST(ActivityGroupView, OpensToItsRowsAndKeepsStateAcrossGrowth) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "rows look" : "card look");
        rt::Observable<int> calls{1};
        auto page = render(
            [&] {
                ActivityGroup group;
                group.entries.push_back(std::make_shared<const Entry>(Entry{.id = "t0", .kind = Entry::Thinking{"pondering"}, .at = {}}));
                for (int i = 0; i < calls.get(); ++i) group.entries.push_back(toolEntry("c" + std::to_string(i), bashCall("ok")));
                return View(std::move(group)).id("act-t0");
            },
            looks(compact));
        EXPECT_TRUE(page.find(byText("Ran a command")).exists());
        EXPECT_EQ(page.find(bySymbol("terminal")).exists(), compact);
        ASSERT_TRUE(page.find(byText("Ran a command")).tap());
        EXPECT_TRUE(page.find(byText("Thinking")).exists());
        EXPECT_FALSE(page.find(byText("pondering")).exists());
        ASSERT_TRUE(page.find(byText("Thinking")).tap());
        EXPECT_TRUE(page.find(byText("pondering")).isTextSelectable());
        EXPECT_FALSE(page.find(byText("Thinking")).isTextSelectable());

        // A new call joins the open group: it stays open and shows the new row.
        calls.set(2);
        EXPECT_TRUE(page.find(byText("Ran 2 commands")).exists());
        EXPECT_EQ(page.findAll(byText("npm test")).size(), 2u);
        EXPECT_TRUE(page.find(byText("pondering")).exists());
    }
}

TEST(ActivityGroupView, LiveGroupWithNothingFinishedDrawsNothing) {
    rt::Observable<bool> live{false};
    auto page = render(
        [&] {
            ActivityGroup group;
            group.entries.push_back(toolEntry("c0", bashCall(std::nullopt)));
            group.live = live.get();
            return View(std::move(group)).id("act-c0");
        },
        looks(false));
    // Not live: the agent waits on the user for this call.
    EXPECT_TRUE(page.find(byText("npm test")).exists());
    EXPECT_TRUE(page.find(byKind(NodeKind::progress)).exists());
    ASSERT_TRUE(page.find(byText("npm test")).tap());
    live.set(true);
    // Opened earlier, it keeps its header, now counting nothing finished, and the call's row.
    EXPECT_TRUE(page.find(byText("Worked")).exists());
    EXPECT_TRUE(page.find(byText("COMMAND")).exists() || page.find(byText("Bash")).exists());
    page.find(byText("Worked")).tap();
    EXPECT_FALSE(page.find(byText("Worked")).exists());
}

}  // namespace
}  // namespace vexo::parley
