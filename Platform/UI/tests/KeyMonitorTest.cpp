// Local key-down monitors: they see a window's keys before its views, in the order they were
// added, consume or pass them, and go by token; a window's text editing and its end.

#include "UI/Driver.h"
#include "UI/EditableTextView.h"
#include "UI/HostingView.h"
#include "UI/KeyMonitor.h"
#include "UI/NativeView.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::ui {
namespace {

// Sends key presses to a native window and checks who hears each one: first the local monitors,
// then whatever holds the focus, then the views above it. A monitor returns the event to pass it
// on or std::nullopt to stop it, so the tests compare what the monitors logged with what was typed
// or pressed. Monitors are registered outside the window and their callbacks hold references to
// test locals, so each test removes its own by token before it ends. The remaining checks cover
// when a window counts as editing text and how key equivalents map to key codes.
struct Field {
    State<std::string> text{std::string()};
    View body() const { return TextField("Name", text.binding()); }
};

TEST(KeyMonitor, SeesKeysFirstInOrderAndConsumesOrPasses) {
    auto window = NativeWindow::make();
    auto host = std::make_shared<HostingView>(View(Field{}));
    window->setContentView(host);
    Rendered rendered(host);
    Node field = rendered.find(byKind(NodeKind::textField));
    ASSERT_TRUE(field.focus());

    std::vector<std::string> seen;
    KeyMonitorToken first = addLocalKeyDownMonitor([&](const KeyEvent& event) -> std::optional<KeyEvent> {
        seen.push_back("first " + event.charactersIgnoringModifiers);
        // Returning nothing consumes "x": the second monitor never logs it and the field never
        // types it.
        if (event.charactersIgnoringModifiers == "x") return std::nullopt;
        return event;
    });
    KeyMonitorToken second = addLocalKeyDownMonitor([&](const KeyEvent& event) -> std::optional<KeyEvent> {
        seen.push_back("second " + std::to_string(event.keyCode));
        // The event holds its window weakly, so it has to be locked before it can be compared.
        EXPECT_EQ(event.window.lock(), window);
        return event;
    });
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent{"x"}}));
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent{"a"}}));
    removeKeyMonitor(first);
    // Removing a token twice must do nothing the second time; the other monitor still logs the "x"
    // sent next.
    removeKeyMonitor(first);
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent{"x"}}));
    removeKeyMonitor(second);
    // The first "x" was consumed, "a" went through, and the last "x" was typed once the first
    // monitor had gone.
    EXPECT_EQ(field.fieldText(), "ax");
    EXPECT_EQ(seen, (std::vector<std::string>{"first x", "first a", "second 0", "second 7"}));
}

TEST(KeyMonitor, AWindowEditsTextWhileAFieldOrTextViewHasTheFocus) {
    auto window = NativeWindow::make();
    auto host = std::make_shared<HostingView>(View(Field{}));
    window->setContentView(host);
    Rendered rendered(host);
    // A field that is merely present does not count; it must have the focus.
    EXPECT_FALSE(editsText(*window));
    ASSERT_TRUE(rendered.find(byKind(NodeKind::textField)).focus());
    EXPECT_TRUE(editsText(*window));
    endTextEditing(*window);
    EXPECT_FALSE(editsText(*window));
    // Ending the editing takes the focus from the field itself, so the field is looked up again to
    // check it.
    EXPECT_FALSE(rendered.find(byKind(NodeKind::textField)).isFocused());

    // A text view edits text too, so monitors leave its keys alone.
    auto editable = std::make_shared<EditableTextView>();
    host->addSubview(editable);
    ASSERT_TRUE(window->makeFirstResponder(editable.get()));
    EXPECT_TRUE(editsText(*window));
    endTextEditing(*window);
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST(KeyMonitor, KeysAMonitorPassesReachAFirstResponderTextViewAsOneEvent) {
    auto window = NativeWindow::make();
    auto host = std::make_shared<HostingView>(View(Field{}));
    window->setContentView(host);
    auto editable = std::make_shared<EditableTextView>();
    host->addSubview(editable);
    ASSERT_TRUE(window->makeFirstResponder(editable.get()));
    std::vector<std::uint16_t> codes;
    KeyMonitorToken token = addLocalKeyDownMonitor([&](const KeyEvent& event) -> std::optional<KeyEvent> {
        codes.push_back(event.keyCode);
        EXPECT_EQ(event.window.lock(), window);
        return event;
    });
    // Each press must reach the monitor as one event, so four presses in all leave four codes.
    for (const char* key : {"h", "i"}) EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent{key}}));
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent::leftArrow(), EventModifiers::none}));
    // The caret stands between "h" and "i" after the arrow, so this lands in the middle and gives
    // "h!i".
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent{"!"}}));
    removeKeyMonitor(token);
    EXPECT_EQ(editable->string(), "h!i") << "the arrow moved the caret, typing nothing";
    // "!" has no code here, yet it was typed: text comes from the event's characters, not from its
    // key code.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{4, 34, KeyCode::leftArrow, KeyCode::unknown}));
}

TEST(KeyMonitor, ANativeFirstResponderHearsKeysAndPassesOnWhatItLeaves) {
    // Steps with the arrows; every other key goes to its superview.
    struct Stepper : NativeView {
        std::vector<int> steps;
        bool acceptsFirstResponder() const override { return true; }
        void keyDown(const KeyEvent& event) override {
            if (event.keyCode == KeyCode::rightArrow) steps.push_back(1);
            else if (event.keyCode == KeyCode::leftArrow) steps.push_back(-1);
            else NativeView::keyDown(event);
        }
    };
    int pressed = 0;
    auto window = NativeWindow::make();
    auto host = std::make_shared<HostingView>(
        View(Button([&pressed] { ++pressed; }, Text("Press")).keyboardShortcut({KeyEquivalent{"p"}, EventModifiers::none})));
    window->setContentView(host);
    auto stepper = std::make_shared<Stepper>();
    // The stepper must sit inside the host, because a key it leaves climbs through its superviews
    // to reach the button's shortcut.
    host->addSubview(stepper);
    ASSERT_TRUE(window->makeFirstResponder(stepper.get()));
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent::rightArrow(), EventModifiers::none}));
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent::leftArrow(), EventModifiers::none}));
    // The stepper has no use for "p", so the base keyDown hands it up and the button is pressed
    // once, with no step added.
    EXPECT_TRUE(sendKeyDown(*window, KeyPress{KeyEquivalent{"p"}}));
    EXPECT_EQ(stepper->steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(pressed, 1);
}

TEST(KeyMonitor, KeyCodesFollowTheLayout) {
    struct Case { const char* key; std::uint16_t code; };
    // Letters are tried in both cases, and a character the layout has no key for must give
    // KeyCode::unknown rather than some other key's code.
    for (const Case& c : {Case{"a", 0}, Case{"J", 38}, Case{"k", 40}, Case{"1", 18}, Case{"4", 21}, Case{"\r", 36},
                          Case{"\xef\x9c\x81", 125}, Case{"\xef\x9c\x80", 126}, Case{"\xc3\xa9", KeyCode::unknown}})
        EXPECT_EQ(keyCode(KeyEquivalent{c.key}), c.code) << c.key;
}

}  // namespace
}  // namespace vexo::ui
