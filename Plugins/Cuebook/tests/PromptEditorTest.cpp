// The prompt editor on the manual clock: when it writes, what it takes in from disk, its colours
// and its focus.

#include "CuebookFixture.h"

#include "Editor/MarkdownStyle.h"
#include "Editor/PromptEditor.h"
#include "Views/LibraryState.h"

#include "UI/NativeScrollView.h"

#include <chrono>

namespace cuebook::testing {
namespace {

using namespace std::chrono_literals;

class PromptEditorTest : public CuebookFixture {
protected:
    PromptEditorTest() {
        scratch.file("lib/a.md", "# A\n");
        make().add((scratch / "lib").string());
        settled(1);
        state = std::make_shared<LibraryState>(store);
        scroll = PromptEditor::make(parent());
    }
    PromptEditor::Parent parent() { return {store, state, *prompt("a.md"), appearance}; }
    vexo::ui::EditableTextView& text() {
        return dynamic_cast<vexo::ui::EditableTextView&>(*scroll->documentView());
    }
    std::string onDisk() const { return vexo::base::readTextFile(scratch / "lib" / "a.md"); }
    // Changes the file behind the editor's back, so a later write shows.
    void overwriteBehind(const std::string& text) { vexo::base::writeFileAtomically(scratch / "lib" / "a.md", text); }

    const vexo::Appearance appearance = vexo::Appearance::system();
    std::shared_ptr<LibraryState> state;
    std::shared_ptr<vexo::ui::NativeScrollView> scroll;
};

TEST_F(PromptEditorTest, WritesOnceHalfASecondAfterTypingStops) {
    text().setSelectedRange({text().length(), 0});
    for (const char* typed : {"x", "y", "z"}) {
        text().insertText(typed);
        fixture.loop.advance(400ms);
    }
    EXPECT_EQ(onDisk(), "# A\n");
    fixture.loop.advance(100ms);
    EXPECT_EQ(onDisk(), "# A\nxyz");
    EXPECT_EQ(prompt("a.md")->body, "# A\nxyz");

    overwriteBehind("outside\n");
    fixture.loop.advance(5s);
    EXPECT_EQ(onDisk(), "outside\n");
}

TEST_F(PromptEditorTest, UndoingBackToTheSavedTextWritesNothing) {
    text().insertText("x");
    text().undo();
    EXPECT_EQ(text().string(), "# A\n");
    overwriteBehind("outside\n");
    fixture.loop.advance(2s);
    EXPECT_EQ(onDisk(), "outside\n");
}

TEST_F(PromptEditorTest, FlushAndTearingDownWriteAtOnce) {
    text().insertText("x");
    state->flush();
    EXPECT_EQ(onDisk(), "# A\nx");
    text().insertText("y");
    scroll.reset();
    EXPECT_EQ(onDisk(), "# A\nxy");
    state->flush();  // the editor is gone: nothing
}

TEST_F(PromptEditorTest, TakesInAnOutsideChangeOnlyWithNothingUnsaved) {
    text().setSelectedRange({2, 1});
    PromptEditor::Parent changed = parent();
    changed.prompt.body = "## Changed heading\n";
    auto editor = std::static_pointer_cast<PromptEditor>(text().delegate.lock());
    ASSERT_TRUE(editor);
    editor->update(changed);
    EXPECT_EQ(text().string(), "## Changed heading\n");
    EXPECT_EQ(text().selectedRange(), (vexo::ui::TextRange{2, 1}));
    EXPECT_EQ(text().textStorage().attributes(3).foregroundColor, appearance.palette.yellow);

    // A body shorter than the selection: the caret stays inside the text.
    changed.prompt.body = "#";
    editor->update(changed);
    EXPECT_EQ(text().string(), "#");
    EXPECT_LE(text().selectedRange().end(), text().length());

    text().insertText("typed");
    changed.prompt.body = "from disk\n";
    editor->update(changed);
    EXPECT_NE(text().string().find("typed"), std::string::npos);
    fixture.loop.advance(500ms);
    EXPECT_NE(onDisk().find("typed"), std::string::npos);
}

TEST_F(PromptEditorTest, AFocusRequestPutsTheCaretAtTheEnd) {
    text().setSelectedRange({0, 0});
    auto editor = std::static_pointer_cast<PromptEditor>(text().delegate.lock());
    editor->update(parent());
    fixture.loop.runUntilIdle();
    EXPECT_EQ(text().selectedRange(), (vexo::ui::TextRange{0, 0}));  // only requests made later count

    state->focusEditor.mutate([](std::int64_t& count) { ++count; });
    editor->update(parent());
    fixture.loop.runUntilIdle();
    EXPECT_EQ(text().selectedRange(), (vexo::ui::TextRange{text().length(), 0}));
}

TEST_F(PromptEditorTest, TypingRestylesAndTypingAttributesAreTheBase) {
    text().setSelectedRange({0, 0});
    text().insertText("# ");
    EXPECT_EQ(text().textStorage().attributes(3).foregroundColor, appearance.palette.yellow);
    EXPECT_EQ(text().typingAttributes, MarkdownStyle::base(appearance));
}

}  // namespace
}  // namespace cuebook::testing
