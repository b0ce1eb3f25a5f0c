// The editable text view: ranges in UTF-16 units, input-method compositions, undo, the default
// handling of keys, pastes and drops, window moves and the height its text uses.

#include "UI/EditableTextView.h"

#include "UI/Services/Pasteboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// Keeps every notification in order, so a test can look at the last text announced or check that
// none was.
struct DelegateRecorder : TextViewDelegate {
    std::vector<std::string> texts;
    std::vector<TextRange> selections;
    void textDidChange(EditableTextView& view) override { texts.push_back(view.string()); }
    void textViewDidChangeSelection(EditableTextView& view) override { selections.push_back(view.selectedRange()); }
};

struct Editing : ::testing::Test {
    std::shared_ptr<EditableTextView> view = std::make_shared<EditableTextView>();
    std::shared_ptr<DelegateRecorder> recorder = std::make_shared<DelegateRecorder>();
    // Members are initialised in the order they are declared, so the view and the recorder exist
    // by the time this runs. It must stay below them, and the flag itself serves only to run the
    // setup.
    bool wired = [this] {
        view->delegate = recorder;
        view->allowsUndo = true;
        return true;
    }();
    void key(std::uint16_t code, std::string characters = {}, std::uint32_t flags = 0) {
        view->keyDown(KeyEvent{code, flags, std::move(characters)});
    }
};

TEST(TextUnits, UTF16BecomesUTF8WithLoneSurrogatesReplaced) {
    struct Case {
        std::u16string units;
        std::string text;
    };
    // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD. In the last case the
    // first D83D stands alone and is replaced, while the second pairs with DE00 into an emoji.
    // Lone surrogates are built from numbers because a string literal cannot name them with a
    // universal character escape.
    for (const Case& c : {
             Case{u"", ""},
             Case{u"plain", "plain"},
             Case{u"caf\u00e9 \u20ac", "caf\xc3\xa9 \xe2\x82\xac"},
             Case{u"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
             Case{std::u16string{u'x', char16_t(0xD83D)}, "x\xef\xbf\xbd"},
             Case{std::u16string{char16_t(0xDE00), u'y'}, "\xef\xbf\xbdy"},
             Case{std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
         }) {
        EXPECT_EQ(utf8(c.units), c.text);
    }
}

TEST_F(Editing, CountsInUTF16UnitsAndClampsSelections) {
    view->setString("a😀b");
    // The emoji takes two units, so the four are 1 + 2 + 1, and setting the string leaves the
    // caret after the last of them.
    EXPECT_EQ(view->length(), 4);
    EXPECT_EQ(view->selectedRange(), (TextRange{4, 0}));
    EXPECT_TRUE(recorder->texts.empty());  // code's own text is not announced

    struct Case {
        TextRange asked, kept;
    };
    // A start beyond the text moves to its end and a negative one to 0, with a negative length
    // becoming 0. A length that runs over is cut: from 3 only one of the four units remains.
    for (const Case& c : {Case{{1, 2}, {1, 2}}, Case{{9, 3}, {4, 0}}, Case{{-2, -1}, {0, 0}}, Case{{3, 9}, {3, 1}}}) {
        view->setSelectedRange(c.asked);
        EXPECT_EQ(view->selectedRange(), c.kept);
    }
    // The emoji goes as one character.
    view->setSelectedRange({3, 0});
    // The caret stands after the emoji, at 3. Both of its units have to go, since taking one would
    // leave a lone surrogate.
    view->deleteBackward();
    EXPECT_EQ(view->string(), "ab");
    EXPECT_EQ(recorder->texts.back(), "ab");
}

TEST_F(Editing, TypingReturnDeleteAndUndo) {
    key(0, "h");
    key(0, "é");
    key(KeyCode::returnKey, "\r");
    key(0, "x");
    key(KeyCode::deleteBackward);
    key(0, "k", ModifierFlag::control);  // types nothing
    EXPECT_EQ(view->string(), "hé\n");
    // Undo takes back only the last change, the deletion of x. The control key press before it
    // changed nothing and so left no step of its own.
    key(0, "z", ModifierFlag::command);
    EXPECT_EQ(view->string(), "hé\nx");
    key(0, "z", ModifierFlag::command | ModifierFlag::shift);
    EXPECT_EQ(view->string(), "hé\n");
    EXPECT_EQ(recorder->texts.back(), "hé\n");
    // Up goes to the same column of the line above, then to the start.
    key(0, "ab");
    // The text is now two lines of two characters with the caret at 5, column 2 of the second. Up
    // lands on column 2 of the first, which is offset 2. The second Up goes to 0, and Down from
    // there finds column 0 of the second line, offset 3.
    key(KeyCode::upArrow);
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));
    key(KeyCode::upArrow);
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
    key(KeyCode::downArrow);
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));
}

// The keys of a text box on this system (Command standing for Control, as the web front sends it),
// each from the same text and selection: "one two|three" is the caret, [ ] a selection.
TEST_F(Editing, EditingKeysMoveSelectAndDeleteAsATextBoxDoes) {
    const std::uint32_t cmd = ModifierFlag::command, shift = ModifierFlag::shift;
    const std::uint16_t home = keyCode(KeyEquivalent::home()), end = keyCode(KeyEquivalent::end());
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        std::string text;
        // Location and length in UTF-16 units. The first line takes offsets 0 to 7 with its line
        // feed at 8, and the second starts at 9 and ends at 14. Shift+Down therefore goes from
        // column 5 to 9 + 5 = 14 and selects 9 units.
        TextRange selection;
    };
    // Letters are sent with code 0 and their characters, and the editing keys with a code and no
    // characters, so commands such as undo are recognised by the character.
    auto press = [](std::uint16_t code, std::uint32_t flags = 0, std::string characters = {}) {
        return KeyEvent{code, flags, std::move(characters)};
    };
    // "ab cd-ef\nxyz é", the caret after "cd" (5).
    const std::vector<Case> cases{
        {"Home", {press(home)}, "ab cd-ef\nxyz é", {0, 0}},
        {"End", {press(end)}, "ab cd-ef\nxyz é", {8, 0}},
        {"Shift+Home", {press(home, shift)}, "ab cd-ef\nxyz é", {0, 5}},
        {"Shift+End", {press(end, shift)}, "ab cd-ef\nxyz é", {5, 3}},
        {"Ctrl+End", {press(end, cmd)}, "ab cd-ef\nxyz é", {14, 0}},
        {"Ctrl+Shift+Home", {press(home, cmd | shift)}, "ab cd-ef\nxyz é", {0, 5}},
        {"Delete", {press(KeyCode::deleteForward)}, "ab cdef\nxyz é", {5, 0}},
        {"Ctrl+Delete", {press(KeyCode::deleteForward, cmd)}, "ab cd\nxyz é", {5, 0}},
        {"Ctrl+Backspace", {press(KeyCode::deleteBackward, cmd)}, "ab -ef\nxyz é", {3, 0}},
        {"Ctrl+Left", {press(KeyCode::leftArrow, cmd)}, "ab cd-ef\nxyz é", {3, 0}},
        {"Ctrl+Right", {press(KeyCode::rightArrow, cmd)}, "ab cd-ef\nxyz é", {8, 0}},
        {"Ctrl+Shift+Left twice", {press(KeyCode::leftArrow, cmd | shift), press(KeyCode::leftArrow, cmd | shift)},
         "ab cd-ef\nxyz é", {0, 5}},
        {"Shift+Left, Shift+Right back", {press(KeyCode::leftArrow, shift), press(KeyCode::leftArrow, shift),
                                          press(KeyCode::rightArrow, shift)}, "ab cd-ef\nxyz é", {4, 1}},
        {"Shift+Right then Left collapses", {press(KeyCode::rightArrow, shift), press(KeyCode::rightArrow, shift),
                                             press(KeyCode::leftArrow)}, "ab cd-ef\nxyz é", {5, 0}},
        {"Shift+Down", {press(KeyCode::downArrow, shift)}, "ab cd-ef\nxyz é", {5, 9}},
        {"Ctrl+A, Backspace, typing", {press(0, cmd, "a"), press(KeyCode::deleteBackward), press(0, 0, "n")}, "n", {1, 0}},
        {"Shift+Left over a selection typed over", {press(KeyCode::leftArrow, shift), press(0, 0, "D")},
         "ab cD-ef\nxyz é", {5, 0}},
        {"Ctrl+Z after typing a run", {press(0, 0, "x"), press(0, 0, "y"), press(0, cmd, "z")}, "ab cd-ef\nxyz é", {5, 0}},
        {"Ctrl+Y redoes", {press(KeyCode::deleteForward), press(0, cmd, "z"), press(0, cmd, "y")}, "ab cdef\nxyz é",
         {5, 0}},
    };
    // Shift moves one end and holds the other at 5: left twice and right once gives 5, 4, 3, 4 and
    // the range 4 to 5. A plain arrow collapses the selection to its edge instead of moving on
    // from it. The x and y typed in a row are undone together as one step.
    for (const Case& c : cases) {
        view->setString("ab cd-ef\nxyz é");
        // Setting the string puts the caret at the end, so the selection has to be set after it
        // for every case.
        view->setSelectedRange({5, 0});
        for (const KeyEvent& event : c.keys) view->keyDown(event);
        EXPECT_EQ(view->string(), c.text) << c.name;
        EXPECT_EQ(view->selectedRange(), c.selection) << c.name;
    }
}

// While a composition is open its text is already part of the string, but marked, and each new
// marked text replaces the one before it.
TEST_F(Editing, ACompositionIsReplacedUntilCommitted) {
    view->setString("go ");
    view->setMarkedText("k", {1, 0});
    view->setMarkedText("ka", {2, 0});
    EXPECT_TRUE(view->hasMarkedText());
    // The text before the composition is 3 units long and the second marked text has 2. The
    // selection passed with it counts from the start of the marked text, so 2 means the caret
    // after ka.
    EXPECT_EQ(view->markedRange(), (TextRange{3, 2}));
    EXPECT_EQ(view->string(), "go ka");
    // Return commits the composition instead of breaking the line.
    key(KeyCode::returnKey);
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(view->string(), "go ka");
    EXPECT_EQ(view->selectedRange(), (TextRange{5, 0}));
    // Undo takes the committed piece away whole.
    view->undo();
    // Neither the k nor the ka of the open composition is a step of its own; a single undo returns
    // to the text from before it began.
    EXPECT_EQ(view->string(), "go ");
}

TEST_F(Editing, PastesAndDropsFilesAsPathsAndTextAsItself) {
    Pasteboard& board = Pasteboard::general();
    const std::string first = "file:///tmp/a%20b.txt";
    const std::string second = "file:///tmp/c.png";
    board.clearContents();
    // Two items with one file URL each: the paths are decoded, so %20 becomes a space, and joined
    // with a space between them.
    board.writeItems({PasteboardItem{{std::string(Pasteboard::fileURL), {first.begin(), first.end()}}},
                      PasteboardItem{{std::string(Pasteboard::fileURL), {second.begin(), second.end()}}}});
    key(0, "v", ModifierFlag::command);
    EXPECT_EQ(view->string(), "/tmp/a b.txt /tmp/c.png");

    Pasteboard dragged;
    dragged.setString("dropped");
    // Selecting everything first makes the drop replace the pasted paths instead of adding to
    // them.
    view->setSelectedRange({0, view->length()});
    EXPECT_TRUE(view->performDragOperation(dragged));
    EXPECT_EQ(view->string(), "dropped");
    Pasteboard empty;
    // With nothing on the pasteboard the drop is refused, and the caller learns it from the return
    // value.
    EXPECT_FALSE(view->performDragOperation(empty));
}

// The page's text area turns every line end into a line feed; the view does too, by whichever road
// the text comes, so the caret it reports stands where the page shows it.
TEST_F(Editing, LineEndsComeInAsLineFeeds) {
    // The ways text can enter the view. Every case is run through each of them, so a new way in
    // belongs here and in the switch below.
    enum class Road { set, typed, pasted, dropped, composed };
    struct Case {
        std::string given, kept;
    };
    // A carriage return followed by a line feed counts as one line end, and a carriage return
    // alone as another. So two returns and a feed give two lines ends, and a feed followed by a
    // return gives two as well, since that order does not pair.
    const Case cases[] = {{"a\r\nb", "a\nb"},       {"a\rb", "a\nb"},         {"a\r\r\nb", "a\n\nb"},
                          {"a\n\rb", "a\n\nb"},      {"\r\n\r\n", "\n\n"},      {"end\r", "end\n"},
                          {"😀\r\n😀", "😀\n😀"}, {"plain\nlines", "plain\nlines"}};
    Pasteboard& board = Pasteboard::general();
    for (Road road : {Road::set, Road::typed, Road::pasted, Road::dropped, Road::composed}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(road) << " " << c.kept);
            // Starts each case from the same text with the caret behind it, so what is typed,
            // pasted, dropped or composed lands after the prefix. It also replaces whatever the
            // case before left.
            view->setString("> ");
            switch (road) {
            case Road::set: view->setString("> " + c.given); break;
            case Road::typed: view->insertText(c.given); break;
            case Road::pasted:
                board.clearContents();
                board.setString(c.given);
                view->paste();
                break;
            case Road::dropped: {
                Pasteboard dragged;
                dragged.setString(c.given);
                ASSERT_TRUE(view->performDragOperation(dragged));
                break;
            }
            case Road::composed:
                // The caret is given in units of the raw text, which can be longer than what is
                // kept: the first case has 4 units but keeps 3. The checks below expect the caret
                // at 2 + 3 = 5, not at 6.
                view->setMarkedText(c.given, {static_cast<std::int64_t>(utf16(c.given).size()), 0});
                view->unmarkText();
                break;
            }
            EXPECT_EQ(view->string(), "> " + c.kept);
            // Counted in UTF-16 units and not in bytes: two emoji with a line feed between them,
            // after the prefix, end at 2 + 2 + 1 + 2 = 7.
            const auto end = static_cast<std::int64_t>(utf16("> " + c.kept).size());
            EXPECT_EQ(view->selectedRange(), (TextRange{end, 0}));
            // The drawn text area must carry the same caret as the view, written as an equal start
            // and end.
            const std::string caret = "data-start=\"" + std::to_string(end) + "\" data-end=\"" + std::to_string(end) + "\"";
            EXPECT_NE(view->html(ColorTraits(false, false)).find(caret), std::string::npos);
        }
    }
}

TEST_F(Editing, UsesOneLineWhenEmptyAndWrapsToItsWidth) {
    view->font = Font::system(14);
    view->setFrameSize({200, 30});
    // The line height is 1.2 times the font size, here 16.8. An empty text still uses one such
    // line, so the view does not collapse.
    EXPECT_DOUBLE_EQ(view->lineHeight(), 14 * 1.2);
    EXPECT_DOUBLE_EQ(view->usedHeight(), view->lineHeight());
    view->setString("one\ntwo\n");
    // The line feed at the end opens a third, empty line, where the caret would stand.
    EXPECT_DOUBLE_EQ(view->usedHeight(), 3 * view->lineHeight());
    // One long word without a space has to be broken inside itself, so halving the width must give
    // more lines and a greater height.
    view->setString(std::string(200, 'w'));
    const double wide = view->usedHeight();
    view->setFrameSize({100, 30});
    EXPECT_GT(view->usedHeight(), wide);
}

// Checks the markup the page receives: the selection as attributes, the text escaped, and the
// focus mark only while the view is first responder.
TEST_F(Editing, IsDrawnAsATextAreaWithItsSelectionAndFocus) {
    view->setString("\n<b>&\"x\"");
    view->setSelectedRange({1, 3});
    const ColorTraits traits(false, false);
    std::string drawn = view->html(traits);
    EXPECT_TRUE(drawn.starts_with("<textarea class=\"vx-native vx-textview vx-editable\"")) << drawn;
    // The end is the location plus the length, 1 + 3 = 4, and not the length itself.
    EXPECT_NE(drawn.find("data-start=\"1\" data-end=\"4\""), std::string::npos) << drawn;
    // The page's parser drops one line break after the tag: the text's own comes after it.
    EXPECT_TRUE(drawn.ends_with(">\n\n&lt;b&gt;&amp;&quot;x&quot;</textarea>")) << drawn;
    EXPECT_EQ(drawn.find("data-focus"), std::string::npos);
    auto window = NativeWindow::make();
    window->setContentView(view);
    // The view needs a window before it can become first responder, and only then does the focus
    // attribute appear.
    ASSERT_TRUE(window->makeFirstResponder(view.get()));
    EXPECT_NE(view->html(traits).find(" data-focus=\"\""), std::string::npos);
}

// A browser names the character typed and the physical key apart. The key code comes from the
// physical key and the characters from what was typed, and both are checked along with the
// modifier flags.
TEST(KeyEvent, BrowserKeysBecomeKeyCodesModifierFlagsAndCharacters) {
    struct Case {
        BrowserKey browser;
        std::uint16_t code;
        std::uint32_t flags;
        std::string characters;
        // The character of the key by itself. Special keys keep theirs here even though they type
        // nothing, which is how a shortcut can still recognise an arrow or Escape.
        std::string ignoringModifiers;
    };
    const std::uint32_t arrow = ModifierFlag::numericPad | ModifierFlag::function;
    const std::string up = KeyEquivalent::upArrow().character;
    // Enter types a carriage return with or without shift, and the keypad's Enter has a code and a
    // flag of its own. Shift is not taken out of the last column, so J stays J, while option is,
    // so é becomes e. A key outside the known ones still types its character under the unknown
    // code. Shift pressed alone and a dead key give no characters at all.
    const Case cases[] = {
        {{.key = "Enter", .code = "Enter"}, KeyCode::returnKey, 0, "\r", "\r"},
        {{.key = "Enter", .code = "Enter", .shift = true}, KeyCode::returnKey, ModifierFlag::shift, "\r", "\r"},
        {{.key = "Enter", .code = "NumpadEnter"}, KeyCode::keypadEnter, ModifierFlag::numericPad, "\r", "\r"},
        {{.key = "ArrowUp", .code = "ArrowUp"}, KeyCode::upArrow, arrow, "", up},
        {{.key = "ArrowUp", .code = "ArrowUp", .meta = true}, KeyCode::upArrow, arrow | ModifierFlag::command, "", up},
        {{.key = "Escape", .code = "Escape"}, KeyCode::escape, 0, "", "\x1b"},
        {{.key = "Backspace", .code = "Backspace"}, KeyCode::deleteBackward, 0, "", "\x7f"},
        {{.key = "Home", .code = "Home"}, 115, ModifierFlag::function, "", KeyEquivalent::home().character},
        {{.key = "a", .code = "KeyA"}, 0, 0, "a", "a"},
        {{.key = "J", .code = "KeyJ", .shift = true}, 38, ModifierFlag::shift, "J", "J"},
        // Option types another character; the key is still E, and a layout's own letters keep their key.
        {{.key = "é", .code = "KeyE", .alt = true}, 14, ModifierFlag::option, "é", "e"},
        {{.key = "ü", .code = "BracketLeft"}, KeyCode::unknown, 0, "ü", "ü"},
        {{.key = "v", .code = "KeyV", .control = true}, 9, ModifierFlag::control, "v", "v"},
        {{.key = "Shift", .code = "ShiftLeft", .shift = true}, KeyCode::unknown, ModifierFlag::shift, "", ""},
        {{.key = "Dead", .code = "Quote"}, KeyCode::unknown, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser.key + " " + c.browser.code);
        const KeyEvent event = keyEventFromBrowser(c.browser);
        EXPECT_EQ(event.keyCode, c.code);
        EXPECT_EQ(event.modifierFlags, c.flags);
        EXPECT_EQ(event.characters, c.characters);
        EXPECT_EQ(event.charactersIgnoringModifiers, c.ignoringModifiers);
    }
}

// Goes the other way, from a key press to an event and back, and both the key and the modifiers
// must survive the round trip.
TEST(KeyEvent, AKeyPressAndItsEventCarryTheSameKeyAndModifiers) {
    const KeyEvent arrow = KeyEvent::keyDown(KeyPress{KeyEquivalent::upArrow(), EventModifiers::shift | EventModifiers::command});
    EXPECT_EQ(arrow.keyCode, KeyCode::upArrow);
    // Only the modifiers of the key press appear. The keypad and function flags that a browser's
    // arrow key carries are not added on this road.
    EXPECT_EQ(arrow.modifierFlags, ModifierFlag::shift | ModifierFlag::command);
    EXPECT_EQ(arrow.characters, "") << "a special key types nothing";
    EXPECT_EQ(arrow.press().key, KeyEquivalent::upArrow());
    EXPECT_EQ(arrow.press().modifiers, EventModifiers::shift | EventModifiers::command);
    const KeyEvent letter = KeyEvent::keyDown(KeyPress{KeyEquivalent{"k"}, EventModifiers::control});
    EXPECT_EQ(letter.characters, "k");
    EXPECT_EQ(letter.modifiers(), EventModifiers::control);
    // Converting modifiers to flags and back must lose nothing, for option and function as well as
    // for those used above.
    EXPECT_EQ(eventModifiers(modifierFlags(EventModifiers::option | EventModifiers::function)),
              EventModifiers::option | EventModifiers::function);
}

// Records for each move only whether there was a window on either side, which is enough to tell
// entering from leaving and keeps no window alive.
struct WindowWatcher : EditableTextView {
    std::vector<std::pair<bool, bool>> moves;  // (from a window, into a window)
    void windowChanged(const std::shared_ptr<NativeWindow>& from, const std::shared_ptr<NativeWindow>& to) override {
        moves.emplace_back(from != nullptr, to != nullptr);
    }
};

// The holder is already in the window when the view is added, so adding it to that superview has
// to report entering the window too.
TEST(EditableTextView, TellsWhichWindowItLeftAndEntered) {
    auto window = NativeWindow::make();
    auto holder = std::make_shared<NativeView>();
    window->setContentView(holder);
    auto view = std::make_shared<WindowWatcher>();
    holder->addSubview(view);
    view->removeFromSuperview();
    // Compared before the view is added again, so exactly one entry and one departure are
    // expected.
    EXPECT_EQ(view->moves, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
    holder->addSubview(view);
    // A view that has left the window and come back can be made first responder like a new one.
    EXPECT_TRUE(window->makeFirstResponder(view.get()));
    EXPECT_EQ(window->firstResponder(), view.get());
}

}  // namespace
