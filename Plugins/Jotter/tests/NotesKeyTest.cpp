// Which keys reach a path: the key rule itself, and a key arriving through a tab state, the stage
// thread and a deletion. A file outside the notes folder is never written or trashed.

#include "JotterFixture.h"

#include "NotesKey.h"
#include "NotesState.h"

namespace jotter::testing {
namespace {

// One table of keys, each marked with whether it names a file, is run against the bare path rule,
// the decoding of a tab's state, an opened tab, a staged thread and a deletion announcement. A
// refused key has a different outcome at each level: no path, the workspace note, no thread, or
// nothing trashed. The plug-in tests share a fixture that plants files exactly where "../x" and
// "a/b" would land and reads them back afterwards, so a key that slipped through as a path would
// show up as changed or missing content.
struct KeyCase {
    std::string key;
    bool names;  // whether it names a file in the notes folder
};

std::vector<KeyCase> keyCases() {
    // The explicit length 3 keeps the NUL inside the last key; built from the literal alone, the
    // string would end at the NUL and become the one-letter key "a".
    return {
        {"workspace", true},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
    };
}

std::string printable(const std::string& key) {
    std::string shown;
    // A NUL becomes the two characters \0, so the last key is shown as key "a\0b" with no raw NUL
    // in the trace. One test also uses this text as the note it types.
    for (char c : key) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return "key \"" + shown + "\"";
}

TEST(NotesKey, AKeyNamesAFileOnlyAsOnePlainComponent) {
    const fs::path folder = "/data/notes";
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(printable(c.key));
        std::optional<fs::path> file = notesFile(folder, c.key);
        ASSERT_EQ(file.has_value(), c.names);
        if (file) {
            // The extension is appended to the key as text, so "workspace" gives
            // /data/notes/workspace.md.
            EXPECT_EQ(*file, folder / (c.key + ".md"));
        }
    }
}

TEST(NotesKey, ATabStateWithAKeyThatNamesNoFileReadsAsTheWorkspaceNote) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(printable(c.key));
        vexo::Data state = vexo::encodeJSON(NotesState{c.key, "/src/app"});
        NotesState read = NotesState::decode(state);
        // A refused key discards the folder with it: "../x" with "/src/app" must read as the
        // workspace note without a folder, not as the workspace note tied to /src/app.
        const NotesState expected = c.names ? NotesState{c.key, "/src/app"} : NotesState{"workspace", std::nullopt};
        EXPECT_EQ(read, expected);
    }
    struct Bytes {
        std::optional<std::string> text;
        NotesState read;
    };
    // An absent state, a wrong top-level type, a key that is not a string and text that is not
    // JSON each fall back to the workspace note. An unknown field does not: it is ignored and the
    // key beside it still counts.
    for (const Bytes& c : {Bytes{std::nullopt, {"workspace", {}}}, Bytes{"[1]", {"workspace", {}}},
                           Bytes{R"({"key":7})", {"workspace", {}}}, Bytes{"not json", {"workspace", {}}},
                           Bytes{R"({"key":"t1","other":true})", {"t1", {}}},
                           Bytes{R"({"key":"t1","folder":"/src/app"})", {"t1", "/src/app"}}}) {
        SCOPED_TRACE(c.text.value_or("no state"));
        EXPECT_EQ(NotesState::decode(c.text ? std::optional(bytes(*c.text)) : std::nullopt), c.read);
    }
}

TEST(NotesKey, AStateIsWrittenWithItsKeyFirstAndWithoutAnAbsentFolder) {
    const vexo::Data both = vexo::encodeJSON(NotesState{"t1", "/src/app"});
    // The comparison is on exact bytes, so the field order and the escaped slashes are both part
    // of what is checked.
    EXPECT_EQ(std::string(both.begin(), both.end()), R"({"key":"t1","folder":"\/src\/app"})");
    const vexo::Data bare = vexo::encodeJSON(NotesState{"t1", std::nullopt});
    // A missing folder is left out altogether rather than written as null.
    EXPECT_EQ(std::string(bare.begin(), bare.end()), R"({"key":"t1"})");
}

class NotesKeyThroughThePlugin : public JotterFixture {
protected:
    // A file just outside the notes folder that "../x" would name, and one inside it that "a/b" would.
    fs::path outside = scratch / "x.md";
    fs::path nested = notes / "a" / "b.md";

    NotesKeyThroughThePlugin() {
        // The "a" folder has to exist, or "a/b" would have no real file to hit and a wrongly
        // accepted key could fail for that reason alone.
        fs::create_directories(nested.parent_path());
        vexo::base::writeFileAtomically(outside, "keep me");
        vexo::base::writeFileAtomically(nested, "keep me too");
    }
    // Comparing contents catches an overwrite and an emptied file as well as a removal.
    void expectUntouched() {
        EXPECT_EQ(contents(outside), "keep me");
        EXPECT_EQ(contents(nested), "keep me too");
    }
};

TEST_F(NotesKeyThroughThePlugin, ATabWithABadKeyEditsTheWorkspaceNote) {
    activate();
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(printable(c.key));
        vexo::Data state = vexo::encodeJSON(NotesState{c.key, std::nullopt});
        NotesTab tab = openTab(std::string(state.begin(), state.end()));
        std::shared_ptr<NotesEditor> opened = editor(tab);
        ASSERT_TRUE(opened);
        // Every refused key opens the same file as the key "workspace", so the edits of those
        // rounds land in one note.
        EXPECT_EQ(opened->file(), file(c.names ? c.key : "workspace"));
        opened->textView().insertText(c.key.empty() ? "-" : "written");
        close(tab);
        expectUntouched();
    }
    // The test itself never advances the clock, so closing the tabs has to be enough to get the
    // typed text written.
    EXPECT_TRUE(fs::exists(file("workspace")));
}

TEST_F(NotesKeyThroughThePlugin, AStageThreadWithABadIdIsFollowedAsNoThread) {
    activate();
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(printable(c.key));
        stage(c.key);
        const std::shared_ptr<NotesSectionModel>& section = plugin->section();
        EXPECT_EQ(section->thread().peek(), c.names ? std::optional(c.key) : std::nullopt);
        EXPECT_EQ(section->header().has_value(), c.names);
        // Text is typed for refused ids too. With no thread followed it has nowhere to go, and the
        // check at the end of the round confirms that it did not reach the planted files.
        section->setText("typed for " + printable(c.key));
        advance(500ms);
        if (c.names) {
            EXPECT_EQ(contents(file(c.key)), "typed for " + printable(c.key));
        }
        // Clearing the stage makes each round start without a thread, so a round cannot pass on
        // what the previous one left staged.
        stage(std::nullopt);
        expectUntouched();
    }
}

TEST_F(NotesKeyThroughThePlugin, ADeletedIdThatNamesNoFileTrashesNothing) {
    activate();
    for (const KeyCase& c : keyCases()) {
        if (c.names) continue;
        SCOPED_TRACE(printable(c.key));
        announceDeleted({c.key});
    }
    expectUntouched();
    EXPECT_TRUE(trashed().empty());
    // A refused id is skipped before a move is tried, so it must not be logged as a failed one
    // either.
    EXPECT_TRUE(logged("notes.trash.failed").empty());

    const std::string thread = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    vexo::base::writeFileAtomically(file(thread), "old");
    vexo::base::writeFileAtomically(file("workspace"), "kept");
    // One announcement mixes a real thread, the workspace key and a refused key. "workspace"
    // passes the key rule, so it needs its own exclusion from deletion; only the first of the
    // three may reach the Trash.
    announceDeleted({thread, "workspace", "../x"});
    EXPECT_FALSE(fs::exists(file(thread)));
    EXPECT_EQ(trashed(), std::vector<std::string>{thread + ".md"});
    EXPECT_EQ(contents(file("workspace")), "kept") << "the workspace note is never trashed";
    expectUntouched();
}

}  // namespace
}  // namespace jotter::testing
