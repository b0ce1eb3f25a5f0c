// The done section: the count, the rows' thumbnails and meta lines, opening one row in place and
// clearing proofs.

#include "DeckFixture.h"

#include "Deck/DoneSection.h"

#include "UI/ViewNode.h"

#include <gtest/gtest.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using namespace ui;

// The constructor calls make(), so each test body starts with its own store already there.
struct DoneSectionTest : ::testing::Test, testing::DeckFixture {
    DoneSectionTest() { make(); }
    // The id doubles as the title, so a test can find a row by it and tap it.
    Card proof(std::string id, std::chrono::seconds age) {
        Card made = cardOf(id, Card::Kind::proof, age);
        made.title = id;
        made.thread = id;  // one proof per thread: a newer one would replace it
        store->add(made);
        return made;
    }
    Rendered show() const {
        return render([store = store] { return View(DoneSection(store, "/w/app")); }, testing::deckEnvironment());
    }
};

TEST(DoneSectionAge, SaysHowLongAgo) {
    const Date now = Date{} + std::chrono::hours(1000);
    struct Case { std::int64_t seconds; const char* text; };
    // Ages are cut down to the largest whole unit: 90 s is one minute, 2 h 59 min is still "2h",
    // and exactly 86400 s is already a day.
    for (const Case& c : {Case{59, "now"}, Case{90, "1m ago"}, Case{2 * 3600 + 59 * 60, "2h ago"}, Case{86400, "1d ago"}})
        EXPECT_EQ(DoneSection::age(now - std::chrono::seconds(c.seconds), now), c.text) << c.seconds;
}

TEST_F(DoneSectionTest, OneProofHasNoMarkAllAndItsMetaLine) {
    // No lane and no shots, so the meta line has just two parts and the check mark takes the
    // thumbnail's place.
    proof("p1", 90s);
    Rendered tree = show();
    EXPECT_TRUE(tree.find(byText("1 finished since you looked")).exists());
    EXPECT_FALSE(tree.find(byText("Mark All Done")).exists());
    EXPECT_TRUE(tree.find(byText("Thread \u00B7 1m ago")).exists());
    EXPECT_TRUE(tree.find(bySymbol("checkmark.circle")).exists());
}

TEST_F(DoneSectionTest, TheThumbnailIsTheFirstShotThatLoads) {
    Card made = cardOf("p1", Card::Kind::proof, 10s);
    made.evidence.lane = "lane-2";
    made.body.shots = {{"gone", (scratch.path() / "gone.png").string()}, {"ok", picture("ok.bmp").string()},
                       {"also", picture("also.bmp").string()}};
    store->add(made);
    // The counter isn't tied to this test's store, so only the difference matters, and it is taken
    // before show() starts the reading.
    const std::size_t reads = Pictures::fileReadsForTesting();
    Rendered tree = show();
    // While the first shot is read, whether it will do is not known: neither a picture nor the mark.
    EXPECT_TRUE(tree.findAll(byRole(Role::image)).empty());
    EXPECT_FALSE(tree.find(bySymbol("checkmark.circle")).exists());
    ASSERT_TRUE(until([&] { return tree.findAll(byRole(Role::image)).size() == 1u; }));
    EXPECT_FALSE(tree.find(bySymbol("checkmark.circle")).exists());
    // Waits until nothing is being read, so a read of the third shot, had one started, would be in
    // the count. The two expected are the missing file and ok.bmp.
    EXPECT_TRUE(picturesRead());
    EXPECT_EQ(Pictures::fileReadsForTesting(), reads + 2) << "the shot after the one shown is not read";
    EXPECT_TRUE(tree.find(byText("Thread \u00B7 lane-2 \u00B7 now")).exists());
}

TEST_F(DoneSectionTest, RowsOpenOneAtATimeAndDoneClears) {
    proof("p1", 10s);
    proof("p2", 20s);
    proof("p3", 30s);
    Rendered tree = show();
    EXPECT_TRUE(tree.find(byText("3 finished since you looked")).exists());
    tree.find(byText("p1")).tap();
    EXPECT_TRUE(tree.find(byText("Close")).exists());
    EXPECT_TRUE(tree.find(byText("PROOF")).exists());
    // Opening p2 closes p1, hence a single "PROOF" and a single "Close" afterwards.
    tree.find(byText("p2")).tap();
    EXPECT_EQ(tree.findAll(byText("PROOF")).size(), 1u);
    EXPECT_EQ(tree.findAll(byText("Close")).size(), 1u);

    // The label alone may match more than one button, so the help text picks the one to tap.
    for (const Node& done : tree.findAll(byLabel("Done") && byRole(Role::button)))
        if (done.help() == "Clear it from Recently done; the thread isn't told") done.tap();  // the open card's own
    // The card leaves the list but can still be looked up in the store, now with its answer.
    EXPECT_EQ(store->card("p2")->answer, "Done");
    EXPECT_TRUE(tree.find(byText("2 finished since you looked")).exists());
    EXPECT_FALSE(tree.find(byText("Close")).exists());
    // Two rows are left, so the button is shown; with a single proof it isn't.
    tree.find(byText("Mark All Done")).tap();
    EXPECT_TRUE(store->finished("/w/app").empty());
}

}  // namespace
}  // namespace vexo::critique
