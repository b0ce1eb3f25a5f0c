// The notes board and its cards drawn headless, and a card's focus (a new note's among them)
// reaching another person in the room of the fake.

#include "Views/Colors.h"
#include "Views/NoteCard.h"
#include "Views/NotesBoard.h"

#include "RoomViewsFixture.h"

namespace chambers {
namespace {

using namespace vexo::ui;
using namespace std::chrono_literals;
using testing::RoomViewsFixture;
using Status = RoomConnection::Status;

// Draws the board and single cards without a window and works them by tap, hover, focus and
// typing, which reach the room through the views' own handlers. The earlier tests feed the
// fixture's room by hand with init and editing and check the drawn tree or the room's notes. The
// last one connects two people to the fake service and waits for each mark to travel from one to
// the other.
struct NotesViewsTest : RoomViewsFixture {};

TEST_F(NotesViewsTest, NewNoteOnlyWhileLiveAndNotWatchingAndTheEmptyBoardSaysSoOnlyWhenLive) {
    // Before init the room is not live, so the button is off and the board stays silent about
    // having no notes.
    Rendered connecting = draw(NotesBoard{room});
    EXPECT_FALSE(connecting.find(byLabel("New Note")).isEnabled());
    EXPECT_FALSE(connecting.find(byText("No notes yet. Add one, or add one from the browser.")).exists());

    init("", {});
    EXPECT_TRUE(NotesBoard{room}.canAdd()) << "live, before this person is known";
    Rendered live = draw(NotesBoard{room});
    EXPECT_TRUE(live.find(byText("No notes yet. Add one, or add one from the browser.")).exists());
    EXPECT_FALSE(live.find(byText("other marks on this room, drawn in the browser")).exists());
    ASSERT_TRUE(live.find(byLabel("New Note")).tap());
    // The note is in this room's own list right after the tap, with no wait for an answer.
    EXPECT_EQ(room->notes().size(), 1u);

    // Only the status changes here, which shows that losing the link is enough to switch the
    // button off.
    room->status.set(Status::reconnecting("Connection lost"));
    EXPECT_FALSE(draw(NotesBoard{room}).find(byLabel("New Note")).isEnabled());

    // Live again, but now this person is known and readonly. The arrow is a shape that is not a
    // note, so it makes no card and is counted as 1 other mark.
    init(peer("dev1", "#fff", true), {}, R"("m":{"id":"shape:m","type":"arrow"})");
    Rendered watching = draw(NotesBoard{room});
    EXPECT_FALSE(watching.find(byLabel("New Note")).isEnabled());
    EXPECT_TRUE(watching.find(byText("1 other marks on this room, drawn in the browser")).exists());
}

TEST_F(NotesViewsTest, CardsShowTheirNumberFillEditorsAndMenu) {
    init(peer("dev1"), {peer("ana", "#00ff00"), peer("bo", "#ff0000")},
         note("n1", 1, "first", "light-blue") + "," + note("n2", 2, "second", "pink") + "," + note("n3", 3, "third", "violet"));
    // The number is a position counted from zero, so both people are editing the first note.
    editing("bo", 0);
    editing("ana", 0);
    Rendered board = draw(NotesBoard{room}, {900, 700});
    // A card holds one text field, its editor, so counting the fields counts the cards.
    auto cards = board.findAll(byKind(NodeKind::textField));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[1].fieldText(), "second");
    EXPECT_TRUE(board.find(byText("3")).exists());
    EXPECT_EQ(board.find(byText("3")).font().size, 10);

    // The first card: both editors' avatars, the border in ana's colour (first in the room's order).
    const Rendered card = draw(NoteCard{room, room->notes()[0], 1, {room->everyone()[1], room->everyone()[2]}});
    // Place 0 in everyone is dev1, this person; places 1 and 2, given as the editors, are ana and
    // bo, whose initials must show.
    EXPECT_TRUE(card.find(byText("A")).exists());
    EXPECT_TRUE(card.find(byText("B")).exists());
    // Only rounded rectangles are collected, which leaves out the rings the avatars draw, also as
    // stroked borders. Comparing whole lists then proves that there is exactly one fill and one
    // border.
    std::vector<RGBA> fills, borders;
    card.tree().visit([&](const Element& element) {
        if (element.kind() != NodeKind::shape) return;
        const auto& shape = std::get<ShapeContent>(element.node().content);
        if (shape.paint == ShapeContent::Paint::fill && shape.shape.kind == Shape::Kind::roundedRectangle)
            fills.push_back(rgb(shape.color));
        if (shape.paint == ShapeContent::Paint::strokeBorder && shape.shape.kind == Shape::Kind::roundedRectangle)
            borders.push_back(rgb(shape.color));
    });
    EXPECT_EQ(fills, std::vector<RGBA>{rgb(hexColor("a5d8ff"))});
    EXPECT_EQ(borders, std::vector<RGBA>{rgb(hexColor("#00ff00"))});
    // The card keeps the light scheme for its editor even under a dark application, since its fill
    // is light in both.
    EnvironmentValues dark;
    dark.colorScheme = ColorScheme::dark;
    Rendered inDark = render(vexo::withVEXOAppearance(View(NoteCard{room, room->notes()[0], 1, {}})), dark);
    EXPECT_EQ(inDark.find(byKind(NodeKind::textField)).environment().colorScheme, ColorScheme::light);

    // The menu shows while the pointer is over the card; Violet sends the name, not the title.
    EXPECT_FALSE(card.find(bySymbol("ellipsis")).exists());
    card.find(byKind(NodeKind::textField)).hover();
    ASSERT_TRUE(card.find(bySymbol("ellipsis")).exists());
    ASSERT_TRUE(card.find(byText("Violet")).tap());
    // The result is read from the room, because the drawn card was given a copy of the note as it
    // was before.
    EXPECT_EQ(room->notes()[0].color, "violet");
    ASSERT_TRUE(card.find(byText("Delete Note")).tap());
    EXPECT_EQ(room->notes().size(), 2u);

    // Typing changes the note at once.
    Rendered plain = draw(NoteCard{room, room->notes()[0], 1, {}});
    // The first note was deleted above, so place 0 now holds the former second one.
    plain.find(byKind(NodeKind::textField)).setText("second, edited");
    EXPECT_EQ(room->notes()[0].text, "second, edited");
}

TEST_F(NotesViewsTest, NotesFillAsManyColumnsAsTheWidthHolds) {
    init(peer("dev1"), {}, note("n1", 1) + "," + note("n2", 2) + "," + note("n3", 3));
    // Three columns need 3 * 190 + 2 * 12 = 594 points, and the grid's side padding of 14 twice
    // adds 28: 622 holds three, 621 only two. At 1200 there are 1172 left inside; five columns
    // take 998 and six would take 1200, so five fit. The three notes play no part: the count
    // follows from the width.
    for (auto [width, columns] : std::vector<std::pair<double, std::size_t>>{{3 * 190 + 2 * 12 + 28, 3}, {3 * 190 + 2 * 12 + 27, 2}, {1200, 5}}) {
        Rendered board = draw(NotesBoard{room}, {width, 800});
        std::size_t found = 0;
        board.tree().visit([&](const Element& element) {
            if (element.kind() == NodeKind::grid) found = element.gridColumns();
        });
        EXPECT_EQ(found, columns) << width;
    }
}

TEST_F(NotesViewsTest, FocusingACardOrAddingANoteMarksItForTheOthersAndLeavingClearsTheMark) {
    // The project and its canvas must exist at the fake service before anyone connects to them.
    forgely.rooms().makeProject("dev1/vexo-rooms");
    RoomRef ref{"dev1/vexo-rooms", forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 Lobby"), "VEXO \u00b7 Lobby"};
    auto mine = RoomConnection::make(ref, scope, "VEXO on Studio");
    mine->connect();
    ASSERT_TRUE(waitFor([&] { return mine->status.peek() == Status::live(); }));
    // The other person has a host, an account and a scope of their own, so the two share nothing
    // but the service.
    auto otherHost = vexo::testing::FakeHost::make();
    otherHost->accountService = std::make_shared<testing::ForgelyAccount>(forgely, "dev2");
    auto otherScope = otherHost->makeScope("rooms");
    auto theirs = RoomConnection::make(ref, otherScope, "VEXO on Laptop");
    theirs->connect();
    // Waits for both directions: the other is live, and this side sees them. A peer count of 1
    // with two people connected shows that peers leaves out oneself.
    ASSERT_TRUE(waitFor([&] { return theirs->status.peek() == Status::live() && mine->peers.peek().size() == 1; }));
    mine->addNote();
    mine->addNote();
    // Both notes must have arrived over there before a mark on one of them can mean anything.
    ASSERT_TRUE(waitFor([&] { return theirs->notes().size() == 2; }));
    const std::string second = mine->notes()[1].id;

    Rendered board = draw(NotesBoard{mine}, {900, 700});
    ASSERT_TRUE(board.findAll(byKind(NodeKind::textField))[1].focus());
    ASSERT_TRUE(board.root().exists());  // the update that reports the focus
    ASSERT_TRUE(waitFor([&] { return theirs->editing.peek().size() == 1; }));
    EXPECT_EQ(theirs->editing.peek().begin()->second, second);
    board.host().focus(std::nullopt);
    // Asking for the root again runs the pending update, without which the card would not yet have
    // reported that its focus is gone.
    ASSERT_TRUE(board.root().exists());
    ASSERT_TRUE(waitFor([&] { return theirs->editing.peek().empty(); }));

    // New Note gives the new card the keyboard, and only it; the others see it being written.
    ASSERT_TRUE(board.find(byLabel("New Note")).tap());
    ASSERT_TRUE(board.root().exists());
    // The fields are looked up anew, as the third card came only with the tap.
    auto fields = board.findAll(byKind(NodeKind::textField));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_FALSE(fields[0].isFocused());
    EXPECT_FALSE(fields[1].isFocused());
    EXPECT_TRUE(fields[2].isFocused());
    const std::string third = mine->notes()[2].id;
    ASSERT_TRUE(waitFor([&] { return theirs->editing.peek().size() == 1 && theirs->editing.peek().begin()->second == third; }));
    EXPECT_TRUE(fields[2].setText("Plan"));
    EXPECT_EQ(mine->notes()[2].text, "Plan");
    // The typing went to the new note alone; the first is still blank.
    EXPECT_EQ(mine->notes()[0].text, "");

    theirs->close();
    mine->close();
    // Gives the loop time to run what the two closings left on it before the other scope is
    // disposed. That scope was made in this test, so the test ends it itself.
    fixture.loop.advance(300ms);
    otherScope->dispose();
}

}  // namespace
}  // namespace chambers
