// Writes a project's lead section (a started lead with a few exchanges, a reply being written)
// and the sidebar's lead row, in the light and dark looks, as one HTML page kept among the test
// artefacts, and a screenshot of it taken by headless Chromium.

#include "Lead/LeadRow.h"
#include "Lead/LeadSection.h"
#include "tests/LeadViewHost.h"

#include "UI/Driver.h"
#include "UI/Html.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

#include <filesystem>

namespace vexo::parley {
namespace {

using namespace ui;

// Fills one lead thread and draws its section and its sidebar row from the same store, once for
// each look, for the page written by the test.
struct LeadGallery : LeadViewHost {
    void fill(Chat& chat) {
        append(chat, {user("u1", "What is going on in app?"),
                      reply("r1", "Two threads are running:\n\n- **Fix login** is writing tests.\n- **Docs** waits for your "
                                  "answer on the sidebar layout."),
                      user("u2", "Start one that updates the changelog."),
                      reply("r2", "Started **Changelog** in a new thread; it reads the last ten merges first.")});
        chat.feed.url.set(std::filesystem::path("/tmp/lead.jsonl"));
        chat.activity.set(SessionActivity::working());
        // Comes after the entries are appended, because the base is taken from the chat's replies
        // at this moment and should take in the two above.
        chat.live.set(LiveTurn{.text = "Checking on **Fix login**", .base = chat.replies(), .thinking = false});
    }

    std::string section(ColorScheme scheme) {
        const EnvironmentValues values = look(scheme);
        Rendered lead = render(View(LeadSection{.store = store, .project = project}), values, Size{560, 760});
        // Each round runs the waiting work and then reads the tree, which can lead to more work,
        // so the section gets three rounds to settle before its HTML is taken.
        for (int round = 0; round < 3; ++round) {
            fixture.loop.runUntilIdle();
            lead.tree();
        }
        Rendered row = render(View(LeadRow{.store = store, .project = project}), values, Size{260, 0});
        // The padding is part of the 600 px, which leaves 600 - 2 * 20 = 560 px inside, the width
        // at which the section is drawn.
        const std::string style = vexo::testing::contentBackground(Appearance::system(), scheme) +
            "width:600px;height:900px;overflow:hidden;padding:20px;box-sizing:border-box;";
        return std::string("<section style=\"") + style + "\"><div style=\"width:260px;margin-bottom:20px\">" + row.html() +
               "</div><div style=\"width:560px\">" + lead.html() + "</div></section>";
    }
};

TEST_F(LeadGallery, WritesTheLeadSectionInBothLooksAndTakesItsScreenshot) {
    // Has to come first: the helper on the next line dereferences the project's lead thread.
    store->leads->claim(project);
    std::shared_ptr<Chat> chat = lead();
    fill(*chat);
    // The lead is both listed and given a working session, so its status reads "Working", one of
    // the texts looked for below.
    threads->publish({ThreadSummary{chat->id, "claude", "Lead", std::string(project), now(), std::nullopt, std::nullopt}},
                     "threads");
    host->fakeSessions->setSessions({SessionInfo{SessionID(chat->id), "claude", std::string(project), std::nullopt,
                                                 SessionActivity::working()}});

    const std::string page = htmlPage("Lead section", "<style>body{margin:0;display:flex;gap:8px}</style>" +
                                                          section(ColorScheme::light) + section(ColorScheme::dark));
    // Searches the joined page, so a text found in one look is enough. "Checking on" stops before
    // the bold part, where the markup would break up the sentence.
    for (const char* text : {"What is going on in app?", "Open in Workspace", "Checking on", "Working"})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    const std::filesystem::path html = vexo::testing::writeArtefact("lead-section.html", page);
    // Two sections of 600 px and the 8 px gap between them make the width of 1208.
    ASSERT_TRUE(vexo::testing::screenshotPage(html, 1208, 900));
    // Only a lower bound on the size of the picture; its content is left to someone looking at it.
    EXPECT_GT(std::filesystem::file_size(vexo::testing::screenshotOf(html)), 10'000u);
}

}  // namespace
}  // namespace vexo::parley
