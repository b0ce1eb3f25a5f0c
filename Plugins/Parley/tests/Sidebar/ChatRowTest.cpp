// The thread row against a real store on the fake host: its age text, its status by activity,
// hover and selection, its tooltip, click placements, context menu and drag item.

#include "Sidebar/ChatRow.h"
#include "tests/ChatViewHost.h"

#include "Kit/Pasteboard.h"
#include "Kit/ThreadDrag.h"

#include "UI/Driver.h"
#include "UI/Menus.h"
#include "UI/ModifierKeys.h"
#include "UI/Services/Opener.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Swaps the process-wide opener for one that records each program's arguments and reports success,
// so choosing a menu action that opens something starts nothing. The pasteboard is shared too and
// is emptied before and after each test.
struct RowHost : ChatViewHost {
    std::vector<std::vector<std::string>> programs;

    RowHost() {
        // The callback captures this fixture, so the destructor has to take the opener out again
        // before the fixture goes away.
        Opener::setShared(std::make_shared<Opener>([this](Opener::Program program, std::function<void(bool)> done) {
            programs.push_back(program.argv);
            done(true);
        }));
        Pasteboard::general().clearContents();
    }
    ~RowHost() override {
        store->stopAll();
        Opener::setShared(nullptr);
        Pasteboard::general().clearContents();
    }

    // Five minutes old by the fixture's clock, which is why the tests look for "5m" as the age.
    // The clock moves only when a test advances it, so two items built with the same arguments in
    // one test carry the same update time.
    ChatItem item(std::optional<SessionActivity> activity = std::nullopt,
                  std::optional<std::string> folder = std::nullopt) const {
        return ChatItem{.id = "t7", .title = "Speed up the build", .folder = std::move(folder),
                        .updated = now() - 5min, .activity = std::move(activity)};
    }
    Rendered row(ChatItem shown, bool selected = false) {
        return render(View(ChatRow(store, std::move(shown), selected)), lookOf(Appearance::system()));
    }
    static std::vector<std::string> menuItems(const Node& menu) {
        std::vector<std::string> items;
        // The search can return the menu itself, so the entry with the menu's own identity is
        // skipped. A nested menu adds its label like an item, and a separator becomes "-".
        for (const Node& entry : menu.findAll(byRole(Role::menuItem) || byRole(Role::separator) || byRole(Role::menu)))
            if (entry.identity() != menu.identity()) items.push_back(entry.role() == Role::separator ? "-" : entry.accessibilityLabel().value_or(""));
        return items;
    }
};

TEST(ChatRowAge, WholeUnitsCutTowardsZero) {
    // A fixed instant 50 years after the default date, so the largest age below, 104 weeks, still
    // lies after that date.
    const base::Date now = base::Date{} + std::chrono::hours(24 * 365 * 50);
    struct AgeCase {
        std::chrono::seconds ago;
        const char* text;
    };
    // Pairs sit on both sides of each change of unit: 3599 s is 59 min 59 s and reads "59m", one
    // second more reads "1h". 10,000,000 s is about 16.5 weeks and is cut to "16w". Weeks are the
    // largest unit, so 104 of them do not become years, and a time 30 s in the future reads "now".
    for (const AgeCase& c : {AgeCase{0s, "now"}, AgeCase{59s, "now"}, AgeCase{-30s, "now"}, AgeCase{60s, "1m"},
                             AgeCase{3599s, "59m"}, AgeCase{3600s, "1h"}, AgeCase{86399s, "23h"}, AgeCase{86400s, "1d"},
                             AgeCase{604799s, "6d"}, AgeCase{604800s, "1w"}, AgeCase{10'000'000s, "16w"},
                             AgeCase{104 * 604800s, "104w"}}) {
        SCOPED_TRACE(c.ago.count());
        EXPECT_EQ(ChatRow::age(now - c.ago, now), c.text);
    }
    // Just short of a minute is still under it.
    EXPECT_EQ(ChatRow::age(now - 59999ms, now), "now");
}

TEST_F(RowHost, AgeReadsTheViewClock) {
    const base::Date then = now();
    // The call below passes no current time, so only the advanced clock can make the thread 90 s
    // old, which is cut to one minute.
    fixture.clock->advance(90s);
    EXPECT_EQ(ChatRow::age(then), "1m");
}

TEST_F(RowHost, AQuietRowShowsItsAgeUntilHoveredOrSelected) {
    auto quiet = row(item());
    Node title = quiet.find(byText("Speed up the build"));
    ASSERT_TRUE(title.exists());
    EXPECT_EQ(title.lineLimit(), 1u);
    EXPECT_EQ(title.truncationMode(), TruncationMode::tail);
    EXPECT_TRUE(quiet.find(byText("5m")).exists());
    // Hovering the title counts as hovering the row. The same tree is searched again after each
    // change, so this also checks that the age comes back once the pointer leaves.
    title.hover();
    EXPECT_FALSE(quiet.find(byText("5m")).exists());
    title.hover(false);
    EXPECT_TRUE(quiet.find(byText("5m")).exists());

    // Selection is an argument of the row, so a second one is drawn. It hides its age without any
    // hover.
    auto selected = row(item(), true);
    EXPECT_FALSE(selected.find(byText("5m")).exists());
    EXPECT_TRUE(selected.find(byRole(Role::button)).isSelected());
}

TEST_F(RowHost, WaitingAndWorkingMarksShowHoveredSelectedOrNot) {
    struct MarkCase {
        SessionActivity activity;
        Query mark;
        const char* help;
    };
    // The two states differ in the kind of node drawn as well as in the help text: waiting is a
    // shape, working is a progress indicator.
    for (const MarkCase& c : {MarkCase{SessionActivity::blocked("permission"), byKind(NodeKind::shape), "Waiting for you"},
                              MarkCase{SessionActivity::working(), byKind(NodeKind::progress), "Working"}}) {
        // Each mark is checked before and after hovering, in a plain and in a selected row, so
        // neither state may replace it the way it replaces the age.
        for (bool selected : {false, true}) {
            SCOPED_TRACE(c.help);
            auto tree = row(item(c.activity), selected);
            // The row's background draws shapes too: the mark is the one with the help text.
            auto marked = [&] {
                for (const Node& node : tree.findAll(c.mark))
                    if (node.help() == c.help) return true;
                return false;
            };
            EXPECT_TRUE(marked());
            tree.find(byText("Speed up the build")).hover();
            EXPECT_TRUE(marked());
            EXPECT_FALSE(tree.find(byText("5m")).exists());
        }
    }
}

TEST_F(RowHost, TheTooltipNamesTheFolderFromHome) {
    // A folder below home is shortened to "~" and the rest of its path. One outside stays whole,
    // and without a folder the tooltip is the title alone, with no empty second line.
    auto inHome = row(item(std::nullopt, (home.path() / "work" / "app").string()));
    EXPECT_EQ(inHome.find(byRole(Role::button)).help(), "Speed up the build\n~/work/app");
    auto elsewhere = row(item(std::nullopt, "/srv/app"));
    EXPECT_EQ(elsewhere.find(byRole(Role::button)).help(), "Speed up the build\n/srv/app");
    auto none = row(item());
    EXPECT_EQ(none.find(byRole(Role::button)).help(), "Speed up the build");
}

TEST_F(RowHost, AClickOpensTheThreadAndOptionPutsItInTheFocusedPane) {
    auto tree = row(item(std::nullopt, "/work/app"));
    ASSERT_TRUE(tree.find(byRole(Role::button)).tap());
    {
        // The key counts as held while this object lives, so the braces limit it to the second tap
        // and the first stays a plain click.
        HeldModifierKeys option(EventModifiers::option);
        ASSERT_TRUE(tree.find(byRole(Role::button)).tap());
    }
    const auto& calls = host->fakeWorkspace->openThreadCalls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].thread, "t7");
    EXPECT_EQ(calls[0].placement, ThreadPlacement::automatic);
    EXPECT_EQ(calls[1].placement, ThreadPlacement::focusedPane);
}

TEST_F(RowHost, TheContextMenuOffersEveryThreadAction) {
    // The folder is created on disk and the thread is listed in the store before the row is drawn,
    // so the menu is built for a thread that the store knows and whose folder exists.
    const std::filesystem::path folder = home.path() / "app";
    std::filesystem::create_directories(folder);
    store->items.set({item(std::nullopt, folder.string())});
    auto tree = row(item(std::nullopt, folder.string()));
    std::vector<Node> menus = tree.find(byRole(Role::button)).contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    // Compares the whole list, so a new, renamed or moved entry, or a moved separator, fails here
    // and needs this list updated with it.
    EXPECT_EQ(menuItems(menus[0]),
              (std::vector<std::string>{"Open in This Workspace", "Open to the Side", "-", "Rename\u2026", "Move to Project",
                                        "Other Folder\u2026", "Open as Terminal", "Copy Session ID",
                                        "Reveal Folder in File Manager", "-", "Delete\u2026"}));

    ASSERT_TRUE(menus[0].find(byLabel("Open in This Workspace")).tap());
    ASSERT_TRUE(menus[0].find(byLabel("Open to the Side")).tap());
    const auto& calls = host->fakeWorkspace->openThreadCalls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].placement, ThreadPlacement::focusedPane);
    EXPECT_EQ(calls[1].placement, ThreadPlacement::splitRight);
    EXPECT_EQ(calls[1].folder, folder.string());

    ASSERT_TRUE(menus[0].find(byLabel("Rename\u2026")).tap());
    // The menu only hands the item to the store, which holds it as the thread being renamed;
    // deleting works the same way below. The expected item is built afresh and matches because the
    // clock has not moved.
    EXPECT_EQ(store->renaming.peek(), item(std::nullopt, folder.string()));
    ASSERT_TRUE(menus[0].find(byLabel("Delete\u2026")).tap());
    EXPECT_EQ(store->deleting.peek(), item(std::nullopt, folder.string()));

    // Other text is put on the pasteboard first, so finding "t7" afterwards proves that the menu
    // item wrote it.
    copyText("something else");
    ASSERT_TRUE(menus[0].find(byLabel("Copy Session ID")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "t7");

    ASSERT_TRUE(menus[0].find(byLabel("Reveal Folder in File Manager")).tap());
    ASSERT_EQ(programs.size(), 1u);
    // The folder travels as the last argument but one, as a list of one URI in single quotes
    // inside square brackets. The index counts from the end, so arguments may be added in front
    // without breaking this.
    EXPECT_EQ(programs[0][programs[0].size() - 2], "['" + fileURI(folder) + "']");
}

TEST_F(RowHost, AThreadWithoutFolderCannotBeRevealed) {
    auto tree = row(item());
    std::vector<Node> menus = tree.find(byRole(Role::button)).contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    // The entry is left out altogether rather than shown disabled. Copying the ID needs no folder,
    // so that entry stays.
    EXPECT_FALSE(menus[0].find(byLabel("Reveal Folder in File Manager")).exists());
    EXPECT_TRUE(menus[0].find(byLabel("Copy Session ID")).exists());
}

TEST_F(RowHost, ADraggedRowCarriesTheThreadUnderTheApplicationsOwnType) {
    auto tree = row(item(std::nullopt, "/work/app"));
    std::optional<PasteboardItem> dragged = tree.find(byRole(Role::button)).drag();
    ASSERT_TRUE(dragged);
    ASSERT_EQ(dragged->size(), 1u);
    ASSERT_TRUE(dragged->contains(ThreadDrag::pasteboardType()));
    const Data& data = dragged->at(ThreadDrag::pasteboardType());
    // Compares the exact text, so key order and the escaped slashes matter here. The next check
    // decodes the same bytes and expects all three values back.
    EXPECT_EQ(std::string(data.begin(), data.end()), R"({"thread":"t7","folder":"\/work\/app","title":"Speed up the build"})");
    EXPECT_EQ(ThreadDrag::decode(data), (ThreadDrag{"t7", "/work/app", "Speed up the build"}));

    // Absent values are left out.
    const Data bare = ChatRow::provider(ThreadDrag{"t8", std::nullopt, std::nullopt}).at(ThreadDrag::pasteboardType());
    EXPECT_EQ(std::string(bare.begin(), bare.end()), R"({"thread":"t8"})");
}

}  // namespace
}  // namespace vexo::parley
