// The Projects page and its cards, headless: empty states, the search control, the sort menu, the
// filter tabs, facts requests, and what a card shows and offers.

#include "GitShim.h"
#include "ProjectCard.h"
#include "ProjectIndexView.h"
#include "ProjectTile.h"
#include "WorkbenchFixture.h"

#include "UI/Driver.h"
#include "UI/Services/Pasteboard.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;
using ui::byLabel;
using ui::byRole;
using ui::bySymbol;
using ui::byText;
using ui::Role;

struct Page : ::testing::Test, testing::WorkbenchFixture {};

// One page goes through the empty states in turn, as the model's filter and search text change
// under it.
TEST_F(Page, EmptyStatesSayWhyNothingShows) {
    started();
    auto page = show(ProjectIndexView(model));
    EXPECT_TRUE(page.find(byText("No projects yet")).exists());
    EXPECT_TRUE(page.find(byText("A project is a folder your project patterns match, or one you make with New project.")).exists());
    EXPECT_TRUE(page.find(byText("Choose Project Folders\u2026")).tap());
    // The button opens the settings at their "projects" page, where the patterns named in the text
    // can be set.
    EXPECT_EQ(host->settingsShown, std::vector<std::string>{"projects"});

    // Under this filter the message speaks of activity, and choosing folders is no longer offered.
    model->filter.set(ProjectsModel::Filter::active);
    EXPECT_TRUE(page.find(byText("Nothing running or waiting on you")).exists());
    EXPECT_FALSE(page.find(byText("Choose Project Folders\u2026")).exists());
    // Two blanks count as a search and are quoted as typed. The active filter is still set, so the
    // search message comes before the filter's.
    model->query.set("  ");
    EXPECT_TRUE(page.find(byText("No projects match \u201c  \u201d")).exists());
}

TEST_F(Page, TheSearchButtonOpensAFocusedFieldThatEscapeCloses) {
    addProject(scratch.folder("alpha").string());
    addProject(scratch.folder("beta").string());
    started();
    auto page = show(ProjectIndexView(model));
    // The button gives way to the field, which takes the focus at once, so the typing below needs
    // no tap.
    EXPECT_TRUE(page.find(byLabel("Search")).tap());
    auto field = page.find(ui::byID("search"));
    ASSERT_TRUE(field.exists());
    EXPECT_TRUE(field.isFocused());
    field.type("alp");
    EXPECT_EQ(model->query.peek(), "alp");
    // The list narrows while typing: "alp" is found in alpha but not in beta.
    EXPECT_FALSE(page.find(byText("beta")).exists());
    // Clearing keeps the field open; Escape closes it.
    EXPECT_TRUE(page.find(byLabel("Clear Search")).tap());
    EXPECT_EQ(model->query.peek(), "");
    EXPECT_TRUE(page.find(ui::byID("search")).exists());
    // The key is sent to the page and not to the field found earlier. It ends the search mode in
    // the model, and the button takes the field's place again.
    EXPECT_TRUE(page.key({ui::KeyEquivalent::escape(), ui::EventModifiers::none}));
    EXPECT_FALSE(model->searching.peek());
    EXPECT_FALSE(page.find(ui::byID("search")).exists());
    EXPECT_TRUE(page.find(byLabel("Search")).exists());
}

TEST_F(Page, TheSortMenuAndFilterTabsWriteTheModel) {
    for (const char* name : {"b", "a", "c"}) addProject(scratch.folder(name).string());
    started();
    auto page = show(ProjectIndexView(model));
    // Reads the order of the cards from the labels of their buttons. "New project" ends in "
    // project" as well and has to be left out by name.
    auto order = [&] {
        std::vector<std::string> names;
        for (const ui::Node& card : page.findAll(byRole(Role::button)))
            if (auto label = card.accessibilityLabel(); label && label->ends_with(" project") && *label != "New project")
                names.push_back(*label);
        return names;
    };
    // Added as b, a, c but listed by name: no thread has been active in these projects, so sorting
    // by recent activity leaves them equal and the name decides.
    EXPECT_EQ(order(), (std::vector<std::string>{"a project", "b project", "c project"}));
    auto menu = page.find(byRole(Role::menu) && byLabel("Sort"));
    EXPECT_EQ(menu.help(), "Sort");
    EXPECT_EQ(page.find(byLabel("Recent activity")).isChecked(), true);
    EXPECT_TRUE(page.find(byLabel("Name")).tap());
    EXPECT_EQ(model->sort(), ProjectsModel::Sort::name);
    EXPECT_EQ(page.find(byLabel("Name")).isChecked(), true);
    // The sort is stored as JSON, so the quotes belong to the stored text.
    const Data& stored = host->storage[{"projects", "sort"}];
    EXPECT_EQ(std::string(stored.begin(), stored.end()), "\"Name\"");

    EXPECT_TRUE(page.find(byText("Active")).tap());
    EXPECT_EQ(model->filter.peek(), ProjectsModel::Filter::active);
    EXPECT_TRUE(page.find(byText("All")).tap());
    EXPECT_EQ(model->filter.peek(), ProjectsModel::Filter::all);
    EXPECT_TRUE(page.find(byText("New project")).tap());
    EXPECT_TRUE(model->creating.peek());
}

TEST_F(Page, FactsAreAskedForEveryListedFolderAndAgainWhenTheFoldersChange) {
    // The shim runs in place of git and counts its runs, which shows whether the page asked for
    // facts again.
    testing::GitShim shim(scratch.folder("shim"));
    std::string a = git.committed("a", {{"x", "x"}}).string();
    std::string b = git.committed("b", {{"x", "x"}}).string();
    addProject(a);
    make(GitCommand(shim.program()));
    started();
    auto page = show(ProjectIndexView(model));
    // Waiting for the facts alone would not do: runs still under way would raise the count taken
    // below and make the later comparison fail.
    ASSERT_TRUE(until([&] { return model->facts()->facts().contains(a) && !model->facts()->isLoading(); }));
    EXPECT_TRUE(page.find(byText("main")).exists());  // the card's branch, once read
    std::size_t runs = shim.count();
    model->setSort(ProjectsModel::Sort::name);  // reordering asks for nothing
    // Updates the page and lets the loop finish, so that an unwanted request would have had its
    // chance to start before the count is compared.
    page.tree();
    loop.loop.runUntilIdle();
    EXPECT_EQ(shim.count(), runs);
    addProject(b);
    page.tree();
    ASSERT_TRUE(until([&] { return model->facts()->facts().contains(b) && !model->facts()->isLoading(); }));
    // The new folder in the list is what makes the page ask again, without a call from the test.
    EXPECT_GT(shim.count(), runs);
}

TEST_F(Page, ACardShowsWhatWaitsRunsAndItsBranch) {
    std::string app = git.committed("app", {{"a.txt", "a"}}).string();
    // Changing the committed file without committing it gives the one change the card reports.
    git.write(app, "a.txt", "changed");
    addProject(app);
    started();
    // The card is shown without the Projects page around it, so the test asks for the facts
    // itself.
    model->facts()->load({app});
    ASSERT_TRUE(until([&] { return !model->facts()->isLoading(); }));
    auto card = show(ProjectCard(model, Project{app}));
    EXPECT_TRUE(card.find(byText("No threads yet")).exists());
    EXPECT_TRUE(card.find(byText("main")).exists());
    EXPECT_TRUE(card.find(byText("\u00b7 1 changed")).exists());
    EXPECT_TRUE(card.find(byText("A")).exists());

    // One waiting thread is written "needs", several "need".
    publish({thread("t1", app, SessionActivity::blocked())});
    EXPECT_TRUE(card.find(byText("1 needs you")).exists());
    // Waiting and running threads are counted apart: three blocked and one working give two marks
    // side by side. While they show, the line about the last activity is left out.
    publish({thread("t1", app, SessionActivity::blocked()), thread("t2", app, SessionActivity::blocked()),
             thread("t3", app, SessionActivity::blocked()), thread("t4", app, SessionActivity::working())});
    EXPECT_TRUE(card.find(byText("3 need you")).exists());
    EXPECT_TRUE(card.find(byText("1 running")).exists());
    EXPECT_TRUE(card.find(byRole(Role::progressIndicator)).exists());
    EXPECT_FALSE(card.find(ui::byID("activity")).exists());
    // Publishing replaces the whole list of threads. With nothing waiting or running, the card
    // falls back to the age of the last activity.
    publish({thread("t1", app, SessionActivity::idle(), 59s)});
    EXPECT_TRUE(card.find(byText("Active just now")).exists());
    EXPECT_TRUE(card.find(byText(app)).exists());  // outside the home folder: written as it is
    EXPECT_EQ(card.find(byText(app)).truncationMode(), ui::TruncationMode::middle);
}

TEST(Tile, TheInitialIsTheFirstCharacterUpperCased) {
    // A character here is what a reader sees, not a byte: an accented letter is kept whole,
    // whether it is one code point or a letter followed by a combining accent. That literal is
    // split in two because the "c" of "cole" would otherwise be read as a further digit of the hex
    // escape.
    for (auto [name, initial] : std::vector<std::pair<std::string, std::string>>{
             {"app", "A"}, {"\xc3\xa9lan", "\xc3\x89"}, {"e\xcc\x81" "cole", "E\xcc\x81"}, {"42", "4"}, {"", ""}})
        EXPECT_EQ(initialOf(name), initial) << name;
}

TEST_F(Page, AgoCountsWholeUnits) {
    Date now = this->now();
    struct Case {
        std::chrono::seconds age;
        std::string text;
    };
    // Units are cut off and not rounded: 23 hours and 59 minutes stay "23h ago". Weeks begin at
    // exactly 7 days, and a time 30 seconds in the future reads as "just now".
    for (const Case& c : {Case{59s, "just now"}, Case{60s, "1m ago"}, Case{23h + 59min, "23h ago"}, Case{6 * 24h, "6d ago"},
                          Case{7 * 24h, "1w ago"}, Case{-30s, "just now"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ago(now - c.age, now), c.text);
    }
}

// The border and the plain shadow depend on two things, the pointer and whether the theme brings
// its own card shadow, so the four combinations are tried.
TEST_F(Page, TheCardsEdgeFollowsHoverAndTheThemesCardShadow) {
    Appearance plain = Appearance::system();
    Appearance shadowed = plain;
    shadowed.controls.cardShadow.light = {ui::ShadowLayer{ui::Color::black().withAlpha(0.2), 0, 4, 12, 0}};
    ui::Color tint = ui::Color::rgb(1, 0, 0);
    auto edge = [&](bool hover, const Appearance& theme) {
        ui::EnvironmentValues values;
        // The theme is passed as an argument and also set in the environment, so that both sources
        // agree while rendering.
        values.set(vexoAppearance, theme);
        return ui::render(cardEdge(ui::Text("card"), hover, tint, theme), values);
    };
    struct Case {
        bool hover;
        bool themed;
        double width;
        double opacity;  // of the border colour; -1: the separator colour
        bool plainShadow;
    };
    // Hovering gives the tint at 0.55 and a width of 1.5 under either theme. At rest the plain
    // theme draws a separator line of 1 point, while the shadowed one keeps the width of 1.5 but
    // makes the line fully transparent.
    for (const Case& c : {Case{true, false, 1.5, 0.55, true}, Case{false, false, 1, -1, true}, Case{true, true, 1.5, 0.55, false},
                          Case{false, true, 1.5, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.hover) + std::to_string(c.themed));
        auto tree = edge(c.hover, c.themed ? shadowed : plain);
        ui::Node border;
        // Picks out the shape painted as a border, because the card may hold other shapes.
        for (const ui::Node& shape : tree.findAll(ui::byKind(ui::NodeKind::shape)))
            if (shape.shape().paint == ui::ShapeContent::Paint::strokeBorder) border = shape;
        EXPECT_EQ(border.shape().lineWidth, c.width);
        if (c.opacity < 0) EXPECT_EQ(border.color(), plain.colors.separator.resolve({}));
        else EXPECT_NEAR(border.color().alpha, c.opacity, 1e-9);
        if (c.plainShadow) {
            // The size must be certain before the next line reads the first shadow.
            ASSERT_EQ(tree.root().shadows().size(), 1u);
            // The plain shadow widens from 2 to 8 under the pointer. With a card shadow from the
            // theme the root carries neither.
            EXPECT_EQ(tree.root().shadows()[0].radius, c.hover ? 8 : 2);
        } else {
            EXPECT_TRUE(tree.root().shadows().empty());
        }
    }
}

TEST_F(Page, TheCardsMenuOpensStartsRecoloursRevealsAndHides) {
    std::string app = scratch.folder("app").string();
    addProject(app);
    started();
    auto page = show(ProjectIndexView(model));
    auto card = page.find(byLabel("app project"));
    std::vector<ui::Node> menus = card.contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::string> items;
    // The context menu is itself part of the search result and has no label, which explains the
    // empty first entry. "Colour" is the submenu, and its colours follow it in the flat list.
    for (const ui::Node& item : menus[0].findAll(byRole(Role::menuItem) || byRole(Role::separator) || byRole(Role::menu)))
        items.push_back(item.role() == Role::separator ? "-" : item.accessibilityLabel().value_or(""));
    EXPECT_EQ(items, (std::vector<std::string>{"", "Open app", "New Thread in app", "-", "Colour", "Accent", "Red", "Yellow",
                                               "Green", "Cyan", "Blue", "Magenta", "Reveal in File Manager", "-", "Hide Project"}));
    // Exactly one colour is checked: the default one.
    std::vector<std::string> checked;
    for (const ui::Node& item : menus[0].findAll(byRole(Role::menuItem)))
        if (item.isChecked() == true) checked.push_back(*item.accessibilityLabel());
    // The default colour is worked out from the folder's path, and the scratch path may differ
    // from run to run, so the expected name is computed and not written out.
    EXPECT_EQ(checked, std::vector<std::string>{name(initialProjectTint(app))});
    EXPECT_TRUE(menus[0].find(byLabel("Red")).tap());
    EXPECT_EQ(projects->tint(app), ProjectTint::red);
    EXPECT_TRUE(page.find(byLabel("Reveal in File Manager")).tap());
    EXPECT_FALSE(opened.empty());
    // It was the one project listed, so hiding it brings back the empty state.
    EXPECT_TRUE(page.find(byLabel("Hide Project")).tap());
    EXPECT_FALSE(page.find(byLabel("app project")).exists());
    EXPECT_TRUE(page.find(byText("No projects yet")).exists());
}

TEST_F(Page, ClickingACardEntersItsProject) {
    std::string app = scratch.folder("app").string();
    addProject(app);
    started();
    auto page = show(ProjectIndexView(model));
    // The tap lands on the name inside the card and not on the card itself, and must still enter
    // the project: its page is shown and its folder gets the focus.
    EXPECT_TRUE(page.find(byText("app")).tap());
    EXPECT_EQ(pages->current(), ProjectsModel::projectPage);
    EXPECT_EQ(projects->focused(), app);
}

}  // namespace
}  // namespace vexo::workbench
