// The two settings panes, headless: pattern counts, adding and removing patterns, choosing a
// folder; the shown-projects list with its filter, names, thread counts and totals.

#include "Settings/PatternsPane.h"
#include "Settings/ShownPane.h"
#include "WorkbenchFixture.h"

#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using ui::byID;
using ui::byLabel;
using ui::byRole;
using ui::byText;
using ui::Role;

// Drives the settings panes through rendered views, then checks both what they show and what they
// wrote to the fixture's fake projects service. A test that shows a pane calls started() first,
// because that builds the model the pane is given. Pattern counts need no model: they are asked of
// the pane class directly, over real folders in the scratch folder. The folder chooser is answered
// through the dialog service, which the whole process shares, so the tests clean it up after
// themselves.
struct Panes : ::testing::Test, testing::WorkbenchFixture {
    // This body runs before the fixture's destructor, so requests are withdrawn while the model
    // and the loop still exist. A request left in the shared service could be the front one in a
    // later test.
    ~Panes() { ui::Dialogs::shared().withdrawAllForTesting(); }
};

TEST_F(Panes, PatternCountsReadTheFileSystem) {
    std::filesystem::path code = scratch.folder("code");
    scratch.folder("code/one");
    scratch.folder("empty");
    struct Case {
        std::string pattern, count;
    };
    for (const Case& c : {Case{code.string(), "1 project"}, Case{(scratch.path() / "missing").string(), "Not found"},
                          Case{(scratch.path() / "empty/*").string(), "No projects"}, Case{(code / "*").string(), "1 project"}}) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(PatternsPane::count(c.pattern), c.count);
    }
    // A second folder made after the first count must show in the next one, so a count may not be
    // remembered between calls. It also covers the plural.
    scratch.folder("code/two");
    EXPECT_EQ(PatternsPane::count((code / "*").string()), "2 projects");
}

TEST_F(Panes, PatternsAreAddedTrimmedOnceAndRemovedEverywhere) {
    // The repeated pattern is deliberate: adding must leave existing duplicates alone, and
    // removing must take both.
    projects->patternList = std::vector<std::string>{"~/a/*", "~/b", "~/a/*"};
    started();
    auto pane = show(PatternsPane(model));
    auto field = pane.find(byLabel("Pattern"));
    // Spaces and tabs alone are no pattern: the button is disabled, and submitting, which goes
    // round the button, must not add either.
    field.type("  \t ");
    EXPECT_FALSE(pane.find(byLabel("Add")).isEnabled());
    field.submit();
    EXPECT_EQ(pane.find(byLabel("Pattern")).fieldText(), "  \t ");  // Return kept the blanks
    EXPECT_EQ(projects->patternList->size(), 3u);
    pane.find(byLabel("Pattern")).type(" ~/c/* ");
    EXPECT_TRUE(pane.find(byLabel("Add")).tap());
    EXPECT_EQ(projects->patternList, (std::vector<std::string>{"~/a/*", "~/b", "~/a/*", "~/c/*"}));
    EXPECT_EQ(pane.find(byLabel("Pattern")).fieldText(), "");
    pane.find(byLabel("Pattern")).type("~/b");
    EXPECT_TRUE(pane.find(byLabel("Pattern")).submit());
    EXPECT_EQ(projects->patternList->size(), 4u);  // already there, but the field is cleared
    EXPECT_EQ(pane.find(byLabel("Pattern")).fieldText(), "");

    auto remove = pane.find(byID("~/a/*")).find(byRole(Role::button));
    EXPECT_EQ(remove.help(), "Remove ~/a/*");
    EXPECT_TRUE(remove.tap());
    EXPECT_EQ(projects->patternList, (std::vector<std::string>{"~/b", "~/c/*"}));
}

TEST_F(Panes, ChoosingAFolderFillsTheFieldWithItsPattern) {
    std::filesystem::path code = scratch.folder("home/code");
    started();
    auto pane = show(PatternsPane(model));
    EXPECT_TRUE(pane.find(byLabel("Choose\u2026")).tap());
    auto& dialogs = ui::Dialogs::shared();
    auto front = dialogs.front();
    // The request is read through front below, so the test has to stop here when no dialog is up.
    ASSERT_TRUE(front);
    const auto& panel = std::get<ui::OpenPanel>(front->request);
    EXPECT_EQ(panel.prompt, "Use Folder");
    EXPECT_FALSE(panel.canChooseFiles);
    EXPECT_TRUE(panel.canChooseDirectories);
    EXPECT_EQ(panel.directory, scratch.path() / "home");
    EXPECT_TRUE(dialogs.choose(front->id, {code}));
    EXPECT_EQ(pane.find(byLabel("Pattern")).fieldText(), "~/code/*");
    // The list is still unset, which is not the same as set and empty.
    EXPECT_FALSE(projects->patternList);  // nothing added yet
    // The host makes the settings' views anew around the chooser: the chosen pattern is still there.
    EXPECT_EQ(show(PatternsPane(model)).find(byLabel("Pattern")).fieldText(), "~/code/*");
}

TEST_F(Panes, ShownProjectsListFilterAndCount) {
    // Two projects are named web, so those rows need their parent folder to tell them apart. api
    // and API-2 differ in more than case and need none. /w is the base folder.
    projects->projects = {Project{"/w", true}, Project{"/w/web"}, Project{"/x/web"}, Project{"/w/api"}, Project{"/w/API-2"}};
    projects->hidden = {"/w/api"};
    started();
    publish({thread("t1", "/w/api"), thread("t2", "/w/web"), thread("t3", "/w/web")});
    auto pane = show(ShownPane(model));
    EXPECT_TRUE(pane.find(byText("w (the folder itself)")).exists());
    EXPECT_TRUE(pane.find(byID("/w/web")).find(byText("/w")).exists());  // the same name elsewhere: its parent
    EXPECT_TRUE(pane.find(byID("/x/web")).find(byText("/x")).exists());
    EXPECT_FALSE(pane.find(byID("/w/api")).find(byText("/w")).exists());
    EXPECT_TRUE(pane.find(byID("/w/web")).find(byText("2 threads")).exists());
    EXPECT_TRUE(pane.find(byID("/w/api")).find(byText("1 thread")).exists());
    // A project without threads shows no count at all, rather than a zero.
    EXPECT_FALSE(pane.find(byID("/w/API-2")).find(byRole(Role::staticText) && byText("0 threads")).exists());
    EXPECT_EQ(pane.find(byID("/w/api")).find(byRole(Role::checkBox)).isChecked(), false);
    // Five projects less the base folder make 4, and the hidden /w/api leaves 3 shown.
    EXPECT_TRUE(pane.find(byText("Showing 3 of 4")).exists());  // the base folder counts on neither side
    EXPECT_TRUE(pane.find(byLabel("Show All")).exists());
    EXPECT_EQ(pane.find(byLabel("Filter")).element().kind(), ui::NodeKind::textField);

    pane.find(byID("/w/api")).find(byRole(Role::checkBox)).tap();
    EXPECT_TRUE(projects->isShown("/w/api"));
    EXPECT_TRUE(pane.find(byText("Showing 4 of 4")).exists());  // every project ticked

    // The filter ignores case: api matches both /w/api and /w/API-2, and Hide Matching then hides
    // just those two. /w/web is filtered out of the list and so keeps its state.
    pane.find(byLabel("Filter")).type("api");
    EXPECT_FALSE(pane.find(byID("/w/web")).exists());
    EXPECT_TRUE(pane.find(byLabel("Hide Matching")).tap());
    EXPECT_FALSE(projects->isShown("/w/api"));
    EXPECT_FALSE(projects->isShown("/w/API-2"));
    EXPECT_TRUE(projects->isShown("/w/web"));

    auto showsNew = pane.find(byLabel("Show new projects as they're added"));
    EXPECT_EQ(showsNew.isChecked(), true);
    showsNew.tap();
    EXPECT_FALSE(projects->showsNew());
}

}  // namespace
}  // namespace vexo::workbench
