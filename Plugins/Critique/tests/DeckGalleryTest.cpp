// Writes the deck views as a person sees them (the waiting section with a few cards, a card of
// every shape, and the done section), light and dark, as one HTML page kept among the test
// artefacts, and a screenshot of it taken by headless Chromium when the machine has it.

#include "DeckFixture.h"

#include "Deck/CardView.h"
#include "Deck/DoneSection.h"
#include "Deck/WaitingSection.h"

#include "Images/Bitmap.h"
#include "Images/ImageHeader.h"

#include "Kit/Drafts.h"

#include "Base/FileIO.h"
#include "UI/Html.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using namespace ui;

// Both looks side by side, tall enough for every card.
constexpr int galleryWidth = 1240;
constexpr int galleryHeight = 3600;

// shapes() makes the cards and their picture files, readPictures() gets those pictures loaded, and
// section() renders everything for one colour scheme. The last two both go through views(), so
// they draw the same list.
struct DeckGallery : ::testing::Test, testing::DeckFixture {
    // Draws a 320 by 200 picture in the given colour, with red fixed at 40 in the left 60 columns
    // and green at 60 in the top 24 rows. For (200, 120, 90) the top left pixel is 40, 60, 90 and
    // one in the middle is 200, 120, 90. Each picture needs its own name, as they all go into the
    // one scratch folder.
    std::string screenshot(const std::string& name, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        images::Bitmap bitmap{320, 200, {}};
        // Bytes are appended, four per pixel, so the loops have to run row by row.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                bitmap.rgba.insert(bitmap.rgba.end(), {static_cast<std::uint8_t>(x < 60 ? 40 : red),
                                                       static_cast<std::uint8_t>(y < 24 ? 60 : green), blue, 255});
        return file(name, *images::encodePNG(bitmap)).string();
    }

    std::vector<Card> shapes() {
        std::vector<Card> cards;
        Card choice = cardOf("choice", Card::Kind::ask, 90s, true);
        choice.title = "Which database should the cache use?";
        choice.context = "The cache holds session tokens for about ten minutes; both stores are already running in staging.";
        choice.body.options = {{1, "Redis (recommended)", "Fast, already deployed", {}, {}, false, false},
                               {2, "Postgres", "One less moving part", "CREATE UNLOGGED TABLE cache (...);", {}, false, false},
                               {3, "Something else", {}, {}, {}, false, true}};
        cards.push_back(choice);

        Card compare = cardOf("compare", Card::Kind::ask, 300s);
        // cardOf() leaves an ask with the choice shape, so this card and the next two set their
        // own.
        compare.shape = Card::Shape::compare;
        compare.title = "Which header looks right?";
        compare.body.options = {{1, "Compact", "Single row", {}, screenshot("a.png", 200, 120, 90), false, false},
                                {2, "Roomy", "Two rows", {}, screenshot("b.png", 90, 150, 210), false, false}};
        cards.push_back(compare);

        Card permission = cardOf("permission", Card::Kind::ask, 20s, true);
        permission.shape = Card::Shape::permission;
        permission.source = Card::Source::screen;
        permission.body.allowsOther = true;
        permission.title = "Allow Bash?";
        permission.body.command = "rm -rf build && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release";
        permission.body.options = {{1, "Yes", {}, {}, {}, false, false},
                                   {2, "Yes, and don't ask again for rm commands", {}, {}, {}, false, false},
                                   {3, "No, and tell Claude what to do differently", {}, {}, {}, false, true}};
        cards.push_back(permission);

        Card plan = cardOf("plan", Card::Kind::ask, 4000s);
        plan.shape = Card::Shape::plan;
        plan.title = "Plan for the import";
        // A heading and eleven steps, twelve lines in all. The test expects the offer to show the
        // whole plan, so the text has to stay longer than the card shows at first.
        plan.body.plan = "## Steps\n1. Read the **old** file\n2. Convert `dates`\n3. Write [the report](https://example.com)\n"
                         "4. four\n5. five\n6. six\n7. seven\n8. eight\n9. nine\n10. ten\n11. eleven";
        plan.body.options = {{1, "Go ahead", {}, {}, {}, false, false}, {2, "Stop", {}, {}, {}, false, false}};
        cards.push_back(plan);

        Card states = cardOf("states", Card::Kind::proof, 7200s);
        states.shape = Card::Shape::states;
        states.title = "The settings page in every state";
        states.evidence.lane = "settings-page";
        states.evidence.recording = Recording{"/tmp/rec.mp4", {RecordingChapter{0, "open"}}};
        states.evidence.tryURL = "http://localhost:5173/settings";
        states.evidence.checks = {{"build", true, {}}, {"tests", false, "2 failed"}, {"lint", true, {}}};
        states.evidence.changes = "4 files, +120 -30";
        // Five shots, which the test meets again as "1 of 5". The fourth names a file that is
        // never written, so the page also covers a picture that can't be read.
        states.body.shots = {{"empty", screenshot("s1.png", 230, 230, 230)}, {"filled", screenshot("s2.png", 120, 200, 120)},
                             {"error", screenshot("s3.png", 230, 90, 90)}, {"loading", (scratch.path() / "gone.png").string()},
                             {"wide", screenshot("s5.png", 90, 90, 230)}};
        cards.push_back(states);

        Card findings = cardOf("findings", Card::Kind::proof, 60s);
        findings.shape = Card::Shape::findings;
        findings.title = "Review of the parser";
        findings.body.findings = {{"bug", "The *length* check is off by one in `readHeader`."},
                                  {"style", "Two helpers do the same thing."}};
        cards.push_back(findings);

        Card note = cardOf("note", Card::Kind::note, 30s);
        note.title = "The build is stuck";
        // The last line is 216 characters long, 200 of them dashes without a space, so the page
        // shows what the card does with a very long line.
        note.body.text = "$ ninja -C build\n[12/340] Building CXX object src/a.o\nFAILED: src/b.o " + std::string(200, '-');
        note.body.textIsTerminal = true;
        note.body.url = "https://example.com/build/42";
        cards.push_back(note);
        return cards;
    }

    // The waiting section, the done section and a card of each shape.
    std::vector<Rendered> views(const std::vector<Card>& cards, const EnvironmentValues& values) const {
        // section() relies on this order: waiting at 0, done at 1, the cards from 2 on.
        std::vector<Rendered> out;
        out.push_back(render([store = store] { return View(WaitingSection(store, "/w/app")); }, values));
        out.push_back(render([store = store] { return View(DoneSection(store, "/w/app")); }, values));
        // Each closure holds its own copy of the card and a share of the store, so a view can be
        // drawn again after the loop variable is gone.
        for (const Card& card : cards)
            out.push_back(render([store = store, card] { return View(CardView(store, card)).id(card.id); }, values));
        return out;
    }

    // Every picture the views show, read: the page draws them, not the placeholders of pictures
    // still being read. A view drawn again may ask for another (the done section's next shot).
    void readPictures(const std::vector<Card>& cards) {
        // Kept for the whole loop, so the views that asked for the pictures are the ones drawn
        // again. ASSERT_TRUE returns from the function it stands in, which is why this one is
        // void.
        std::vector<Rendered> shown = views(cards, testing::deckEnvironment());
        // Each round waits for the count of running reads to reach zero, then redraws. A redraw
        // that asks for another picture raises the count again and brings another round.
        do {
            ASSERT_TRUE(picturesRead());
            for (const Rendered& view : shown) view.tree();
        } while (Pictures::readingForTesting() > 0);
    }

    // Doesn't turn the loop, so a picture not yet read would stay a placeholder in the HTML;
    // readPictures() has to come first.
    std::string section(ColorScheme scheme, const std::vector<Card>& cards) const {
        Appearance appearance = Appearance::system();
        EnvironmentValues values;
        values.colorScheme = scheme;
        values.set(vexoAppearance, appearance);
        // With its padding a section is 560 + 2 * 24 = 608 pixels wide, so two need 1216 and fit
        // the gallery's 1240. Much wider ones would wrap, dark below light.
        const std::string style = vexo::testing::contentBackground(appearance, scheme) + "padding:24px;width:560px;";
        std::string out = std::string("<section style=\"") + style + "\"><h2>" +
                          (scheme == ColorScheme::dark ? "Dark" : "Light") + "</h2>";
        const std::vector<Rendered> shown = views(cards, values);
        out += "<h3>Waiting for you</h3>" + shown[0].html();
        out += "<h3>Recently done</h3>" + shown[1].html();
        out += "<h3>Every shape</h3>";
        for (std::size_t k = 2; k < shown.size(); ++k) out += "<div style=\"margin:12px 0\">" + shown[k].html() + "</div>";
        return out + "</section>";
    }
};

TEST_F(DeckGallery, WritesTheDeckViewsInBothSchemes) {
    make();
    // The findings card shows its reply field, two lines written.
    Drafts::shared()->set(Draft{.text = "Fix the off-by-one first,\nthen merge the helpers.", .mode = "reply"},
                          "reply:card:findings");
    // Made once: a picture file written again is a changed file, read again.
    const std::vector<Card> cards = shapes();
    // The store gets copies with a thread each. cardOf() puts every card in thread "t", where a
    // newer proof replaces an older one, and the count of two finished below needs both proofs to
    // stay.
    for (const Card& card : cards) {
        Card stored = card;
        stored.thread = card.id;
        store->add(stored);
    }
    // Comes after the cards are stored, because the waiting and done sections draw from the store.
    readPictures(cards);
    std::string body = "<style>body{margin:0;font-family:system-ui,sans-serif;display:flex;flex-wrap:wrap}"
                       "h2,h3{font-size:12px;opacity:.6;text-transform:uppercase}</style>";
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) body += section(scheme, cards);
    const std::string page = htmlPage("Review deck", body);
    const std::filesystem::path html = vexo::testing::writeArtefact("critique-deck.html", page);

    EXPECT_NE(page.find("1 of 5"), std::string::npos);
    EXPECT_NE(page.find("Show the whole plan"), std::string::npos);
    EXPECT_NE(page.find("data:image/png;base64,"), std::string::npos);
    // The two proofs, `states` and `findings`; the asks and the note don't count as finished.
    EXPECT_NE(page.find("2 finished since you looked"), std::string::npos);

    // The expectations on the HTML have run by now, so a machine without Chromium still checks
    // them and skips only the picture.
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium here; the page is written";
    ASSERT_TRUE(vexo::testing::screenshotPage(html, galleryWidth, galleryHeight));
    std::optional<images::ImageHeader> header = images::readImageHeader(base::readFile(vexo::testing::screenshotOf(html)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, galleryWidth);
    EXPECT_EQ(header->height, galleryHeight);
}

}  // namespace
}  // namespace vexo::critique
