// The waiting section: the deck's position bounded as cards come and go, moving with wrap-around,
// the chips and their counts, the edges, and the keys of its window.

#include "DeckFixture.h"

#include "Deck/WaitingSection.h"

#include "UI/ViewNode.h"

#include <gtest/gtest.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using namespace ui;
using testing::HostedView;

// Each test mounts the section in a hosted window, changes the store or sends taps and keys, then
// reads the result back from the rendered tree. The store is shared state: tests change it
// directly after mounting and expect the tree to show the change at the next lookup, with no
// explicit refresh. Nodes are found mostly by visible text, so card titles, button labels and "n
// of m" strings are part of what the tests pin down.
struct WaitingSectionTest : ::testing::Test, testing::DeckFixture {
    WaitingSectionTest() {
        sessions.setSessions({agentSession("t")});
        make();
    }
    // Cards c1 (newest) to cN (oldest), titled by their ids.
    void addCards(int count, Card::Kind kind = Card::Kind::ask, const std::string& prefix = "c") {
        // Ages grow by ten seconds a card, so c1 is 10 s old and c3 is 30 s old; tests that add
        // further cards pick ages relative to these.
        for (int i = 1; i <= count; ++i) {
            Card made = cardOf(prefix + std::to_string(i), kind, std::chrono::seconds(i * 10));
            made.title = made.id;
            store->add(made);
        }
    }
    // Builds a new section over the same store on each call, so two hosted sections share their
    // cards but each keeps its own position.
    View section() const { return View(WaitingSection(store, "/w/app")); }
    // Opacities, in tree order, of the shapes with exactly one frame that is 40 high. That height
    // is how the edges behind the top card are recognised, so changing it in the section means
    // changing it here.
    static std::vector<double> edges(const Rendered& tree) {
        std::vector<double> found;
        for (const Node& shape : tree.findAll(byKind(NodeKind::shape)))
            if (shape.frames().size() == 1 && shape.frames()[0].height == 40) found.push_back(shape.opacity());
        return found;
    }
};

TEST_F(WaitingSectionTest, ThePositionIsBoundedAsCardsGoAndMovesWrapAround) {
    addCards(5);
    HostedView view(section());
    const Rendered& tree = view.rendered;
    EXPECT_TRUE(tree.find(byText("1 of 5")).exists());
    EXPECT_TRUE(tree.find(byText("c1")).exists());
    tree.find(byText("K \u2191")).tap();  // previous from the first card: the last
    EXPECT_TRUE(tree.find(byText("5 of 5")).exists());
    EXPECT_TRUE(tree.find(byText("c5")).exists());

    // The position was 5 and three cards remain, so it is cut to 3, which is c5 again. The next
    // step wraps from 3 to 1, now c3.
    store->dismiss("c1");
    store->dismiss("c2");
    EXPECT_TRUE(tree.find(byText("3 of 3")).exists());
    EXPECT_TRUE(tree.find(byText("c5")).exists());
    tree.find(byText("J \u2193")).tap();
    EXPECT_TRUE(tree.find(byText("1 of 3")).exists());
    EXPECT_TRUE(tree.find(byText("c3")).exists());
}

TEST_F(WaitingSectionTest, TheCardOnTopFadesInSlidesOutAndIsDrawnAgainOnlyForWhatItShows) {
    addCards(3);
    HostedView view(section());
    const Rendered& tree = view.rendered;
    Node card = tree.find(byID("c1"));
    ASSERT_TRUE(card.exists());
    // A new card fades in where it stands, while the leaving one fades and moves 48 along x.
    EXPECT_EQ(card.transition(), (Transition{.insertion = {.opacity = 0}, .removal = {.opacity = 0, .x = 48}}));
    // Starts at the node of the card on top and climbs through its parents to the first one that
    // carries an animation. It knows c1 and c2 only, so use it while one of those is on top.
    auto deckAnimation = [&] {
        for (Node at = tree.find(byID(tree.find(byText("c1")).exists() ? "c1" : "c2")); at.exists(); at = at.parent())
            if (!at.animations().empty()) return at.animations()[0];
        return mod::AnimationValue{};
    };
    const mod::AnimationValue before = deckAnimation();
    EXPECT_EQ(before.animation, Animation::easeOut(0.22));
    tree.find(byText("J \u2193")).tap();
    EXPECT_TRUE(tree.find(byID("c2")).exists());
    EXPECT_FALSE(tree.find(byID("c1")).exists());
    EXPECT_NE(deckAnimation().value, before.value) << "another card animates";

    // Skipped while its card is the same, the card view is drawn again when its card changes.
    Card renamed = *store->card("c2");
    renamed.title = "renamed";
    // Adding a card under an id the store already holds updates that card, so c2 stays on top with
    // its new title.
    store->add(renamed);
    EXPECT_TRUE(tree.find(byText("renamed")).exists());
    EXPECT_TRUE(tree.find(byID("c2")).exists());
}

TEST_F(WaitingSectionTest, EdgesFollowTheCountAndOneCardDisablesTheButtons) {
    addCards(1);
    HostedView view(section());
    const Rendered& tree = view.rendered;
    EXPECT_TRUE(tree.find(byText("1 of 1")).exists());
    // Looked up by label and role together, because the enabled state is read from the button and
    // not from the text inside it.
    EXPECT_FALSE(tree.find(byLabel("K \u2191") && byRole(Role::button)).isEnabled());
    EXPECT_FALSE(tree.find(byLabel("J \u2193") && byRole(Role::button)).isEnabled());
    EXPECT_EQ(tree.find(byText("K \u2191")).help(), "Previous (K or \u2191)");
    EXPECT_TRUE(edges(tree).empty());

    // At 60 s and 70 s both added cards are older than c1, so they go behind it. Each adds an
    // edge: none for one card, 0.85 for two, then 0.6 ahead of 0.85 in the tree for three.
    Card second = cardOf("c2", Card::Kind::ask, 60s);
    store->add(second);
    EXPECT_EQ(edges(tree), std::vector<double>{0.85});
    Card third = cardOf("c3", Card::Kind::ask, 70s);
    store->add(third);
    EXPECT_EQ(edges(tree), (std::vector<double>{0.6, 0.85}));
    EXPECT_TRUE(tree.find(byLabel("J \u2193") && byRole(Role::button)).isEnabled());
}

TEST_F(WaitingSectionTest, ChipsCountEveryKindAndAFilterCanEmptyTheDeck) {
    addCards(3, Card::Kind::ask, "a");
    addCards(2, Card::Kind::note, "n");
    HostedView view(section());
    const Rendered& tree = view.rendered;
    for (const char* chip : {"All 5", "asks 3", "other 2"}) EXPECT_TRUE(tree.find(byText(chip)).exists()) << chip;
    tree.find(byText("other 2")).tap();
    EXPECT_TRUE(tree.find(byText("1 of 2")).exists());
    // The filter narrows the deck to two cards, but the chips go on counting all five.
    for (const char* chip : {"All 5", "asks 3", "other 2"}) EXPECT_TRUE(tree.find(byText(chip)).exists()) << chip;
    tree.find(byText("J \u2193")).tap();
    EXPECT_TRUE(tree.find(byText("2 of 2")).exists());
    // The filter stays on: the result is "1 of 2", not "1 of 5".
    tree.find(byText("other 2")).tap();  // the selected chip again: back to the first card
    EXPECT_TRUE(tree.find(byText("1 of 2")).exists());

    // Emptying the filtered kind removes its chip but not the filter, so a message replaces the
    // deck and its move buttons although three asks are still open. The All chip leads back to
    // them.
    store->dismiss("n1");
    store->dismiss("n2");
    EXPECT_FALSE(tree.find(byText("other 0")).exists());
    EXPECT_TRUE(tree.find(byText("Nothing here with this filter.")).exists());
    EXPECT_FALSE(tree.find(byText("J \u2193")).exists());
    tree.find(byText("All 3")).tap();
    EXPECT_TRUE(tree.find(byText("1 of 3")).exists());
}

TEST_F(WaitingSectionTest, ANewBlockingCardComesFirst) {
    addCards(2);
    HostedView view(section());
    // At 600 s this is the oldest card and would come last by age; the final argument marks it as
    // blocking, which puts it ahead of c1 and c2.
    Card urgent = cardOf("urgent", Card::Kind::ask, 600s, true);
    urgent.title = "urgent";
    store->add(urgent);
    EXPECT_TRUE(view.rendered.find(byText("urgent")).exists());
    EXPECT_TRUE(view.rendered.find(byText("1 of 3")).exists());
}

TEST_F(WaitingSectionTest, KeysMoveAndAnswerAndShortcutsPass) {
    addCards(3);
    HostedView view(section());
    const Rendered& tree = view.rendered;
    // The position runs 2, 3, 1 by wrapping down, 3 by wrapping up, then 2. Shift does not stop a
    // letter from moving.
    EXPECT_TRUE(view.key("j"));
    EXPECT_TRUE(tree.find(byText("2 of 3")).exists());
    EXPECT_TRUE(view.key("J", EventModifiers::shift));
    EXPECT_TRUE(tree.find(byText("3 of 3")).exists());
    EXPECT_TRUE(view.key(KeyEquivalent::downArrow().character));
    EXPECT_TRUE(tree.find(byText("1 of 3")).exists());
    EXPECT_TRUE(view.key(KeyEquivalent::upArrow().character));
    EXPECT_TRUE(view.key("k"));
    EXPECT_TRUE(tree.find(byText("2 of 3")).exists());

    // A false result means the section left the key alone, so command, control and option
    // combinations stay free for shortcuts.
    EXPECT_FALSE(view.key("j", EventModifiers::command));
    EXPECT_FALSE(view.key("k", EventModifiers::control));
    EXPECT_FALSE(view.key("1", EventModifiers::option));
    EXPECT_FALSE(view.key("4"));  // the card has two options
    EXPECT_FALSE(view.key("x"));
    EXPECT_TRUE(tree.find(byText("2 of 3")).exists());

    EXPECT_TRUE(view.key("2"));  // answers c2 with "Hold"; c3 takes its place
    // An answered card leaves the deck but can still be read from the store by its id.
    EXPECT_EQ(store->card("c2")->answer, "Hold");
    EXPECT_TRUE(tree.find(byText("2 of 2")).exists());
    EXPECT_TRUE(tree.find(byText("c3")).exists());
}

TEST_F(WaitingSectionTest, TheFreeTextDigitPassesAndMovingKeysAreTakenWithNoCard) {
    Card asked = cardOf("c1", Card::Kind::ask, 10s);
    // Option 3 asks for free text, so its digit alone cannot answer: the key is passed on and the
    // card stays open.
    asked.body.options.push_back({3, "Something else", {}, {}, {}, false, true});
    store->add(asked);
    HostedView view(section());
    EXPECT_FALSE(view.key("3"));
    EXPECT_EQ(store->card("c1")->status, Card::Status::open);

    Card note = cardOf("n1", Card::Kind::note, 20s);
    store->add(note);
    // With the filter on "other", dismissing the note leaves no card on show while c1 is still
    // open. Moving keys are still taken, but a digit has nothing to answer and passes.
    view.rendered.find(byText("other 1")).tap();
    store->dismiss("n1");
    EXPECT_TRUE(view.rendered.find(byText("Nothing here with this filter.")).exists());
    EXPECT_TRUE(view.key("j"));
    EXPECT_TRUE(view.key(KeyEquivalent::upArrow().character));
    EXPECT_FALSE(view.key("1"));
}

TEST_F(WaitingSectionTest, ARepliedFieldTakesTheKeysUntilATapOnTheSection) {
    addCards(2);
    HostedView view(section());
    const Rendered& tree = view.rendered;
    tree.find(byText("Reply Instead\u2026")).tap();
    Node field = tree.find(byKind(NodeKind::textField));
    ASSERT_TRUE(field.exists());
    // Without focus in the field, the keys below would move the deck and answer c1.
    ASSERT_TRUE(field.focus());
    EXPECT_TRUE(view.key("j"));
    EXPECT_TRUE(view.key("2"));
    // The key calls return true whoever takes the key, so the field's text, the position and the
    // card's status show that the field got both.
    EXPECT_EQ(field.fieldText(), "j2");
    EXPECT_TRUE(tree.find(byText("1 of 2")).exists());
    EXPECT_EQ(store->card("c1")->status, Card::Status::open);

    // Tapping the hint line takes the focus from the field, after which "j" moves the deck again.
    tree.find(byText("1\u20134 answer \u00B7 J K move")).tap();
    EXPECT_FALSE(field.isFocused());
    EXPECT_TRUE(view.key("j"));
    EXPECT_TRUE(tree.find(byText("2 of 2")).exists());
}

TEST_F(WaitingSectionTest, EachWindowAnswersOnlyItsOwnKeys) {
    addCards(3);
    HostedView first(section());
    HostedView second(section());
    auto third = NativeWindow::make();
    EXPECT_TRUE(first.key("j"));
    EXPECT_TRUE(first.rendered.find(byText("2 of 3")).exists());
    EXPECT_TRUE(second.rendered.find(byText("1 of 3")).exists());
    // This window hosts no section, so its key goes unhandled even while two sections are
    // listening in other windows.
    EXPECT_FALSE(sendKeyDown(*third, KeyPress{KeyEquivalent{"j"}}));
    EXPECT_TRUE(first.rendered.find(byText("2 of 3")).exists());
    EXPECT_TRUE(second.rendered.find(byText("1 of 3")).exists());
}

TEST_F(WaitingSectionTest, TheMonitorGoesWithTheSection) {
    addCards(1);
    // Counts are compared with this starting value, so monitors that already exist do not matter.
    // The inner block ends the hosted view's life before the last check.
    const std::size_t before = keyMonitorCountForTesting();
    {
        HostedView view(section());
        EXPECT_EQ(keyMonitorCountForTesting(), before + 1);
    }
    EXPECT_EQ(keyMonitorCountForTesting(), before);
}

}  // namespace
}  // namespace vexo::critique
