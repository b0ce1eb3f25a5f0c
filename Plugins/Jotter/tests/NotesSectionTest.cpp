// The sidebar's notes section following the stage thread: saving across a switch, switching without
// edits, an emptied note, a deleted thread with its edit pending, nothing on the stage, the unload,
// and the view drawn headless.

#include "JotterFixture.h"

#include "Section/NotesSection.h"

#include "Kit/AppearanceCenter.h"
#include "UI/Driver.h"

namespace jotter::testing {
namespace {

// These tests drive the sidebar section's model by staging threads, setting text and moving a
// controlled clock, then compare the note files on disk. An edit is held for 500 ms before it is
// written, and the tests place events on either side of that deadline: a thread switch, a deletion
// or an unload. A switch and an unload write the pending edit at once, while deleting the edited
// thread drops it. The last test goes through the drawn view instead of the model.
class NotesSectionTest : public JotterFixture {
protected:
    NotesSectionTest() { activate(); }

    // This dereferences the plug-in's section, which is gone once the scope is disposed, so it
    // must not be called after an unload.
    NotesSectionModel& section() { return *plugin->section(); }
    vexo::ui::Rendered draw() {
        return vexo::ui::render(vexo::withVEXOAppearance(vexo::ui::View(NotesSection{plugin->section()})));
    }
};

TEST_F(NotesSectionTest, TypingInAThenStagingBSoonAfterWritesAsFileThenShowsB) {
    // B's file must exist before B is staged, because staging is what loads the note into the
    // section.
    vexo::base::writeFileAtomically(file("B"), "B's note");
    stage("A", "/src/a");
    EXPECT_EQ(section().folder(), "/src/a");
    section().setText("for A");
    // 200 ms is short of the 500 ms delay, so A's edit is still pending and only the switch to B
    // can have written it.
    advance(200ms);
    stage("B", "/src/b");
    EXPECT_EQ(contents(file("A")), "for A");
    EXPECT_EQ(section().thread().peek(), "B");
    EXPECT_EQ(section().folder(), "/src/b");
    EXPECT_EQ(section().text().peek(), "B's note");
    EXPECT_FALSE(section().hasPendingSave()) << "loading B's note schedules nothing";
    // A second is well past the delay, so a save wrongly scheduled by loading B would have run by
    // now.
    advance(1s);
    EXPECT_EQ(contents(file("B")), "B's note");
}

TEST_F(NotesSectionTest, SwitchingThreadsWithoutTypingWritesAndRemovesNothing) {
    vexo::base::writeFileAtomically(file("A"), "A's note");
    // The byte C3 opens a two-byte UTF-8 sequence and stands here alone, so the file is not valid
    // UTF-8. Writing back a decoded copy could change it, which makes any needless save visible.
    vexo::base::writeFileAtomically(file("C"), std::string("\xc3", 1));
    // The round covers a thread with a note, one without a file and one with unreadable text, and
    // A comes back at the end to be loaded a second time.
    for (const char* thread : {"A", "B", "C", "A"}) {
        stage(thread);
        advance(1s);
    }
    stage(std::nullopt);
    advance(1s);
    EXPECT_EQ(contents(file("A")), "A's note");
    EXPECT_FALSE(fs::exists(file("B")));
    EXPECT_EQ(contents(file("C")), std::string("\xc3", 1));
}

TEST_F(NotesSectionTest, AnEmptiedNoteRemovesItsFileHalfASecondLaterAndTypingBringsItBack) {
    vexo::base::writeFileAtomically(file("A"), "short");
    stage("A");
    section().setText("");
    // 499 ms and then 1 ms pin the deadline: the file is still there just before 500 ms and gone
    // exactly at it.
    advance(499ms);
    EXPECT_TRUE(fs::exists(file("A")));
    advance(1ms);
    EXPECT_FALSE(fs::exists(file("A")));
    section().setText("again");
    advance(500ms);
    EXPECT_EQ(contents(file("A")), "again");
}

TEST_F(NotesSectionTest, ADeletedThreadsPendingEditDoesNotBringItsFileBack) {
    vexo::base::writeFileAtomically(file("A"), "saved");
    stage("A");
    section().setText("saved and more");
    // At 100 ms the edit is pending and the file still holds "saved", so the deletion meets both
    // an old file and a newer unsaved text.
    advance(100ms);
    announceDeleted({"A"});
    EXPECT_FALSE(fs::exists(file("A")));
    advance(1s);
    EXPECT_FALSE(fs::exists(file("A"))) << "the pending save was dropped with the thread";
    EXPECT_EQ(trashed(), std::vector<std::string>{"A.md"});
    // The Trash receives the file as last written, not the pending "saved and more".
    EXPECT_EQ(contents(scratch / "data" / "Trash" / "files" / "A.md"), "saved");
    EXPECT_EQ(section().thread().peek(), "A") << "nothing else of the section changes";
    EXPECT_EQ(section().text().peek(), "saved and more");
}

TEST_F(NotesSectionTest, AnotherThreadsDeletionKeepsThePendingSave) {
    stage("A");
    section().setText("keep");
    // The pending save belongs to A, so a deletion that names only B must not cancel it.
    announceDeleted({"B"});
    advance(500ms);
    EXPECT_EQ(contents(file("A")), "keep");
}

TEST_F(NotesSectionTest, TextTypedWithNothingOnTheStageIsNeverWritten) {
    EXPECT_FALSE(section().thread().peek());
    EXPECT_FALSE(section().header());
    section().setText("nowhere");
    advance(1s);
    stage("A");
    // Text typed without a thread is not carried over to the next thread staged; A starts empty.
    EXPECT_EQ(section().text().peek(), "");
    // The notes folder may be missing or empty, and existence is tested first because is_empty
    // throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(notes) && !fs::is_empty(notes));
}

TEST_F(NotesSectionTest, UnloadingThePluginWritesThePendingSave) {
    stage("A");
    section().setText("before unload");
    // No time is advanced here, so disposing the scope has to write the edit itself before the
    // section goes away.
    scope->dispose();
    EXPECT_EQ(contents(file("A")), "before unload");
    EXPECT_FALSE(plugin->section());
}

TEST_F(NotesSectionTest, TheViewShowsThePlaceholderWhileEmptyAndTheStatusBelow) {
    const auto* registration = registered<vexo::Contribution::SidebarPanel>("notes.notes");
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->title, "Notes");
    EXPECT_EQ(registration->order, 30);
    EXPECT_TRUE(registration->section);

    stage("A");
    // The same drawing is queried again after each change below, so the test also shows that the
    // view follows its model without being drawn anew.
    vexo::ui::Rendered shown = draw();
    vexo::ui::Node placeholder = shown.find(vexo::ui::byText("Notes for this thread"));
    ASSERT_TRUE(placeholder.exists());
    EXPECT_FALSE(placeholder.isHittable()) << "clicks reach the editor beneath";
    const vexo::Appearance theme = vexo::AppearanceCenter::shared().current();
    EXPECT_EQ(placeholder.font().size, theme.type.body.size - 0.5);
    EXPECT_EQ(placeholder.color(), theme.colors.tertiaryText.resolve(vexo::ui::ColorTraits{}));

    vexo::ui::Node editor = shown.find(vexo::ui::byLabel("Notes"));
    ASSERT_TRUE(editor.exists());
    EXPECT_EQ(editor.font().design, vexo::ui::Font::Design::monospaced);
    // Setting the text through the drawn node exercises the view's own connection to the model,
    // which the tests above bypass by calling setText on the model.
    ASSERT_TRUE(editor.setText("typed in the sidebar"));
    EXPECT_EQ(section().text().peek(), "typed in the sidebar");
    EXPECT_FALSE(shown.find(vexo::ui::byText("Notes for this thread")).exists());
    advance(500ms);
    EXPECT_EQ(contents(file("A")), "typed in the sidebar");

    section().saveToRepo();
    EXPECT_TRUE(shown.find(vexo::ui::byText("Not in a git repository")).exists());
}

}  // namespace
}  // namespace jotter::testing
