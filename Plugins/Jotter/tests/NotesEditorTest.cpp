// The notes tab's editor on the manual clock: the debounced save, closing with a save pending, the
// title's status timers, the restored selection, the theme, and the command's enabled test.

#include "JotterFixture.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

namespace jotter::testing {
namespace {

// Runs the notes tab's editor inside the activated plug-in on the fake host. The constructor
// activates the plug-in, so a test puts note files on disk, opens a tab by its key and then types
// into the text view or calls the editor. Time moves only through advance(), which lets a test
// check the state one millisecond before a timer is due and again when it fires. Outcomes are read
// from the disk, the tab's titles, the log and the Trash folder.
class NotesEditorTest : public JotterFixture {
protected:
    NotesEditorTest() { activate(); }

    NotesTab openThread(const std::string& key, std::optional<vexo::TabContext::ViewState> viewState = {}) {
        // Gives state bytes such as {"key":"t1"}. The key is pasted in unescaped, so it must hold
        // no quote or backslash.
        return openTab(R"({"key":")" + key + R"("})", std::move(viewState));
    }
};

TEST_F(NotesEditorTest, ItOpensTheKeysFileAndTitlesTheTab) {
    vexo::base::writeFileAtomically(file("t1"), "first line\nsecond");
    // Neither byte can occur in UTF-8, so readNote() gives the empty text for this file.
    vexo::base::writeFileAtomically(file("bad"), std::string("\xff\xfe", 2));
    NotesTab tab = openThread("t1");
    EXPECT_EQ(editor(tab)->textView().string(), "first line\nsecond");
    EXPECT_EQ(tab.title(), "Notes");
    EXPECT_EQ(editor(openThread("missing"))->textView().string(), "");
    EXPECT_EQ(editor(openThread("bad"))->textView().string(), "") << "not UTF-8 reads as empty";
    EXPECT_EQ(contents(file("bad")), std::string("\xff\xfe", 2)) << "and is left alone until edited";
    // A tab without state bytes decodes to the workspace note.
    EXPECT_EQ(editor(openTab(std::nullopt))->file(), file("workspace"));
}

TEST_F(NotesEditorTest, TenQuickKeysWriteOnceHalfASecondAfterTheLast) {
    NotesTab tab = openThread("t1");
    vexo::ui::EditableTextView& text = editor(tab)->textView();
    for (char key : std::string("abcdefghij")) {
        text.insertText(std::string(1, key));
        // Each key comes 490 ms after the one before, 10 ms short of the delay, so it has to
        // restart the timer. Were the delay counted from the first key, the file would exist after
        // the second.
        advance(490ms);
        ASSERT_FALSE(fs::exists(file("t1"))) << "written before typing stopped, after " << key;
    }
    // With the 490 ms from the loop's last turn this makes 499 ms since the last key; the next
    // millisecond completes the 500.
    advance(9ms);
    EXPECT_FALSE(fs::exists(file("t1")));
    advance(1ms);
    EXPECT_EQ(contents(file("t1")), "abcdefghij");
    EXPECT_FALSE(editor(tab)->hasPendingSave());
}

TEST_F(NotesEditorTest, ClosingTheTabWithASavePendingWritesItAndLeavesTheEditors) {
    NotesTab tab = openThread("t1");
    editor(tab)->textView().insertText("last words");
    advance(100ms);
    close(tab);
    EXPECT_EQ(contents(file("t1")), "last words");
    EXPECT_TRUE(plugin->editors().empty());
    // Goes well past the time the save was due, to show that closing left no timer that changes
    // the file.
    advance(1s);
    EXPECT_EQ(contents(file("t1")), "last words");
}

// The tab differs here from the sidebar section, whose model removes the file of an emptied note.
TEST_F(NotesEditorTest, ClearingTheTextLeavesAnEmptyFile) {
    vexo::base::writeFileAtomically(file("t1"), "gone soon");
    NotesTab tab = openThread("t1");
    vexo::ui::EditableTextView& text = editor(tab)->textView();
    text.selectAll();
    text.deleteBackward();
    advance(500ms);
    EXPECT_EQ(contents(file("t1")), "");
}

TEST_F(NotesEditorTest, AFailedSaveIsLoggedAndTheNextChangeTriesAgain) {
    // The folder makes the read fail, so the tab opens empty, and then makes the atomic write fail
    // too.
    fs::create_directories(file("t1"));  // a folder where the file should go
    NotesTab tab = openThread("t1");
    vexo::ui::EditableTextView& text = editor(tab)->textView();
    text.insertText("kept");
    advance(500ms);
    ASSERT_EQ(logged("notes.save.failed").size(), 1u);
    EXPECT_TRUE(logged("notes.save.failed")[0].starts_with(file("t1").string() + ": "));
    EXPECT_EQ(text.string(), "kept");
    // The folder is empty, so a plain remove is enough. The next save writes the whole text, which
    // is why "kept" reaches the disk along with the "!".
    fs::remove(file("t1"));
    text.insertText("!");
    advance(500ms);
    EXPECT_EQ(contents(file("t1")), "kept!");
}

TEST_F(NotesEditorTest, AStatusClearsThreeSecondsAfterItWasShownUnlessANewerOneReplacedIt) {
    NotesTab tab = openThread("t1");
    std::shared_ptr<NotesEditor> notes = editor(tab);
    notes->show("first");
    EXPECT_EQ(tab.title(), "Notes \u2014 first");
    advance(1s);
    notes->show("second");
    // Three seconds after "first" but only two after "second". The 999 ms and 1 ms that follow
    // bring the second message to its own three seconds.
    advance(2s);
    EXPECT_EQ(tab.title(), "Notes \u2014 second") << "the first one's timer leaves the newer message";
    advance(999ms);
    EXPECT_EQ(tab.title(), "Notes \u2014 second");
    advance(1ms);
    EXPECT_EQ(tab.title(), "Notes");
    EXPECT_FALSE(notes->status());

    notes->show("again");
    advance(2s);
    notes->show("again");
    // Three seconds after the first "again" and one after the second: a repeated message does not
    // extend its time.
    advance(1s);
    EXPECT_EQ(tab.title(), "Notes") << "the same message clears three seconds after its first showing";
}

TEST_F(NotesEditorTest, TheSelectionIsSavedAndRestoredWhenItStillFits) {
    vexo::base::writeFileAtomically(file("t1"), "hello world");
    struct Case {
        std::string saved;
        vexo::ui::TextRange restored;
    };
    // The text has 11 characters, so {11, 0} is the caret at its end, both a valid saved value and
    // the fallback. [10,2] would end at 12 and does not fit, nor does a range starting at 20 or at
    // -1, and [1] lacks a length. Of several ranges the first that fits is restored.
    for (const Case& c : {Case{"[[2,3]]", {2, 3}}, Case{"[[11,0]]", {11, 0}}, Case{"[[10,2]]", {11, 0}},
                          Case{"[[20,1],[1,2]]", {1, 2}}, Case{"[[1,2],[3,4]]", {1, 2}}, Case{"[[1]]", {11, 0}},
                          Case{"[[-1,2]]", {11, 0}}}) {
        SCOPED_TRACE(c.saved);
        NotesTab tab = openThread("t1", vexo::TabContext::ViewState{{"selection", bytes(c.saved)}});
        tab.context->viewWasPlaced();
        EXPECT_EQ(editor(tab)->textView().selectedRange(), c.restored);
        close(tab);
    }
    NotesTab tab = openThread("t1");
    editor(tab)->textView().setSelectedRange({6, 5});
    std::optional<vexo::TabContext::ViewState> captured = tab.context->captureViewState();
    ASSERT_TRUE(captured);
    const vexo::Data& selection = captured->at("selection");
    EXPECT_EQ(std::string(selection.begin(), selection.end()), "[[6,5]]");
}

TEST_F(NotesEditorTest, TheThemeGivesTheMonospacedFontTheTextColourAndTheInsets) {
    NotesTab tab = openThread("t1");
    vexo::ui::EditableTextView& text = editor(tab)->textView();
    vexo::Appearance theme = vexo::Appearance::system();
    theme.type.mono = vexo::ui::FontSpec(17, vexo::ui::FontWeight::regular, vexo::ui::FontSpec::Design::monospaced);
    theme.colors.text = vexo::ui::Color::rgb(0.2, 0.4, 0.6);
    theme.metrics.contentPaddingH = 21;
    theme.controls.textSelection = vexo::ui::Color::rgb(1, 0, 0);
    vexo::AppearanceCenter::shared().apply(theme, std::nullopt);
    EXPECT_EQ(text.font, theme.type.mono.font());
    EXPECT_EQ(text.textColor, theme.colors.text);
    EXPECT_EQ(text.insertionPointColor, theme.colors.text);
    // The one horizontal padding value, 21, is expected on both axes.
    EXPECT_EQ(text.textContainerInset, (vexo::ui::Size{21, 21}));
    EXPECT_EQ(text.selectedTextAttributes.backgroundColor, theme.controls.textSelection);
    close(tab);
    // The appearance centre is shared by the whole process, so the system theme is put back for
    // the tests that run after this one.
    vexo::AppearanceCenter::shared().apply(vexo::Appearance::system(), std::nullopt);
}

TEST_F(NotesEditorTest, TheCommandIsEnabledWhileANotesTabHasFocus) {
    const auto* command = registered<vexo::Contribution::Command>("notes.saveToRepo");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->title, "Save Notes to Repo");
    EXPECT_FALSE(command->key);
    EXPECT_FALSE(command->menu);
    EXPECT_FALSE(command->isEnabled()) << "no tab has focus";
    host->fakeWorkspace->setFocusedTab(vexo::TabInfo{vexo::UUID::random(), "vexo.session", "Session"});
    EXPECT_FALSE(command->isEnabled()) << "another tab has focus";
    NotesTab tab = openThread("t1");
    host->fakeWorkspace->setFocusedTab(tab.context->tab());
    EXPECT_TRUE(command->isEnabled());
    // The state made by openThread() has a key but no folder, so there is no repository to look
    // for: the command beeps and shows a passing status.
    command->run();
    EXPECT_EQ(host->beeps, 1) << "a state without a folder";
    EXPECT_EQ(tab.title(), "Notes \u2014 not in a git repo");
    advance(3s);
    EXPECT_EQ(tab.title(), "Notes");
    close(tab);
    EXPECT_FALSE(command->isEnabled()) << "its tab closed";
}

TEST_F(NotesEditorTest, DeletingTheThreadClosesItsTabWithoutWritingAndTrashesTheFile) {
    vexo::base::writeFileAtomically(file("t1"), "saved before");
    NotesTab deleted = openThread("t1");
    NotesTab kept = openThread("t2");
    editor(deleted)->textView().insertText("unsaved ");
    editor(kept)->textView().insertText("kept");
    announceDeleted({"t1"});
    EXPECT_EQ(host->fakeWorkspace->closedTabs, std::vector<vexo::UUID>{deleted.context->tab().id});
    // Disposing the tab's scope writes a pending save, so "unsaved " must have been dropped by the
    // announcement already, or the file would come back here.
    close(deleted);  // as the host does once the tab is closed
    // Long enough for the save of "t2", due after 500 ms, which the deletion of "t1" must not
    // cancel.
    advance(1s);
    EXPECT_FALSE(fs::exists(file("t1")));
    ASSERT_EQ(trashed(), std::vector<std::string>{"t1.md"});
    EXPECT_EQ(contents(scratch / "data" / "Trash" / "files" / "t1.md"), "saved before");
    EXPECT_EQ(contents(file("t2")), "kept");

    announceDeleted({"t3"});
    EXPECT_TRUE(logged("notes.trash.failed").empty()) << "a thread without a notes file";
}

}  // namespace
}  // namespace jotter::testing
