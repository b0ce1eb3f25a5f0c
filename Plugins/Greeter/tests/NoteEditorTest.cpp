// The note editor in process on the fake host: what an edit saves and the title it gives, the text
// a tab opens with, the selection and scroll kept in the view state, and the theme followed.

#include "NoteEditor.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/TabContext.h"
#include "Testing/FakeHost.h"

#include "UI/NativeScrollView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::greeter {
namespace {

using vexo::testing::FakeHost;

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

class NoteEditorTest : public ::testing::Test {
protected:
    ~NoteEditorTest() override { AppearanceCenter::shared().apply(Appearance::system(), std::nullopt); }

    // An editor for a tab with `state`, its view state as the host kept it, placed in its window.
    std::shared_ptr<NoteEditor> open(std::optional<Data> state,
                                     std::optional<TabContext::ViewState> viewState = std::nullopt) {
        tabScope = scope->child("tab");
        tab = TabContext::make(
            TabInfo{UUID::random(), "greeter.note", "Note"}, tabScope, std::move(state), std::move(viewState),
            [this](const std::optional<Data>& saved) { saves.push_back(saved); },
            [this](const std::string& title) { titles.push_back(title); }, [this] { ++viewChanges; });
        auto editor = NoteEditor::make(tab);
        tab->viewWasPlaced();
        return editor;
    }

    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("greeter");
    std::shared_ptr<PluginScope> tabScope;
    std::shared_ptr<TabContext> tab;
    std::vector<std::optional<Data>> saves;
    std::vector<std::string> titles;
    int viewChanges = 0;
};

TEST(NoteTitle, IsTheFirstNonEmptyLineCutToFortyCharacters) {
    struct Case {
        std::string text;
        std::string title;
    };
    const std::string emoji = "😀";
    std::string fortyOne, forty, emojis, fortyEmojis, marks;
    for (int i = 0; i < 300; ++i) marks += "\xCC\x81";
    for (int i = 0; i < 41; ++i) {
        fortyOne += static_cast<char>('a' + i % 26);
        emojis += emoji;
        if (i < 40) forty += static_cast<char>('a' + i % 26), fortyEmojis += emoji;
    }
    for (const Case& c : {
             Case{"\n\nTwo words\nsecond line", "Two words"},
             Case{fortyOne + "\nmore", forty},
             Case{emojis, fortyEmojis},
             Case{"e\xCC\x81" + fortyOne, "e\xCC\x81" + forty.substr(0, 39)},
             Case{"", "Note"},
             Case{"\n\n\n", "Note"},
             Case{"   \nnext", "   "},
             // One character longer than the piece first converted.
             Case{"e" + marks + "fg\nnext", "e" + marks + "fg"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(noteTitle(ui::utf16(c.text)), c.title);
    }
}

TEST_F(NoteEditorTest, EveryEditSavesTheWholeTextAndRetitlesTheTab) {
    auto editor = open(std::nullopt);
    ui::EditableTextView& text = editor->textView();
    EXPECT_EQ(text.string(), "");
    EXPECT_FALSE(tab->hasUnreadState());

    text.insertText("\n\nTwo words\nsecond line");
    EXPECT_TRUE(tab->hasUnreadState());
    EXPECT_GT(viewChanges, 0) << "the host is told";
    EXPECT_EQ(tab->state(), bytes("\n\nTwo words\nsecond line"));
    EXPECT_EQ(titles.back(), "Two words");

    // Each key saves again, without waiting; the bytes are made when they are read.
    text.insertText("!");
    text.insertText("?");
    EXPECT_TRUE(tab->hasUnreadState());
    EXPECT_EQ(tab->state(), bytes("\n\nTwo words\nsecond line!?"));
    EXPECT_FALSE(tab->hasUnreadState());
    EXPECT_TRUE(saves.empty()) << "nothing is converted for the host until it reads the state";

    text.selectAll();
    text.deleteBackward();
    ASSERT_TRUE(tab->state().has_value());
    EXPECT_TRUE(tab->state()->empty());
    EXPECT_EQ(titles.back(), "Note");
}

TEST_F(NoteEditorTest, OpensWithItsStateAsTextAndWithNothingForBytesThatAreNotUTF8) {
    auto editor = open(bytes("Groceries\nmilk 🥛"));
    EXPECT_EQ(editor->textView().string(), "Groceries\nmilk 🥛");
    // Opening is no edit: nothing saved, the title the host gave kept.
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(titles.empty());

    auto broken = open(Data{'o', 'k', 0xC3, 0x28, 0xFF});
    EXPECT_EQ(broken->textView().string(), "");
    broken->textView().insertText("fresh");
    EXPECT_EQ(tab->state(), bytes("fresh"));
}

TEST_F(NoteEditorTest, TheSelectionAndScrollAreKeptInTheViewState) {
    auto editor = open(bytes("hello world"));
    ui::EditableTextView& text = editor->textView();
    const int before = viewChanges;
    text.setSelectedRange({6, 5});
    EXPECT_GT(viewChanges, before);

    std::optional<TabContext::ViewState> captured = tab->captureViewState();
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->at("selection"), bytes("[[6,5]]"));
    EXPECT_TRUE(captured->contains("scroll"));

    // A tab built again from that view state gets its selection back.
    auto again = open(bytes("hello world"), captured);
    EXPECT_EQ(again->textView().selectedRange(), (ui::TextRange{6, 5}));
}

TEST_F(NoteEditorTest, ASavedSelectionThatNoLongerFitsIsDropped) {
    struct Case {
        std::string saved;
        ui::TextRange selected;
    };
    // A new text view has its caret at the end of its text.
    for (const Case& c : {
             Case{"[[4,3]]", {4, 0}},
             Case{"[[2,1]]", {2, 1}},
             Case{"[[9,0],[1,2]]", {1, 2}},
             Case{"[[0,4]]", {0, 4}},
             Case{"[[-1,2],[3]]", {4, 0}},
             Case{"[[2,9223372036854775807]]", {4, 0}},
             Case{"\"nonsense\"", {4, 0}},
         }) {
        SCOPED_TRACE(c.saved);
        auto editor = open(bytes("abcd"), TabContext::ViewState{{"selection", bytes(c.saved)}});
        EXPECT_EQ(editor->textView().selectedRange(), c.selected);
    }
}

TEST_F(NoteEditorTest, AThemeChangeSetsTheFontColourAndInsetsAgainUntilTheTabCloses) {
    auto editor = open(bytes("note"));
    ui::EditableTextView& text = editor->textView();
    const Appearance system = Appearance::system();
    EXPECT_EQ(text.font, system.type.body.font());
    EXPECT_EQ(text.textColor, system.colors.text);
    EXPECT_EQ(text.textContainerInset, (ui::Size{system.metrics.contentPaddingH, system.metrics.contentPaddingV}));
    EXPECT_FALSE(text.drawsBackground);
    EXPECT_TRUE(text.allowsUndo);

    Appearance theme = system;
    theme.type.body = FontSpec(17, FontSpec::Weight::medium, FontSpec::Design::monospaced);
    theme.colors.text = ui::Color::hex("#336699");
    theme.metrics.contentPaddingH = 31;
    theme.metrics.contentPaddingV = 7;
    AppearanceCenter::shared().apply(theme, std::nullopt);
    EXPECT_EQ(text.font, theme.type.body.font());
    EXPECT_EQ(text.textColor, theme.colors.text);
    EXPECT_EQ(text.textContainerInset, (ui::Size{31, 7}));

    // Once the tab's scope is gone the editor goes with it, and later themes touch nothing.
    std::weak_ptr<NoteEditor> weak = editor;
    std::shared_ptr<ui::NativeScrollView> scroll = editor->scroll;
    editor.reset();
    tab.reset();
    tabScope->dispose();
    EXPECT_TRUE(weak.expired());
    AppearanceCenter::shared().apply(system, std::nullopt);
    EXPECT_EQ(static_cast<ui::EditableTextView&>(*scroll->documentView()).textContainerInset, (ui::Size{31, 7}));
}

}  // namespace
}  // namespace vexo::greeter
