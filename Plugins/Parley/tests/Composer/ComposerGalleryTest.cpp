// Writes the composer in its states (a new thread with its project tab, a reply with attachments,
// an empty box while the agent works, the raised and layered look) light and dark, as one HTML
// page kept among the test artefacts.

#include "tests/ChatViewHost.h"
#include "Composer/Composer.h"

#include "Kit/Drafts.h"

#include "UI/Driver.h"
#include "UI/Html.h"

#include "Testing/GallerySection.h"

#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vexo::parley {
namespace {

using namespace ui;

// The draft store is shared by the whole process, so the draft set in the test is cleared here.
// This destructor runs before the base one, while the thread and its id still exist.
struct ComposerGallery : ChatViewHost {
    ~ComposerGallery() override { Drafts::shared()->clear(Drafts::thread(chat->id)); }

    // Renders one look as a section of HTML: a composer with a folder binding and no thread, then
    // one replying to the thread, under the same theme and colour scheme.
    std::string section(ColorScheme scheme, const Appearance& appearance, const std::string& title) {
        EnvironmentValues values = lookOf(appearance);
        values.colorScheme = scheme;
        const std::string style = vexo::testing::contentBackground(appearance, scheme) + "padding:24px;width:560px;";
        // Stays empty, so the new thread's composer shows "Choose project". The binding refers to
        // this local, which outlives both trees because they end with the function.
        std::optional<std::string> folder;
        const Binding<std::optional<std::string>> chosen([&] { return folder; },
                                                         [&](std::optional<std::string> value) { folder = value; });
        auto fresh = render([&] { return View(Composer{.store = store, .folder = chosen, .placeholder = "Do anything"}); }, values);
        auto reply = render([&] { return View(Composer{.store = store, .chat = chat, .placeholder = "Reply"}); }, values);
        // Work run by the loop can change state, and rebuilding a tree can queue more work, so the
        // two alternate a few times before the HTML is taken.
        for (int round = 0; round < 3; ++round) {
            fixture.loop.runUntilIdle();
            fresh.tree();
            reply.tree();
        }
        return std::string("<section style=\"") + style + "\"><h2>" + title + "</h2>" + fresh.html() + "<hr>" +
               reply.html() + "</section>";
    }
};

TEST_F(ComposerGallery, WritesTheComposerInItsStates) {
    const std::filesystem::path notes = home.path() / "notes.txt";
    std::ofstream(notes) << "x";
    // Set before anything is rendered, under the thread's own key, so the reply composer finds
    // text and two attachments while the new one stays empty. Only notes.txt exists on disk; the
    // picture is just a path.
    Drafts::shared()->set(Draft{.text = "Please look at the failing test\nand the log.",
                                .attachments = {notes.string(), "/tmp/shot.png"},
                                .selection = std::nullopt,
                                .mode = std::nullopt},
                          Drafts::thread(chat->id));
    Appearance raised = Appearance::system();
    raised.thread.sendButtonRaised = true;
    raised.thread.composerLayeredShadow = true;
    std::string body = "<style>body{margin:0;font-family:system-ui,sans-serif;display:flex;flex-wrap:wrap}"
                       "h2{font-size:12px;opacity:.6;text-transform:uppercase}</style>";
    // Two schemes by two looks give four sections, each with both composers.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string name = scheme == ColorScheme::dark ? "Dark" : "Light";
        body += section(scheme, Appearance::system(), name + ", plain");
        body += section(scheme, raised, name + ", raised and layered");
    }
    const std::string page = htmlPage("Composer", body);
    vexo::testing::writeArtefact("composer.html", page);

    // These search the whole page, so one section with the text is enough to pass; the page itself
    // is for looking at.
    EXPECT_NE(page.find("Choose project"), std::string::npos);
    EXPECT_NE(page.find("Please look at the failing test"), std::string::npos);
    EXPECT_NE(page.find(".txt"), std::string::npos);
    EXPECT_NE(page.find("data-symbol=\"arrow.up\""), std::string::npos);
}

}  // namespace
}  // namespace vexo::parley
