// Writes the thread page of a fixture thread (every entry kind, a streaming reply, pending messages
// in each state, the waiting card, the error line) in the light and dark looks as one HTML page kept
// among the test artefacts, and a screenshot of it taken by headless Chromium.

#include "Home/ChatView.h"

#include "Chat/Chat.h"
#include "tests/ChatViewHost.h"

#include "Base/FileIO.h"
#include "Base/Process.h"
#include "UI/Driver.h"
#include "UI/Html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::Entries;
using transcripts::Entry;
using transcripts::Tool;

constexpr const char* chromium = "/usr/lib/chromium/chromium";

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
        const ColorTraits traits{scheme == ColorScheme::dark, false};
        const RGBA background = Appearance::system().colors.contentBackground.resolve(traits);
        char style[128];
        std::snprintf(style, sizeof style, "background:rgb(%d,%d,%d);width:1000px;height:1400px;overflow:hidden;",
                      int(background.red * 255), int(background.green * 255), int(background.blue * 255));
        return std::string("<section style=\"") + style + "\">" + tree.html() + "</section>";
    }
};

TEST_F(Gallery, WritesTheThreadPageInBothLooksAndTakesItsScreenshot) {
    fill();
    const std::string page = htmlPage("Thread page", "<style>body{margin:0;display:flex;gap:8px}</style>" +
                                                         section(ColorScheme::light) + section(ColorScheme::dark));
    const std::filesystem::path folder = VEXO_TEST_ARTIFACTS;
    std::filesystem::create_directories(folder);
    const std::filesystem::path html = folder / "thread-page.html";
    base::writeFileAtomically(html, page);

    for (const char* text : {"Why is the build slow?", "Compacted", "Running the tests now, the first suite", "Not sent",
                             "Queued", "The session stopped answering."})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    const std::filesystem::path png = folder / "thread-page.png";
    std::filesystem::remove(png);
    const std::filesystem::path profile = home.path() / "chromium";
    base::RunRequest request;
    request.command = {chromium,
                       {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                        "--disable-component-update", "--no-first-run", "--disable-sync", "--disable-extensions",
                        "--disable-dev-shm-usage", "--hide-scrollbars",
                        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost",
                        "--user-data-dir=" + profile.string(), "--window-size=2008,1400",
                        "--screenshot=" + png.string(), "file://" + html.string()}};
    request.timeout = std::chrono::seconds(90);
    const base::RunResult result = base::runProcess(request);
    ASSERT_TRUE(result.started) << result.launchError.value_or("");
    ASSERT_TRUE(std::filesystem::exists(png)) << result.errorText();
    EXPECT_GT(std::filesystem::file_size(png), 10'000u);
}

}  // namespace
}  // namespace vexo::parley
