// The library window, headless: the empty state and the first-prompt rule, the sidebar's search,
// sections and Delete, the delete confirmation, the error alert, the commit sheet, the controls'
// menus, the detail's header and copy mark, and the global instructions banner.

#include "CuebookFixture.h"

#include "Views/GlobalBanner.h"
#include "Views/LibraryControls.h"
#include "Views/LibraryState.h"
#include "Views/LibraryView.h"
#include "Views/PromptDetail.h"
#include "Views/PromptSidebar.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Pasteboard.h"

#include "Base/DateText.h"

#include "UI/Driver.h"
#include "UI/Keyboard.h"
#include "UI/ViewNode.h"

#include <gmock/gmock.h>

#include <chrono>

namespace cuebook::testing {
namespace {

using ::testing::ElementsAre;
using vexo::ui::byLabel;
using vexo::ui::byRole;
using vexo::ui::bySymbol;
using vexo::ui::byText;
using vexo::ui::Role;

// Renders the library window, or one of its parts, without a screen, taps and types in the
// resulting tree, and checks the outcome in the tree, the store, the shared view state and the
// files on disk. A test calls libraries() first, because it builds the store and the state that
// the views are made from. The views and the test hold the same two objects, so a change made by a
// tap shows up in the state, and a value set on the state or the store shows up in the next
// lookup.
class LibraryViewTest : public CuebookFixture {
protected:
    // The general pasteboard outlives a single test, so it is emptied here; otherwise text copied
    // earlier could satisfy a check on copying.
    LibraryViewTest() { vexo::ui::Pasteboard::general().clearContents(); }

    // Libraries made from folders of the scratch folder, holding the files.
    void libraries(const std::vector<std::string>& folders, const std::vector<std::pair<std::string, std::string>>& files) {
        // The files are written before the folders are added, so the load that follows an add
        // finds them.
        for (const auto& [name, text] : files) scratch.file(name, text);
        make();
        for (const std::string& folder : folders) {
            // Makes the folder of a library that was given no files; for one that already holds
            // files this changes nothing.
            fs::create_directories(scratch / folder);
            store->add((scratch / folder).string());
        }
        // Waits with a count of one per added folder. The state is made after that, so the first
        // render already sees the loaded prompts.
        settled(static_cast<std::int64_t>(folders.size()));
        state = std::make_shared<LibraryState>(store);
        // Stands in for opening the library management, so a test can count the requests. It
        // captures the fixture, so the state must not call it once the fixture is gone.
        state->manage = [this] { ++manages; };
    }
    vexo::ui::Rendered show(vexo::ui::View view) {
        vexo::ui::EnvironmentValues values;
        values.set(vexo::vexoAppearance, vexo::Appearance::system());
        return vexo::ui::render(std::move(view), std::move(values), {980, 680});
    }
    vexo::ui::Rendered window() { return show(vexo::ui::View(LibraryView(store, state))); }
    // Builds a prompt's id as the store does: the library's UUID, a slash and the path inside the
    // library. The index is the position in the store's list and is not checked, so the library
    // must have been added.
    std::string idOf(std::size_t library, const std::string& relative) const {
        return store->libraries.peek()[library].id.toString() + "/" + relative;
    }
    // Lists the titles on show by asking for each stored prompt's title as static text. The order
    // is therefore the store's and not that of the rows, and two prompts with the same title would
    // both count if one were visible.
    std::vector<std::string> rowTitles(const vexo::ui::Rendered& shown) const {
        std::vector<std::string> titles;
        for (const Prompt& prompt : store->prompts.peek())
            if (shown.find(byText(prompt.title) && byRole(Role::staticText)).exists()) titles.push_back(prompt.title);
        return titles;
    }

    std::shared_ptr<LibraryState> state;
    int manages = 0;
};

TEST_F(LibraryViewTest, AnEmptyLibraryShowsTheEmptyStateAndTheFirstPromptRulePrefersGlobalInstructions) {
    libraries({"one"}, {});
    auto shown = window();
    EXPECT_TRUE(shown.find(byText("No prompts yet.")).exists());
    EXPECT_TRUE(shown.find(byLabel("Libraries\u2026")).tap());
    EXPECT_EQ(manages, 1);
    EXPECT_FALSE(state->selected());

    // By path a.md sorts before global/AGENTS.md, so picking the second shows that the global file
    // is preferred and not merely first.
    scratch.file("one/a.md", "# Alpha\n");
    scratch.file("one/global/AGENTS.md", "# Everyone\n");
    reloaded();
    shown.tree();  // the window redraws, and the rule sees more prompts
    EXPECT_EQ(state->selected(), idOf(0, "global/AGENTS.md"));
    EXPECT_TRUE(shown.find(byText("one \u00b7 global/AGENTS.md \u00b7 loaded by every session on this computer")).exists());

    state->select(idOf(0, "gone.md"));  // a selection whose prompt vanished stays
    EXPECT_TRUE(shown.find(byText("Pick a prompt.")).exists());
    // The selected id names no prompt, so there is no section to follow and the new file lands at
    // the library's top level. It becomes the selection, and the focus counter goes up to ask for
    // the editor's focus.
    EXPECT_TRUE(shown.find(byLabel("New Prompt") && byRole(Role::button)).tap());
    EXPECT_TRUE(fs::exists(scratch / "one" / "untitled.md"));
    EXPECT_EQ(state->selected(), idOf(0, "untitled.md"));
    EXPECT_EQ(state->focusEditor.peek(), 1);
}

TEST_F(LibraryViewTest, TheSidebarSearchesGroupsAndHeadsLibraries) {
    // Six prompts in two libraries: one at the top level, one two folders deep, two in folders
    // that differ in case, one global, and one in the second library.
    libraries({"one", "two"}, {{"one/code.md", "# Code review\n"},
                               {"one/api-docs/how-to/use.md", "# Use\n"},
                               {"one/Zeta/z.md", "# Zed\n"},
                               {"one/alpha/a.md", "# Ay\nneedle\n"},
                               {"one/global/AGENTS.md", "# Everyone\n"},
                               {"two/other.md", "# Other\n"}});
    auto shown = show(vexo::ui::View(PromptSidebar(store, state)));
    EXPECT_TRUE(shown.find(byText("Global")).exists());
    // A nested folder becomes one heading: hyphens turn into spaces, words get a capital, and the
    // levels are joined by an angle mark, so api-docs/how-to reads Api Docs › How To.
    EXPECT_TRUE(shown.find(byText("Api Docs \u203a How To")).exists());
    EXPECT_EQ(shown.findAll(bySymbol("books.vertical")).size(), 2U);  // two libraries: headings
    EXPECT_EQ(std::get<vexo::ui::TextFieldContent>(shown.find(byLabel("Search")).element().node().content).placeholder,
              "Search 6 prompts");

    // The blanks around the word and its case are ignored, so this finds Code review.
    shown.find(byLabel("Search")).type("  Review\t");
    EXPECT_THAT(rowTitles(shown), ElementsAre("Code review"));
    EXPECT_EQ(shown.findAll(bySymbol("books.vertical")).size(), 1U);  // only the library that matches

    shown.find(byLabel("Search")).setText("alpha");  // only in the relative path
    EXPECT_THAT(rowTitles(shown), ElementsAre("Ay"));
    shown.find(byLabel("Search")).setText("NEEDLE");  // only in the body
    EXPECT_THAT(rowTitles(shown), ElementsAre("Ay"));

    // A single blank is still a query, so the Clear button is there to be tapped, and clearing
    // brings back all six rows.
    shown.find(byLabel("Search")).setText(" ");
    ASSERT_TRUE(shown.find(byLabel("Clear")).tap());
    EXPECT_EQ(state->query.peek(), "");
    EXPECT_EQ(rowTitles(shown).size(), 6U);

    // Narrowing to the second library leaves its one prompt and takes the first library's sections
    // away with their rows.
    state->scope.set(store->libraries.peek()[1].id);
    EXPECT_THAT(rowTitles(shown), ElementsAre("Other"));
    EXPECT_FALSE(shown.find(byText("Global")).exists());  // its library is not shown
}

TEST_F(LibraryViewTest, DeleteAsksForPromptsOnlyAndTheConfirmationTrashesTheSelectedPrompt) {
    libraries({"one"}, {{"one/a.md", "# Alpha\n"}, {"one/skills/s/SKILL.md", "# Skill\n"}, {"one/global/AGENTS.md", "# G\n"}});
    auto shown = window();
    // The first render has already picked the global prompt, so the Delete key below acts on it.
    // If this failed, the next check would prove nothing.
    ASSERT_EQ(state->selected(), idOf(0, "global/AGENTS.md"));
    shown.key({vexo::ui::KeyEquivalent::deleteKey(), vexo::ui::EventModifiers::none});
    EXPECT_FALSE(state->deleting.peek());  // global instructions are never deleted

    // Deleting a skill takes its folder and not just SKILL.md, so the confirmation carries a
    // different text. Cancelling clears the pending prompt and leaves the folder in place.
    state->select(idOf(0, "skills/s/SKILL.md"));
    EXPECT_TRUE(shown.key({vexo::ui::KeyEquivalent::deleteKey(), vexo::ui::EventModifiers::none}));
    EXPECT_TRUE(shown.find(byText("Move \u201cSkill\u201d to the Trash?")).exists());
    EXPECT_TRUE(shown.find(byText("The skill's whole folder goes with it.")).exists());
    ASSERT_TRUE(shown.find(byLabel("Cancel")).tap());
    EXPECT_FALSE(state->deleting.peek());
    EXPECT_TRUE(fs::exists(scratch / "one" / "skills" / "s"));

    state->select(idOf(0, "a.md"));
    shown.find(byLabel("Move to Trash") && byRole(Role::button)).tap();
    EXPECT_TRUE(shown.find(byText("Its file goes to the Trash; a repo library still has it in its history.")).exists());
    // The detail's button and the confirmation's button have the same label. The last match is the
    // confirmation's; the first would ask again instead of deleting.
    ASSERT_TRUE(shown.findAll(byLabel("Move to Trash") && byRole(Role::button)).back().tap());
    EXPECT_FALSE(state->deleting.peek());
    EXPECT_FALSE(fs::exists(scratch / "one" / "a.md"));
    EXPECT_THAT(trashed(), ElementsAre("a.md"));
    shown.tree();  // the rule picks again once the prompt is gone
    EXPECT_EQ(state->selected(), idOf(0, "global/AGENTS.md"));
}

TEST_F(LibraryViewTest, TheErrorAlertShowsTheStoresMessageUntilOK) {
    libraries({"one"}, {});
    auto shown = window();
    EXPECT_FALSE(shown.find(byText("Couldn't do that")).exists());
    // The alert is driven by the store's error value alone, so the test sets it directly instead
    // of making an operation fail. OK must clear that value, or the alert would stay.
    store->error.set("Couldn't create the prompt: no room");
    EXPECT_TRUE(shown.find(byText("Couldn't do that")).exists());
    EXPECT_TRUE(shown.find(byText("Couldn't create the prompt: no room")).exists());
    ASSERT_TRUE(shown.find(byLabel("OK")).tap());
    EXPECT_FALSE(store->error.peek());
    EXPECT_FALSE(shown.find(byText("Couldn't do that")).exists());
}

TEST_F(LibraryViewTest, TheCommitSheetNeedsAMessageAndClosesAtOnce) {
    libraries({"one"}, {{"one/a.md", "# Alpha\n"}});
    auto shown = window();
    // The message is filled in before the sheet opens, so the button's first state is judged on a
    // text of blanks alone.
    state->message.set(" \t ");
    // The sheet is open for as long as this holds a library's id.
    state->committing.set(store->libraries.peek()[0].id);
    EXPECT_TRUE(shown.find(byText("Commit and push one")).exists());
    EXPECT_FALSE(shown.find(byLabel("Commit and Push")).isEnabled());
    shown.find(byLabel("Message")).setText("\n");  // line breaks are a message
    EXPECT_TRUE(shown.find(byLabel("Commit and Push")).isEnabled());
    EXPECT_EQ(shown.find(byLabel("Cancel")).keyboardShortcut(), vexo::ui::KeyboardShortcut::cancelAction());
    EXPECT_EQ(shown.find(byLabel("Commit and Push")).keyboardShortcut(), vexo::ui::KeyboardShortcut::defaultAction());
    // Tapping closes the sheet by clearing the id, without waiting for any work. The message is
    // kept, and no library is marked busy.
    ASSERT_TRUE(shown.find(byLabel("Commit and Push")).tap());  // not a repository: nothing runs
    EXPECT_FALSE(state->committing.peek());
    EXPECT_EQ(state->message.peek(), "\n");
    EXPECT_TRUE(store->busy.peek().empty());
}

TEST_F(LibraryViewTest, CommandNMakesAPromptAndTheNewMenuListsSections) {
    libraries({"one", "two"}, {{"one/team-notes/code-review/r.md", "# R\n"}, {"one/top.md", "# Top\n"}});
    auto shown = window();
    // The selected prompt decides where Command-N puts the new file: here in
    // team-notes/code-review, beside r.md, and not at the top level.
    state->select(idOf(0, "team-notes/code-review/r.md"));
    EXPECT_TRUE(shown.key({vexo::ui::KeyEquivalent{"n"}, vexo::ui::EventModifiers::command}));
    EXPECT_TRUE(fs::exists(scratch / "one" / "team-notes" / "code-review" / "untitled.md"));

    ASSERT_TRUE(shown.find(byLabel("one") && byRole(Role::menuItem)).tap());  // a library's own entry: its top level
    EXPECT_TRUE(fs::exists(scratch / "one" / "untitled.md"));
    // Sections are indented by four blanks below their library. The prompt at the top level,
    // top.md, adds no entry of its own, since the library's entry already makes prompts there.
    ASSERT_TRUE(shown.find(byLabel("    Team Notes \u203a Code Review")).exists());
    EXPECT_FALSE(shown.find(byLabel("    Prompts")).exists());
    ASSERT_TRUE(shown.find(byLabel("Add Library\u2026")).tap());
    EXPECT_EQ(manages, 1);
}

TEST_F(LibraryViewTest, TheRepositoryMenuFollowsTheStatus) {
    libraries({"one"}, {});
    const PromptLibrary library = store->libraries.peek()[0];
    auto shown = show(vexo::ui::View(RepoButton(store, state, library)));
    EXPECT_TRUE(shown.find(byText("one")).exists());
    EXPECT_TRUE(shown.find(bySymbol("checkmark")).exists());
    // With no status known for the library, the button shows the bare name and a check mark, and
    // there is nothing to push.
    EXPECT_FALSE(shown.find(byLabel("Push")).isEnabled());

    // Two commits ahead enable Push, one behind adds the down arrow, and either is enough to take
    // the check mark away. The counts are read from the help of the view around each symbol.
    store->status.set({{library.id, RepoStatus{.changed = 0, .ahead = 2, .behind = 1, .branch = "main"}}});
    EXPECT_TRUE(shown.find(byText("one on main")).exists());
    EXPECT_TRUE(shown.find(byLabel("Push")).isEnabled());
    EXPECT_EQ(shown.find(bySymbol("arrow.up")).parent().help(), "2 to push");
    EXPECT_EQ(shown.find(bySymbol("arrow.down")).parent().help(), "1 to pull");
    EXPECT_FALSE(shown.find(bySymbol("checkmark")).exists());

    // The fields left out keep their defaults, so this status has changes but nothing to push or
    // pull. Being busy adds the progress indicator and does not disable the commit entry.
    store->status.set({{library.id, RepoStatus{.changed = 3}}});
    store->busy.set({library.id});
    EXPECT_TRUE(shown.find(byLabel("Commit and Push\u2026")).isEnabled());
    EXPECT_EQ(shown.find(bySymbol("pencil")).parent().help(), "3 uncommitted");
    EXPECT_TRUE(shown.find(byRole(Role::progressIndicator)).exists());
}

TEST_F(LibraryViewTest, TheLibraryMenuNarrowsTheWindow) {
    libraries({"one", "two"}, {});
    auto shown = show(vexo::ui::View(LibraryMenu(store, state)));
    // The two blanks at the end belong to the button's text, so the lookup needs them too.
    EXPECT_TRUE(shown.find(byText("All Libraries  ")).exists());
    ASSERT_TRUE(shown.find(byLabel("two") && byRole(Role::menuItem)).tap());
    EXPECT_EQ(state->scope.peek(), store->libraries.peek()[1].id);
    EXPECT_TRUE(shown.find(byText("two  ")).exists());
    ASSERT_TRUE(shown.find(byLabel("Manage Libraries\u2026")).tap());
    EXPECT_EQ(manages, 1);
}

TEST_F(LibraryViewTest, TheDetailCopiesItsTextAndShowsTheCheckMarkForAWhile) {
    // Fixes the thousands separator, so 1,001 is written the same on every machine.
    vexo::base::LocaleForTesting locale("en_US");
    // The estimate is a quarter of the characters, rounded up: 4001 / 4 is 1000.25, which gives
    // 1,001. A length of 4000 would not tell rounding up from cutting off.
    libraries({"one"}, {{"one/a.md", std::string(4001, 'x')}});
    const Prompt prompt = store->prompts.peek()[0];
    auto shown = show(vexo::ui::View(PromptDetail(store, state, prompt)));
    EXPECT_TRUE(shown.find(byText("\u2248 1,001 tokens")).exists());
    EXPECT_TRUE(shown.find(byText("one \u00b7 a.md")).exists());
    EXPECT_TRUE(shown.find(byLabel("Move to Trash")).exists());

    ASSERT_TRUE(shown.find(byLabel("Copy Text")).tap());
    EXPECT_EQ(vexo::ui::Pasteboard::general().string(), prompt.body);
    EXPECT_TRUE(shown.find(bySymbol("checkmark")).exists());
    // The check mark lasts 1200 milliseconds. The test moves the loop's clock to one millisecond
    // before the end and then onto it, so both sides of the limit are checked without waiting.
    fixture.loop.advance(std::chrono::milliseconds(1199));
    EXPECT_TRUE(shown.find(bySymbol("checkmark")).exists());
    fixture.loop.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(shown.find(bySymbol("doc.on.doc")).exists());
}

TEST_F(LibraryViewTest, TheBannerTellsEachAgentsStateAndInstallsALink) {
    // Unsets the variables that can move an agent's folder, so a developer's own settings can't
    // lead the banner away from the temporary home.
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", std::nullopt};
    vexo::testing::ScopedEnvironment codex{"CODEX_HOME", std::nullopt};
    vexo::testing::ScopedEnvironment copilot{"COPILOT_HOME", std::nullopt};
    // Gives the agents different states: Claude Code and the Copilot CLI have no file, while Codex
    // has one with other text and so offers to replace it.
    libraries({"one"}, {{"one/global/AGENTS.md", "Be brief.\n"}, {"home/.codex/AGENTS.md", "Other.\n"}});
    const Prompt global = *prompt("global/AGENTS.md");
    auto shown = show(vexo::ui::View(GlobalBanner(store, global)));
    EXPECT_TRUE(shown.find(byText("no ~/.claude/CLAUDE.md")).exists());
    EXPECT_TRUE(shown.find(byText("~/.codex/AGENTS.md is a different file")).exists());
    EXPECT_TRUE(shown.find(byLabel("Replace with Link")).exists());
    // The first Install button is Claude Code's. It turns into the linked state after the tap,
    // which leaves one Install button of the two.
    auto install = shown.find(byLabel("Install"));
    EXPECT_EQ(install.help(), "Links ~/.claude/CLAUDE.md to this file; what's there now goes to the Trash");

    ASSERT_TRUE(install.tap());
    EXPECT_TRUE(shown.find(byText("~/.claude/CLAUDE.md links here")).exists());
    EXPECT_EQ(shown.findAll(byLabel("Install")).size(), 1U);  // the Copilot CLI's is left

    // Without a status there is no Pull. A library that is behind brings up the notice, whose
    // wording changes between one commit and several.
    EXPECT_FALSE(shown.find(byLabel("Pull")).exists());
    store->status.set({{global.library, RepoStatus{.behind = 1}}});
    EXPECT_TRUE(shown.find(byText("1 newer commit on the remote")).exists());
    store->status.set({{global.library, RepoStatus{.behind = 2}}});
    EXPECT_TRUE(shown.find(byText("2 newer commits on the remote")).exists());
}

}  // namespace
}  // namespace cuebook::testing
