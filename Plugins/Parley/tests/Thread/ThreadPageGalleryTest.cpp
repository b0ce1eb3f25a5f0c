// Writes the thread page of a fixture thread (every entry kind, a streaming reply, pending messages
// in each state, the waiting card, the error line) in the light and dark looks as one HTML page kept
// among the test artefacts, and a screenshot of it taken by headless Chromium.

#include "Home/ChatView.h"

#include "Chat/Chat.h"
#include "tests/ChatViewHost.h"

#include "UI/Driver.h"
#include "UI/Html.h"

#include "Testing/GallerySection.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::Entries;
using transcripts::Entry;
using transcripts::Tool;

struct Gallery : ChatViewHost {
    void fill() {
        Entries entries;
        auto add = [&](std::string id, Entry::Kind kind) {
            entries.push_back(Entry{.id = std::move(id), .kind = std::move(kind), .at = {}});
        };
        add("u1", Entry::User{"Why is the build slow?", {}});
        add("t1", Entry::Thinking{"Looking at the build first."});
        add("b1", Tool{.name = "Bash", .summary = "ninja", .result = "ok", .command = "ninja -C build"});
        add("r1", Tool{.name = "Read", .summary = "CMakeLists.txt", .input = "{}", .result = "project(app)"});
        add("a1", Entry::Assistant{"Two things slow it down:\n\n1. **Unity builds** are off.\n2. `ccache` is not used.\n\n"
                                   "```sh\ncmake -DCMAKE_UNITY_BUILD=ON ..\n```"});
        add("e1", Entry::Event{"Compacted"});
        add("u2", Entry::User{"Turn both on.", {}});
        add("u3", Entry::User{"And run the tests.", {}});
        add("d1", Tool{.name = "Edit", .summary = "CMakeLists.txt", .result = "The user doesn't want to proceed", .failed = true});
        add("a2", Entry::Assistant{"Done; the build takes *40 s* now instead of 3 minutes."});
        chat->feed.entries.set(std::move(entries));
        chat->feed.version.set(1);
        chat->activity.set(SessionActivity::working());
        chat->live.set(LiveTurn{.text = "Running the tests now, the first suite", .base = chat->replies(), .thinking = false});
        chat->pending.set({Pending("Also update the README", false, false, std::string("refused"), false, 10, now()),
                           Pending("Then commit", true, false, std::nullopt, true, 10, now())});
        chat->error.set("The session stopped answering.");
    }

    std::string section(ColorScheme scheme) {
        EnvironmentValues values = lookOf(Appearance::system());
        values.colorScheme = scheme;
        // Filling its place, as the page chrome frames it in a tab.
        constexpr double fill = std::numeric_limits<double>::infinity();
        // Wider than the column, which stays 720 points wide (with its margins) in the middle.
        auto tree = render(View(ChatView{.store = store, .chat = chat}).frame({.maxWidth = fill, .maxHeight = fill}), values,
                           Size{1000, 1400});
        const std::string style = vexo::testing::contentBackground(Appearance::system(), scheme) +
            "width:1000px;height:1400px;overflow:hidden;";
        return std::string("<section style=\"") + style + "\">" + tree.html() + "</section>";
    }
};

TEST_F(Gallery, WritesTheThreadPageInBothLooksAndTakesItsScreenshot) {
    fill();
    const std::string page = htmlPage("Thread page", "<style>body{margin:0;display:flex;gap:8px}</style>" +
                                                         section(ColorScheme::light) + section(ColorScheme::dark));
    const std::filesystem::path html = vexo::testing::writeArtefact("thread-page.html", page);

    for (const char* text : {"Why is the build slow?", "Compacted", "Running the tests now, the first suite", "Not sent",
                             "Queued", "The session stopped answering."})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    ASSERT_TRUE(vexo::testing::screenshotPage(html, 2008, 1400));
    EXPECT_GT(std::filesystem::file_size(vexo::testing::screenshotOf(html)), 10'000u);
}

}  // namespace
}  // namespace vexo::parley
