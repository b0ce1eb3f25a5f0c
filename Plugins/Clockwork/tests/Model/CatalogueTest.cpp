// The step kinds catalogue: ports, fields, default values and the If step's tests.

#include "tests/ModelBuilders.h"

#include "Model/CategoryColor.h"
#include "Model/Node.h"

#include "Base/UserFolders.h"

#include "UI/Symbols.h"

namespace vexo::clockwork {
namespace {

using testing::at;
using testing::Place;

// Pins down the catalogue that describes each kind of step: its ports by side, the editor of each
// field, category, symbol, colour, default values and the tests of the If step. Most checks call
// free functions with a kind and compare the answer with a literal, so a change to the catalogue
// has to be repeated here. Defaults also depend on the moment passed in and, for a date, on the
// local time zone, which that test sets first.
TEST(Catalogue, PortsAreFoundByIdOnTheirOwnSide) {
    // A lookup that finds nothing gives null, so this check stops the test before the dereferences
    // below.
    ASSERT_TRUE(input(NodeKind::agent, "place"));
    EXPECT_EQ(input(NodeKind::agent, "place")->name, "Folder");
    EXPECT_EQ(input(NodeKind::agent, "place")->flow, NodeFlow::place);
    EXPECT_FALSE(input(NodeKind::manual, "start"));
    EXPECT_FALSE(input(NodeKind::text, "text"));
    EXPECT_EQ(*output(NodeKind::check, "yes"), (NodePort{"yes", "Yes", NodeFlow::pulse, NodeField::none}));
    // "start" is an input of the check step, and a lookup among the outputs must not find it.
    EXPECT_FALSE(output(NodeKind::check, "start"));
    // The text is edited on the output itself, as the Text step has no input of that id.
    EXPECT_EQ(output(NodeKind::text, "text")->field, NodeField::lines);
    EXPECT_EQ(output(NodeKind::feed, "payload")->name, "Items");
}

TEST(Catalogue, TheThreeScheduleTriggersKeepTheirTimeInThreeDifferentFields) {
    for (auto [kind, field] : {std::pair{NodeKind::once, NodeField::date}, std::pair{NodeKind::hourly, NodeField::minute},
                               std::pair{NodeKind::weekly, NodeField::time}}) {
        SCOPED_TRACE(std::string(toString(kind)));
        const NodePort* port = input(kind, "at");
        ASSERT_TRUE(port);
        // Without a flow the port is a setting and not a socket, so the time cannot be wired in.
        EXPECT_FALSE(port->flow);
        EXPECT_EQ(port->field, field);
    }
}

TEST(Catalogue, KindsReadBackFromTheirRawValuesAndKeepTheirCategories) {
    EXPECT_EQ(allNodeKinds.size(), 16u);
    for (NodeKind kind : allNodeKinds) EXPECT_EQ(fromString<NodeKind>(toString(kind)), kind);
    // Raw values are matched with their case: "manual" reads back and "Manual" does not.
    EXPECT_FALSE(fromString<NodeKind>("Manual"));
    EXPECT_EQ(name(NodeKind::weekly), "Every Week");
    EXPECT_EQ(category(NodeKind::idle), NodeCategory::action);
    EXPECT_EQ(category(NodeKind::clear), NodeCategory::action);
    EXPECT_EQ(category(NodeKind::text), NodeCategory::source);
    EXPECT_EQ(summary(NodeKind::folder), "A folder on this computer, where steps run");
    std::vector<std::string_view> sockets;
    // Of the agent's eight inputs only these four carry a flow; the other four are settings. The
    // comparison also fixes their order.
    for (const NodePort& port : inputs(NodeKind::agent))
        if (port.flow) sockets.push_back(port.id);
    EXPECT_EQ(inputs(NodeKind::agent).size(), 8u);
    EXPECT_EQ(sockets, (std::vector<std::string_view>{"start", "place", "prompt", "context"}));
    for (NodeKind join : {NodeKind::all, NodeKind::any}) {
        EXPECT_EQ(inputs(join).size(), 3u);
        EXPECT_EQ(outputs(join).size(), 1u);
    }
}

// The step library, the canvas and the run views draw each kind's symbol: none may be the view
// layer's placeholder of an unknown name.
TEST(Catalogue, EveryKindsSymbolHasAnIcon) {
    for (NodeKind kind : allNodeKinds) EXPECT_TRUE(ui::hasSymbol(symbol(kind))) << toString(kind);
}

TEST(Catalogue, CategoriesTakeTheirColoursFromTheThemesPalette) {
    Appearance theme = Appearance::system();
    // Green is changed from the system theme's value to show that the colour comes from the theme
    // passed in.
    theme.palette.green = ui::Color::rgb(0.1, 0.8, 0.2);
    EXPECT_EQ(color(category(NodeKind::weekly), theme), theme.palette.green);
    EXPECT_EQ(color(category(NodeKind::text), theme), theme.palette.yellow);
    EXPECT_EQ(color(category(NodeKind::clear), theme), theme.palette.blue);
    EXPECT_EQ(color(category(NodeKind::check), theme), theme.palette.magenta);
}

TEST(Catalogue, DefaultsOfNewSteps) {
    Date now = at("2026-01-15T10:35:20Z");
    using V = NodeValue;
    EXPECT_EQ(defaults(NodeKind::github, now), (NodeValues{{"event", V::text("issueOpened")}, {"every", V::number(5)}}));
    // The time is in minutes after midnight, so 540 is 09:00. Days count from Sunday as 1, so 2 to
    // 6 are Monday to Friday.
    EXPECT_EQ(defaults(NodeKind::weekly, now), (NodeValues{{"at", V::number(540)}, {"days", V::days({2, 3, 4, 5, 6})}}));
    EXPECT_EQ(defaults(NodeKind::folder, now), (NodeValues{{"path", V::text(base::homeFolder().string())}}));
    for (NodeKind kind : {NodeKind::text, NodeKind::shell, NodeKind::notify, NodeKind::all, NodeKind::any, NodeKind::manual})
        EXPECT_TRUE(defaults(kind, now).empty()) << toString(kind);

    // Given values win over the defaults and the rest is filled in: the time becomes 600, which is
    // 10:00, while the days stay Monday to Friday.
    Node weekly = Node::make(NodeKind::weekly, {100, 50}, {{"at", V::number(600)}}, now);
    EXPECT_EQ(weekly.values, (NodeValues{{"at", V::number(600)}, {"days", V::days({2, 3, 4, 5, 6})}}));
    EXPECT_EQ(weekly.position(), (Node::Point{100, 50}));
    EXPECT_FALSE(weekly.title);
    EXPECT_NE(weekly.id, Node::make(NodeKind::weekly, {}, {}, now).id);
}

TEST(Catalogue, AtATimeStartsAtTheWholeHourAfterTheNextHour) {
    struct Case {
        const char* zone;
        const char* now;
        const char* starts;
    };
    // One hour is added and the result rounded up to a whole local hour: 10:35:20 gives 11:35:20
    // and then 12:00, while 10:00:00 gives exactly 11:00 and stays. Kolkata is 5:30 ahead of UTC,
    // so its 12:00 is 06:30Z and a rounding done in UTC would fail. In Berlin 00:35 leads to
    // 02:00, which does not exist that night, so the start is 03:00 summer time, 01:00Z.
    for (const Case& c : {Case{"UTC", "2026-01-15T10:35:20Z", "2026-01-15T12:00:00Z"},
                          Case{"UTC", "2026-01-15T10:00:00Z", "2026-01-15T11:00:00Z"},
                          Case{"Asia/Kolkata", "2026-01-15T05:05:20Z", "2026-01-15T06:30:00Z"},  // 10:35 local
                          Case{"Europe/Berlin", "2026-03-28T23:35:00Z", "2026-03-29T01:00:00Z"}}) {  // 02:00 is skipped
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        // The zone has to be set before defaults() works out the local hour.
        Place place(c.zone);
        EXPECT_EQ(defaults(NodeKind::once, at(c.now)).at("at"), NodeValue::date(at(c.starts)));
    }
}

TEST(Catalogue, IfTestsTrimCompareAndSearch) {
    struct Case {
        NodeTest test;
        std::string_view value;
        std::string_view match;
        bool passes;
    };
    // Surrounding white space is ignored, including the em space U+2003. Searching ignores case,
    // but equality does not. With an empty text to search for, both contains and lacks pass, so
    // one is not simply the negation of the other.
    const Case cases[] = {
        {NodeTest::notEmpty, " \n\t ", "", false},
        {NodeTest::notEmpty, " x ", "ignored", true},
        {NodeTest::empty, "\u2003\n", "x", true},
        {NodeTest::contains, "Hello world", "WORLD", true},
        {NodeTest::contains, "Hello world", "", true},
        {NodeTest::contains, "Hello", "bye", false},
        {NodeTest::lacks, "Hello", "", true},
        {NodeTest::lacks, "Hello", "HELLO", false},
        {NodeTest::lacks, "Hello", "bye", true},
        {NodeTest::equals, "  done \n", " done", true},
        {NodeTest::equals, "Done", "done", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.test)) + " '" + std::string(c.value) + "' '" + std::string(c.match) + "'");
        EXPECT_EQ(passes(c.test, c.value, c.match), c.passes);
    }
    EXPECT_EQ(name(NodeTest::lacks), "doesn't contain");
    // Equality needs a second text to compare with; the test for emptiness does not, and its cases
    // above pass whatever the match holds.
    EXPECT_TRUE(takesText(NodeTest::equals));
    EXPECT_FALSE(takesText(NodeTest::empty));
}

}  // namespace
}  // namespace vexo::clockwork
