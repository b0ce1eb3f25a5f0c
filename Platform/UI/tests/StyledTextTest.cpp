// Styled text: attribute runs over UTF-16 ranges, kept through typing, deleting and undo, typing
// attributes that follow the caret, batches of edits, and the drawing of the runs in place.

#include "UI/EditableTextView.h"
#include "UI/NativeScrollView.h"
#include "UI/TextStorage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// Edits a styled text through two doors, the view (typing, deleting, composing, undo) and its
// storage (adding, setting and replacing directly), and compares the attribute runs that result.
// Every range is a location and a length in UTF-16 units, so positions shift as soon as text is
// inserted before them. The storage tests need no view. The fixture tests start from one prepared
// text, and several of them read the runs back as a short string, in which a wrong boundary or a
// lost attribute shows at once.
const Color red = Color::hex("#ff0000");
const Color blue = Color::hex("#0000ff");
const Font bold = Font::system(13, FontWeight::semibold, Font::Design::monospaced);

// Sets the foreground and leaves the other attributes unset, so adding it to a range merges with a
// font already there, while setting it drops that font.
TextAttributes colour(const Color& c) { return {.foregroundColor = c}; }

// The runs as "text:what" pieces: r red, b blue, B bold, - nothing.
std::string shape(const EditableTextView& view) {
    std::string out;
    for (const AttributeRun& run : view.textStorage().runs()) {
        if (!out.empty()) out += ' ';
        // Run ranges count UTF-16 units, so the piece is cut from the units and converted
        // afterwards; cutting the UTF-8 string would go wrong after the first character outside
        // ASCII.
        out += utf8(std::u16string_view(view.units()).substr(run.range.location, run.range.length)) + ":";
        const TextAttributes& a = run.attributes;
        if (a.foregroundColor == red) out += 'r';
        if (a.foregroundColor == blue) out += 'b';
        if (a.font == bold) out += 'B';
        // Letters add up, so a red bold run ends in "rB". An attribute this helper does not know
        // adds no letter.
        if (a.empty()) out += '-';
    }
    return out;
}

struct Styled : ::testing::Test {
    std::shared_ptr<EditableTextView> view = std::make_shared<EditableTextView>();
    // Members are initialised in the order they are declared, so the view exists when this lambda
    // runs; the bool is there to hold the call. In "plain red bold" the word "red" covers units 6
    // to 8 and "bold" 10 to 13, and the spaces stay without attributes.
    bool wired = [this] {
        view->allowsUndo = true;
        view->setString("plain red bold");
        view->textStorage().addAttributes(colour(red), {6, 3});
        view->textStorage().addAttributes({.font = bold}, {10, 4});
        return true;
    }();
    // Goes through the key path, not the storage, so the characters take the typing attributes and
    // can be undone.
    void type(const std::string& characters) { view->keyDown(KeyEvent{0, 0, characters}); }
};

TEST(TextStorage, SetReplacesAddMergesAndNeighboursJoin) {
    TextStorage storage;
    storage.replaceCharacters({0, 0}, u"a😀bcdef", {});
    EXPECT_FALSE(storage.hasAttributes());
    // Units are a 0, emoji 1 and 2, b 3, c 4, d 5, e 6, f 7. Red covers 1 to 4 and bold 3 to 5,
    // which gives five runs: a, the emoji, "bc" with both, "d", and "ef".
    storage.addAttributes(colour(red), {1, 4});  // the emoji is two units
    storage.addAttributes({.font = bold}, {3, 3});
    ASSERT_EQ(storage.runs().size(), 5u);
    EXPECT_EQ(storage.runs()[1], (AttributeRun{{1, 2}, colour(red)}));
    EXPECT_EQ(storage.runs()[2], (AttributeRun{{3, 2}, {.font = bold, .foregroundColor = red}}));
    EXPECT_EQ(storage.runs()[3], (AttributeRun{{5, 1}, {.font = bold}}));

    // Setting replaces every attribute: the middle becomes one run with its neighbour.
    storage.setAttributes({.font = bold}, {1, 4});
    ASSERT_EQ(storage.runs().size(), 3u);
    // Units 1 to 4 now equal unit 5, which was bold already, so both join as one run of five
    // units. Without joining there would be four runs.
    EXPECT_EQ(storage.runs()[1], (AttributeRun{{1, 5}, {.font = bold}}));
    EXPECT_EQ(storage.attributes(99), TextAttributes{}) << "past the end: the last unit's";

    // Ranges are kept inside the text; replacing takes the given attributes for the new units.
    storage.addAttributes(colour(blue), {6, 50});
    // The text has eight units, so a length of 50 from unit 6 is cut to 2.
    EXPECT_EQ(storage.runs().back(), (AttributeRun{{6, 2}, colour(blue)}));
    storage.replaceCharacters({0, 100}, u"", {});
    EXPECT_TRUE(storage.runs().empty());
    // An empty text has no last unit to fall back on, so the answer is no attributes.
    EXPECT_EQ(storage.attributes(0), TextAttributes{});
}

TEST(TextStorage, ABatchTellsItsEditsOnce) {
    TextStorage storage;
    int told = 0;
    storage.onEdited = [&] { ++told; };
    // Outside a batch an edit is told at once.
    storage.replaceCharacters({0, 0}, u"abc", {});
    EXPECT_EQ(told, 1);
    storage.beginEditing();
    storage.setAttributes(colour(red), {0, 3});
    storage.beginEditing();
    storage.addAttributes({.font = bold}, {0, 1});
    storage.endEditing();
    // Batches nest: the inner end closes one level and tells nothing, and the outer end tells both
    // edits together.
    EXPECT_EQ(told, 1);
    storage.endEditing();
    EXPECT_EQ(told, 2);
    storage.beginEditing();
    storage.endEditing();
    EXPECT_EQ(told, 2) << "a batch that changed nothing tells nothing";
}

TEST_F(Styled, TypingInsideARunKeepsItAndUndoBringsTheRunsBack) {
    const std::string before = shape(*view);
    // Pieces are joined by a space and a run may itself begin with one, hence the double space
    // before ":-".
    EXPECT_EQ(before, "plain :- red:r  :- bold:B");
    view->setSelectedRange({12, 0});  // inside "bold"
    // Moving the caret reloads the typing attributes from the text around it, here from "bold"
    // between "o" and "l".
    EXPECT_EQ(view->typingAttributes, TextAttributes{.font = bold});
    type("X");
    type("Y");
    EXPECT_EQ(shape(*view), "plain :- red:r  :- boXYld:B");
    view->setSelectedRange({7, 0});  // inside "red"
    type("é");
    EXPECT_EQ(view->string(), "plain réed boXYld");
    EXPECT_EQ(shape(*view), "plain :- réed:r  :- boXYld:B");

    // Deleting across runs shrinks both.
    view->setSelectedRange({8, 4});
    view->deleteBackward();
    EXPECT_EQ(shape(*view), "plain :- ré:r oXYld:B");

    view->undo();
    EXPECT_EQ(shape(*view), "plain :- réed:r  :- boXYld:B");
    // The first undo brought back the deleted text. These two take out "é" and then "XY": letters
    // typed one after another are one step, and moving the caret in between starts a new one.
    view->undo();
    view->undo();
    EXPECT_EQ(view->string(), "plain red bold");
    EXPECT_EQ(shape(*view), before);
    // One redo returns both "X" and "Y", with their bold.
    view->redo();
    EXPECT_EQ(shape(*view), "plain :- red:r  :- boXYld:B");

    // Selecting changes no run; a selection takes its first unit's attributes for typing.
    view->setSelectedRange({6, 8});
    EXPECT_EQ(view->typingAttributes, colour(red));
    EXPECT_EQ(shape(*view), "plain :- red:r  :- boXYld:B");
    type("Z");
    EXPECT_EQ(shape(*view), "plain :- Z:r ld:B");
}

TEST_F(Styled, ACompositionAndTextFromCodeCarryTheTypingAttributes) {
    view->setSelectedRange({3, 0});
    // Has to come after the caret is placed, because selecting overwrites the typing attributes.
    view->typingAttributes = colour(blue);
    view->setMarkedText("か", {1, 0});
    view->unmarkText();
    EXPECT_EQ(shape(*view), "pla:- か:b in :- red:r  :- bold:B");
    // The whole composition goes in one undo, and the two halves of "plain " are one run again.
    view->undo();
    EXPECT_EQ(shape(*view), "plain :- red:r  :- bold:B");

    view->typingAttributes = colour(red);
    view->setString("new");
    // The new text takes the typing attributes throughout; none of the old runs remain.
    EXPECT_EQ(shape(*view), "new:r");
}

TEST_F(Styled, EditsFromOutsideKeepTheSelectionInsideAndAreDrawn) {
    view->setSelectedRange({10, 4});
    int drawn = 0;
    // Registered after the selection is set, so the count covers the edits alone. The callback
    // holds a reference to a local, which is why it is taken off at the end.
    auto off = view->onNeedsDisplay([&] { ++drawn; });
    view->textStorage().beginEditing();
    view->textStorage().setAttributes({}, {0, view->length()});
    view->textStorage().addAttributes(colour(blue), {0, 5});
    view->textStorage().endEditing();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(shape(*view), "plain:b  red bold:-");
    // Leaves two of fourteen units. The selection at 10 to 13 lies wholly past the end, so it
    // becomes a caret at 2.
    view->textStorage().replaceCharacters({2, 12}, u"", {});
    EXPECT_EQ(view->string(), "pl");
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));
    off();
}

TEST_F(Styled, LineSpacingAddsBelowEachLineOfItsParagraph) {
    const double line = view->lineHeight();
    view->setString("one\ntwo\nthree");
    EXPECT_DOUBLE_EQ(view->usedHeight(), 3 * line);
    view->textStorage().addAttributes({.paragraphStyle = ParagraphStyle{3}}, {0, 8});  // the first two paragraphs
    // The eight units are "one\ntwo\n", two paragraphs of one line with 3 points added below each;
    // "three" adds nothing.
    EXPECT_DOUBLE_EQ(view->usedHeight(), 3 * line + 6);
}

TEST_F(Styled, IsDrawnAsItsRunsWithTheSelectionAndItsColours) {
    view->insertionPointColor = red;
    view->selectedTextAttributes = {.foregroundColor = blue, .backgroundColor = Color::hex("#ffcc00")};
    view->textStorage().addAttributes({.paragraphStyle = ParagraphStyle{3}}, {0, 5});
    // Three units go in at the front without attributes, so the runs move on by three: "plain"
    // starts at 3, "red" at 9 and "bold" at 13. The selection set next therefore covers "bo".
    view->textStorage().replaceCharacters({0, 0}, u"<&>", {});
    view->setSelectedRange({13, 2});
    const std::string drawn = view->html(ColorTraits(false, false));
    EXPECT_TRUE(drawn.starts_with("<div class=\"vx-native vx-textview vx-editable vx-styled vx-select-text\" contenteditable="))
        << drawn;
    // The end offset is exclusive: 13 plus 2 gives 15. The inserted characters must arrive
    // escaped, or the page would read them as markup.
    for (const char* piece : {" data-start=\"13\" data-end=\"15\"", "caret-color:rgba(255,0,0,1);",
                              "--vx-select:rgba(255,204,0,1);", "--vx-select-text:rgba(0,0,255,1);",
                              ">&lt;&amp;&gt;<span style=\"line-height:calc(1.2em + 3px);\">plain</span> <span style=\"color:rgba(255,0,0,1);\">red</span> <span",
                              "font-weight:600;\">bold</span><br class=\"vx-text-end\"></div>"})
        EXPECT_NE(drawn.find(piece), std::string::npos) << piece << "\n" << drawn;

    // A plain text stays a text area, unless it grows with its text in a scroll view.
    auto plain = std::make_shared<EditableTextView>();
    plain->setString("x");
    auto scroll = std::make_shared<NativeScrollView>();
    scroll->setDocumentView(plain);
    EXPECT_TRUE(plain->html(ColorTraits(false, false)).starts_with("<textarea"));
    auto scrollable = EditableTextView::scrollableTextView();
    auto grows = std::dynamic_pointer_cast<EditableTextView>(scrollable->documentView());
    // The document view comes back as a base type, so the cast is checked for null before the view
    // is used below.
    ASSERT_TRUE(grows && grows->isVerticallyResizable);
    EXPECT_TRUE(grows->html(ColorTraits(false, false)).starts_with("<div class=\"vx-native vx-textview vx-editable vx-styled\""));
}

}  // namespace
