/*
 * Renders small view trees and operates them through the driver, checking what it reads from
 * elements and which handlers its taps, hovers, presses and keys reach. Most tests append to a log
 * and compare it whole at the end, so both the order of calls and the absence of extra ones count.
 * Elements are found by text, label, symbol, role or kind, and some handles stay in use while the
 * tree changes underneath them. Steps within a test depend on earlier ones, since hover, press and
 * focus carry over from call to call.
 */
#include "UI/Driver.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// A style whose body shows whether the button is pressed and hovered.
struct MarkingStyle {
    // The configuration goes into a view of its own, because the hover state has to live in a view
    // that persists between presses, not in the style value.
    View makeBody(const ButtonStyleConfiguration& configuration) const { return Body{configuration}; }

    struct Body {
        ButtonStyleConfiguration configuration;
        State<bool> hovering{false};
        View body() const {
            std::string mark = std::string(configuration.isPressed ? "pressed" : "up") + (hovering.get() ? " hover" : "");
            // The handler holds a copy of the state, and setting that copy must reach the state
            // the body reads, or the mark would never show the hover.
            return HStack({configuration.label, Text(mark)}).onHover([h = hovering](bool on) { h.set(on); });
        }
    };
};

}  // namespace

// An element's own opacity covers the modifiers applied to it, and the effective one also takes in
// the containers around it. For the inner text that is 0.5 * 0.8 = 0.4, then 0.4 * 0.5 = 0.2 with
// the stack.
TEST(Driver, OpacityMultipliesThroughTheLayersAroundAnElement) {
    auto tree = render(VStack({
                           Text("inner").opacity(0.5).background(Text("behind").opacity(0.5)).opacity(0.8),
                           Text("overlay").overlay(Text("on top")).opacity(0.4),
                       })
                           .opacity(0.5));
    EXPECT_DOUBLE_EQ(tree.find(byText("inner")).opacity(), 0.4);
    EXPECT_DOUBLE_EQ(tree.find(byText("inner")).effectiveOpacity(), 0.2);
    // The background lies inside the 0.8 and the stack's 0.5, outside the text's own 0.5.
    EXPECT_DOUBLE_EQ(tree.find(byText("behind")).effectiveOpacity(), 0.2);
    // The overlay was added before the 0.4, so it lies inside it: 0.4 * 0.5 = 0.2.
    EXPECT_DOUBLE_EQ(tree.find(byText("on top")).effectiveOpacity(), 0.2);
}

TEST(Driver, ReadsLayoutModifiersAndAccessibility) {
    auto tree = render(HStack({
        Text("Title").padding(Edges::horizontal, 11).frame({.height = 28}).padding(4),
        Button([] {}, Symbol("xmark").font(Font::system(13, FontWeight::medium))).help("Close").accessibilityLabel("Close"),
        Text("Header").accessibility({.header = true}),
    }).accessibilityContainer("Bar"));
    auto title = tree.find(byText("Title"));
    // Paddings add up across the frame between them: 11 + 4 = 15 on the sides and 4 above and
    // below.
    EXPECT_EQ(title.padding(), (EdgeInsets{4, 15, 4, 15}));
    ASSERT_EQ(title.frames().size(), 1u);
    EXPECT_EQ(title.frames()[0].height, 28);
    // The fixed frame of 28 plus the outer padding of 4 on both sides; the inner padding is
    // horizontal only.
    EXPECT_EQ(title.idealSize().height, 36);
    auto close = tree.find(byLabel("Close"));
    EXPECT_EQ(close.role(), Role::button);
    EXPECT_EQ(close.help(), "Close");
    // The symbol has no help of its own and answers with that of the button around it.
    EXPECT_EQ(tree.find(bySymbol("xmark")).help(), "Close");
    EXPECT_EQ(tree.find(bySymbol("xmark")).font(), Font::system(13, FontWeight::medium));
    EXPECT_TRUE(tree.find(byText("Header")).isHeader());
    EXPECT_FALSE(title.isHeader());
    EXPECT_EQ(tree.find(byLabel("Bar")).role(), Role::group);
    // Title and Header. Being a header does not change the role of a text, and the close button
    // shows a symbol.
    EXPECT_EQ(tree.findAll(byRole(Role::staticText)).size(), 2u);
}

// The log holds exactly one entry for each tap that was taken, so a tap that also ran an outer
// handler would show up as an extra entry.
TEST(Driver, TapsReachTheInnermostHandlerOfWhatTakesHits) {
    std::vector<std::string> log;
    auto tree = render(ZStack({
        Rectangle().fill(Color::black()).onTapGesture([&log] { log.push_back("backdrop"); }),
        VStack({
            Button([&log] { log.push_back("button"); }, Text("Go")),
            Button([&log] { log.push_back("disabled"); }, Text("Off")).disabled(true),
            Text("Card text"),
            Text("Ghost").allowsHitTesting(false).onTapGesture([&log] { log.push_back("ghost"); }),
            Text("Twice").onTapGesture([&log] { log.push_back("double"); }, 2),
        }).onTapGesture([&log] { log.push_back("card"); }),
    }));
    EXPECT_TRUE(tree.find(byText("Go")).tap());
    // A disabled button takes no tap and does not pass it on to the card around it either;
    // otherwise the log would hold a second card entry.
    EXPECT_FALSE(tree.find(byText("Off")).tap());
    EXPECT_TRUE(tree.find(byText("Card text")).tap());
    EXPECT_FALSE(tree.find(byText("Ghost")).tap());
    // Two taps reach the handler that asks for two, and the card's handler for one tap stays
    // silent.
    EXPECT_TRUE(tree.find(byText("Twice")).tap(2));
    EXPECT_TRUE(tree.find(byKind(NodeKind::shape)).tap());
    EXPECT_EQ(log, (std::vector<std::string>{"button", "card", "double", "backdrop"}));
    EXPECT_FALSE(tree.find(byText("Off")).isEnabled());
}

// Entering is reported from the inside out. Moving on to the other text leaves the row but not the
// list, so the list is not told again.
TEST(Driver, HoverEntersAndLeavesAndStopsAtTheMarginOutsideIt) {
    std::vector<std::string> log;
    auto tree = render(VStack({
        Text("Row")
            .onHover([&log](bool on) { log.push_back(on ? "row in" : "row out"); })
            .padding(Edges::horizontal, 8),
        Text("Other"),
    }).onHover([&log](bool on) { log.push_back(on ? "list in" : "list out"); }));
    auto row = tree.find(byText("Row"));
    row.hover();
    tree.find(byText("Other")).hover();
    // The padding was applied after the hover handler and so lies outside it. Pointing at that
    // margin must not enter the row again, and the list is already entered, so nothing is logged.
    row.hoverMargin(*row.modifierIndex<mod::Padding>());
    tree.unhover();
    EXPECT_EQ(log, (std::vector<std::string>{"row in", "list in", "row out", "list out"}));
}

TEST(Driver, ButtonStylesSeePressAndKeepTheirOwnState) {
    int taps = 0;
    auto tree = render(Button([&taps] { ++taps; }, Text("Save")).buttonStyle(MarkingStyle{}));
    auto label = tree.find(byText("Save"));
    EXPECT_TRUE(tree.find(byText("up")).exists());
    label.hover();
    EXPECT_TRUE(tree.find(byText("up hover")).exists());
    EXPECT_TRUE(label.press());
    EXPECT_TRUE(tree.find(byText("pressed hover")).exists());
    EXPECT_TRUE(label.isPressed());
    // Releasing with false ends the press without running the action, yet the call still reports
    // true.
    EXPECT_TRUE(label.release(false));
    EXPECT_EQ(taps, 0);
    label.press();
    label.release();
    EXPECT_EQ(taps, 1);
    // The hover set before the first press is still there after two presses, so rebuilding the
    // body kept the state.
    EXPECT_TRUE(tree.find(byText("up hover")).exists());
}

// One log collects shortcuts, the exit command and submissions, while the text itself is read back
// from the bound state.
TEST(Driver, KeysGoToShortcutsTheExitCommandAndTheFocusedField) {
    std::vector<std::string> log;
    State<std::string> text("");
    auto tree = render(VStack({
        Button([&log] { log.push_back("save"); }, Text("Save")).keyboardShortcut({KeyEquivalent{"s"}}),
        Button([&log] { log.push_back("hidden"); }, Text("Nope")).keyboardShortcut({KeyEquivalent{"d"}}).disabled(true),
        TextField("Title", text.binding()).onSubmit([&log] { log.push_back("submit"); }),
    }).onExitCommand([&log] { log.push_back("exit"); }));
    EXPECT_TRUE(tree.key({KeyEquivalent{"s"}, EventModifiers::command}));
    // The modifiers must match exactly: an added shift means the shortcut no longer applies.
    EXPECT_FALSE(tree.key({KeyEquivalent{"s"}, EventModifiers::command | EventModifiers::shift}));
    EXPECT_FALSE(tree.key({KeyEquivalent{"d"}, EventModifiers::command}));
    EXPECT_TRUE(tree.key({KeyEquivalent::escape()}));

    auto field = tree.find(byRole(Role::textField));
    // Typing also gives the field the focus, which the next key needs: the plain p has no shortcut
    // and goes to the focused field, making Hel into Help.
    EXPECT_TRUE(field.type("Hel"));
    EXPECT_TRUE(tree.key({KeyEquivalent{"p"}}));
    EXPECT_EQ(text.get(), "Help");
    EXPECT_EQ(field.fieldText(), "Help");
    EXPECT_EQ(tree.host().focusedField(), field.identity());
    // Return and a direct submit each run the handler once, hence the two submit entries at the
    // end of the log.
    EXPECT_TRUE(tree.key({KeyEquivalent::returnKey()}));
    EXPECT_TRUE(field.submit());
    EXPECT_EQ(log, (std::vector<std::string>{"save", "exit", "submit", "submit"}));
}
