// Writes the page chrome in both schemes, light and dark, as one HTML page kept among the test
// artefacts: the new-thread page with the rename card over it, the delete confirmation, the
// outputs popover, the pending bubbles with their notes, the missing-transcript note and the menu
// button.

#include "Activity/OutputsButton.h"
#include "Bubbles/UserBubble.h"
#include "Bubbles/WorkingRow.h"
#include "Home/HomeChrome.h"
#include "Home/NewChatView.h"
#include "Waiting/MenuButton.h"
#include "tests/ChatViewHost.h"

#include "UI/Driver.h"
#include "UI/Html.h"
#include "UI/Views.h"

#include "Testing/GallerySection.h"

#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::Entry;
using transcripts::Tool;

// Each scenario is rendered to HTML, put in a captioned box and joined into one column per colour
// scheme; the test writes the resulting page out and then searches it for the texts that should
// appear. Both schemes use the same store and chat, so a scenario that opens a dialog through the
// store has to close it again before the next is rendered.
struct ChromeGallery : ChatViewHost {
    // Only the colour scheme differs from the usual look, so the two columns can be compared box
    // by box.
    EnvironmentValues values(ColorScheme scheme) const {
        EnvironmentValues look = lookOf(Appearance::system());
        look.colorScheme = scheme;
        return look;
    }
    // One scenario in a box of its own: the box holds the dialogs that cover "the window".
    static std::string box(const std::string& title, const std::string& html, ColorScheme scheme, double height) {
        // A transformed element is the containing block for fixed-position content inside it. That
        // keeps a dialog meant to cover the window within its own box, and the hidden overflow
        // cuts off whatever sticks out.
        const std::string style = vexo::testing::contentBackground(Appearance::system(), scheme) + "width:720px;height:" +
            std::to_string(int(height)) +
            "px;transform:translateZ(0);overflow:hidden;display:flex;flex-direction:column;";
        // Only the title is escaped. The scenario is finished markup and goes in as it is.
        return "<figure><figcaption>" + escapeHTML(title) + "</figcaption><div class=\"vx-fill\" style=\"" + style + "\">" + html +
               "</div></figure>";
    }

    std::string scenarios(ColorScheme scheme) {
        const EnvironmentValues look = values(scheme);
        const std::string name = scheme == ColorScheme::dark ? "dark" : "light";
        std::string out;
        // The page is built anew on each call, so it is rendered with whatever dialog the store
        // holds at that moment.
        auto page = [this] {
            return View(HomeChrome{.store = store, .content = [s = store] { return View(NewChatView(s, "/work/app")); }});
        };

        store->renaming.set(ChatItem{.id = "t1", .title = "Fix the flaky build"});
        out += box("New thread, rename (" + name + ")", render(page(), look).html(), scheme, 520);
        // The HTML has been taken by now. Without this reset, the rename card would still be open
        // in the delete scenario.
        store->renaming.set(std::nullopt);

        store->deleting.set(ChatItem{.id = "t1", .title = "Fix the flaky build"});
        out += box("Delete (" + name + ")", render(page(), look).html(), scheme, 520);
        store->deleting.set(std::nullopt);

        auto outputs = render(View(HStack({Spacer(), View(OutputsButton{.store = store}), Spacer()}).padding(12)), look);
        // The popover opens only on a tap, and the HTML must be read from this same tree
        // afterwards to contain it.
        outputs.find(byLabel("Outputs")).tap();
        out += box("Outputs (" + name + ")", outputs.html(), scheme, 300);

        std::string bubbles;
        // These three messages cover the notes for failed, held and queued. The arguments run
        // queued, held, reason for failure, delivered.
        const Pending failed("Run the tests again", false, false, std::string("refused"), false, 0, now());
        const Pending held("And then tag the release", false, true, std::nullopt, false, 0, now());
        const Pending queued("Also update the changelog", true, false, std::nullopt, true, 0, now());
        auto column = render(View(VStack({.alignment = HAlign::trailing, .spacing = 18},
                                         {View(UserBubble{.text = "Can you look at the build?"}),
                                          View(PendingBubble{chat, failed, {}}), View(PendingBubble{chat, held, {}}),
                                          View(PendingBubble{chat, queued, {}}),
                                          View(WorkingRow{.since = now(), .label = "Running `ninja`…"}),
                                          View(MenuButton{.symbol = "ellipsis", .label = "More", .items = {}})})
                                      .padding(20)),
                             look);
        out += box("Pending (" + name + ")", column.html(), scheme, 360);

        auto note = render(View(MissingTranscriptNote{.drivable = true}), look);
        // Five seconds take the note past its search, so the box shows the final text and not the
        // one about looking.
        fixture.loop.advance(std::chrono::seconds(5));
        out += box("Missing transcript (" + name + ")", note.html(), scheme, 160);
        return out;
    }
};

TEST_F(ChromeGallery, WritesThePageChromeInBothSchemes) {
    // The route names t1 and the store maps that id to the fixture's chat, so the outputs popover
    // reads the entries set below.
    store->chats["t1"] = chat;
    store->route.set(ChatRoute::thread("t1"));
    store->pageShown.set(true);
    transcripts::Entries entries;
    // One written and one edited file, both with a result and a path, give the popover something
    // to list.
    entries.push_back(Entry{"e0", Tool{.name = "Write", .result = "ok", .path = "/work/app/notes.md"}, std::nullopt});
    entries.push_back(Entry{"e1", Tool{.name = "Edit", .result = "ok", .path = "/work/app/src/main.cpp"}, std::nullopt});
    chat->feed.entries.set(entries);

    std::string body = "<style>body{margin:0;padding:16px;font-family:system-ui,sans-serif;display:flex;gap:24px}"
                       ".column{display:flex;flex-direction:column;gap:12px}"
                       "figure{margin:0}figcaption{font-size:12px;opacity:.6;margin:4px 0}"
                       // As the workbench's surfaces fill their place.
                       ".vx-fill>.vx-root{flex:1 1 auto;align-items:stretch;min-height:0}"
                       ".vx-fill>.vx-root>*{flex:1 1 auto;min-height:0}</style>";
    // The body is laid out as a row, so the light column stands to the left of the dark one.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) body += "<div class=\"column\">" + scenarios(scheme) + "</div>";
    const std::string page = htmlPage("Thread page chrome", body);

    // The page is written before it is searched, so there is something to look at even when a
    // check fails.
    vexo::testing::writeArtefact("thread-chrome.html", page);

    // The texts are escaped in the same way as the page, or one with a special character would
    // never match. The search runs over the whole page, so a text found in either scheme is
    // enough. The "app" in the heading is the last part of the folder /work/app.
    for (const char* shown : {"Rename Thread", "Delete this thread?", "What should we build in app?", "notes.md",
                              "No files attached", "Not sent", "Sends after you answer the question below",
                              "Queued", "Nothing here yet"})
        EXPECT_NE(page.find(escapeHTML(shown)), std::string::npos) << shown;
    // The class name shows that the popover itself was drawn, not only the button that opens it.
    EXPECT_NE(page.find("vx-popover"), std::string::npos);
}

}  // namespace
}  // namespace vexo::parley
