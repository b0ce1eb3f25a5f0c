// The window state: selection and the leaving rule, leaving the window, new prompts, and the
// confirmed move to the Trash.

#include "CuebookFixture.h"

#include "Views/LibraryState.h"

#include <gmock/gmock.h>

namespace cuebook::testing {
namespace {

using ::testing::ElementsAre;

class LibraryStateTest : public CuebookFixture {
protected:
    // Two libraries, "one" and "two", holding the files.
    void libraries(std::vector<std::pair<std::string, std::string>> files) {
        for (const auto& [name, text] : files) scratch.file(name, text);
        fs::create_directories(scratch / "one");
        fs::create_directories(scratch / "two");
        make().add((scratch / "one").string());
        store->add((scratch / "two").string());
        settled(2);
        one = store->libraries.peek()[0].id;
        two = store->libraries.peek()[1].id;
        state = std::make_shared<LibraryState>(store);
        state->flush = [this] { ++flushes; };
    }
    std::string idOf(const vexo::UUID& library, const std::string& relative) const {
        return library.toString() + "/" + relative;
    }

    std::shared_ptr<LibraryState> state;
    vexo::UUID one, two;
    int flushes = 0;
};

TEST_F(LibraryStateTest, LeavingAnUntitledPromptNamesItsFileAfterItsTitle) {
    libraries({{"one/untitled-2.md", "# Weekly Review\n"}, {"one/Untitled.md", "# Capital\n"}, {"one/b.md", "# B\n"}});
    state->select(idOf(one, "untitled-2.md"));
    EXPECT_EQ(flushes, 1);
    state->select(idOf(one, "untitled-2.md"));  // the same value: nothing at all
    EXPECT_EQ(flushes, 1);

    state->select(idOf(one, "b.md"));
    EXPECT_EQ(flushes, 2);
    EXPECT_TRUE(fs::exists(scratch / "one" / "weekly-review.md"));
    EXPECT_EQ(state->selected(), idOf(one, "b.md"));

    state->select(idOf(one, "Untitled.md"));
    state->select(std::nullopt);
    EXPECT_TRUE(fs::exists(scratch / "one" / "Untitled.md"));
    EXPECT_EQ(flushes, 4);
}

TEST_F(LibraryStateTest, LeavingTheWindowDropsASelectionRenamedAway) {
    libraries({{"one/untitled.md", "# Plan\n"}});
    state->select(idOf(one, "untitled.md"));
    state->leave();
    EXPECT_TRUE(fs::exists(scratch / "one" / "plan.md"));
    EXPECT_EQ(state->selected(), std::nullopt);

    const int before = flushes;
    state->leave();  // nothing selected: still flushes
    EXPECT_EQ(flushes, before + 1);
}

TEST_F(LibraryStateTest, NewPromptsChooseLibraryAndSection) {
    libraries({{"one/team/a.md", "# A\n"}, {"one/skills/s/SKILL.md", "# S\n"}, {"two/x.md", "# X\n"}});
    // The selected prompt's library and section.
    state->select(idOf(one, "team/a.md"));
    state->query.set("zzz");
    const std::int64_t focus = state->focusEditor.peek();
    state->newPrompt(std::nullopt, std::nullopt);
    EXPECT_EQ(state->selected(), idOf(one, "team/untitled.md"));
    EXPECT_EQ(state->query.peek(), "");
    EXPECT_EQ(state->focusEditor.peek(), focus + 1);

    // An explicit empty section: the top level.
    state->select(idOf(one, "team/a.md"));
    state->newPrompt(std::nullopt, std::vector<std::string>{});
    EXPECT_EQ(state->selected(), idOf(one, "untitled.md"));

    // A skill selected: the top level of its library.
    state->select(idOf(one, "skills/s/SKILL.md"));
    state->newPrompt(std::nullopt, std::nullopt);
    EXPECT_EQ(state->selected(), idOf(one, "untitled-2.md"));

    // The scope wins over the selection, whose section is then not used.
    state->select(idOf(one, "team/a.md"));
    state->scope.set(two);
    state->newPrompt(std::nullopt, std::nullopt);
    EXPECT_EQ(state->selected(), idOf(two, "untitled.md"));
}

TEST_F(LibraryStateTest, WithNoLibraryToCreateInNothingChanges) {
    libraries({});
    store->libraries.set({});
    state->newPrompt(std::nullopt, std::nullopt);
    EXPECT_EQ(state->selected(), std::nullopt);
    EXPECT_EQ(state->focusEditor.peek(), 0);
}

TEST_F(LibraryStateTest, DeletingAJustRenamedUntitledPromptTrashesIt) {
    libraries({{"one/untitled.md", "# Draft\n"}, {"one/b.md", "# B\n"}});
    state->select(idOf(one, "untitled.md"));
    // Confirmed while selected: leaving it must not rename it away from the confirmed file.
    state->deleting.set(*prompt("untitled.md"));
    state->trashDeleting();
    EXPECT_EQ(state->selected(), std::nullopt);
    EXPECT_FALSE(fs::exists(scratch / "one" / "untitled.md"));
    EXPECT_FALSE(fs::exists(scratch / "one" / "draft.md"));
    EXPECT_THAT(trashed(), ElementsAre("untitled.md"));
    EXPECT_FALSE(store->error.peek());
    state->deleting.set(std::nullopt);  // the confirmation closes

    // Renamed by an earlier leaving, then confirmed: the file under its new name goes.
    store->write(*prompt("b.md"), "# B\n");
    std::optional<Prompt> made = store->create(one, {});
    state->select(made->id());
    store->write(*prompt("untitled.md"), "# Later\n");
    state->select(idOf(one, "b.md"));
    ASSERT_TRUE(prompt("later.md"));
    state->deleting.set(*prompt("later.md"));
    state->trashDeleting();
    EXPECT_FALSE(fs::exists(scratch / "one" / "later.md"));
    EXPECT_EQ(state->selected(), idOf(one, "b.md"));
}

}  // namespace
}  // namespace cuebook::testing
