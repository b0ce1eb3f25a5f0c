// Writes the reply views of a fixture thread (every block kind of a markdown reply, and activity
// groups of thinking and tool calls in each status, closed and open) in the card and rows looks,
// light and dark, as one HTML page kept among the test artefacts.

#include "Activity/ActivityGroup.h"
#include "Markdown/MarkdownView.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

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

// Renders one markdown reply and one activity group to HTML for each pairing of color scheme and
// row look, and joins the four sections into a single page. gallerySection does the rendering from
// the two fixtures, and the test only strings its results together. The page is written before the
// first expectation, so it can be looked at even when a check fails. The checks search the text of
// the whole page, so a match in one section is enough for them.
const char* const galleryReply =
    "# Plan\nA paragraph with *emphasis*, **strong**, `code` and a [link](https://example.com).\n"
    "Second line of it; <b>raw html</b> stays text.\n\n## Steps\n1. first\n2. second\n- bullet\n  folded\n\n"
    "> a quote\n> on two lines\n\n```cpp\nint main() {\n    return 0;\n}\n```\n\n| name | value |\n|---|---|\n"
    "| a | 1 |\n| b |\n\n---\n### Done";

ActivityGroup galleryGroup() {
    auto entry = [](std::string id, Entry::Kind kind) {
        return std::make_shared<const Entry>(Entry{.id = std::move(id), .kind = std::move(kind), .at = {}});
    };
    ActivityGroup group;
    // Five of the seven entries feed the summary the test expects in unlike ways: b and f are the
    // 2 commands, r the file read, m the used tool, d the denied request. Entry s is counted as
    // stopped instead of as a third command, and only f is left for "1 failed", although f, d and
    // s all have failed set.
    group.entries = {
        entry("t", Entry::Thinking{"Looking at the build first."}),
        entry("b", Tool{.name = "Bash", .summary = "ninja", .result = "ok", .command = "ninja -C build"}),
        entry("r", Tool{.name = "Read", .summary = "src/main.cpp", .input = "{\"path\":\"src/main.cpp\"}", .result = "int main();"}),
        entry("f", Tool{.name = "Bash", .summary = "false", .result = "exit 1", .failed = true, .command = "false"}),
        entry("d", Tool{.name = "Edit", .summary = "a.cpp", .result = "The user doesn't want to proceed", .failed = true}),
        entry("s", Tool{.name = "Bash", .summary = "sleep 9", .result = "Interrupted", .failed = true, .command = "sleep 9"}),
        entry("m", Tool{.name = "mcp__files__read_text", .summary = "notes", .result = ""}),
    };
    // Holds entry ids, so it must match the id given to the sleep entry above; without it that
    // entry would be just another failed command.
    group.stopped = {"s"};
    return group;
}

std::string gallerySection(ColorScheme scheme, bool toolRows) {
    Appearance appearance = Appearance::system();
    appearance.thread.toolRows = toolRows;
    EnvironmentValues values;
    values.colorScheme = scheme;
    values.set(vexoAppearance, appearance);
    const std::string style = vexo::testing::contentBackground(appearance, scheme) + "padding:24px;width:640px;";

    auto reply = render(View(MarkdownView(galleryReply)), values);
    auto closed = render(View(galleryGroup()).id("act-t"), values);
    // A second tree from the same group, so that the taps below leave the closed one as it was.
    auto open = render(View(galleryGroup()).id("act-t"), values);
    // The group has to be opened first, as the loop below looks for the rows inside it.
    open.find(byRole(Role::button)).tap();
    // One tap for each title, though three entries are Bash commands. A title that is not found is
    // passed over without failing the test.
    for (const char* title : {"Thinking", "Bash", "Read", "Edit"})
        if (auto row = open.find(byText(title)); row.exists()) row.tap();
    return std::string("<section style=\"") + style + "\"><h2>" + (scheme == ColorScheme::dark ? "Dark" : "Light") +
           (toolRows ? ", rows look" : ", card look") + "</h2>" + reply.html() + "<hr>" + closed.html() + "<hr>" +
           open.html() + "</section>";
}

TEST(ReplyGallery, WritesTheReplyViewsInBothLooksAndSchemes) {
    std::string body = "<style>body{margin:0;font-family:system-ui,sans-serif;display:flex;flex-wrap:wrap}"
                       "h2{font-size:12px;opacity:.6;text-transform:uppercase}</style>";
    // Gives the order light cards, light rows, dark cards, dark rows.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        for (bool toolRows : {false, true}) body += gallerySection(scheme, toolRows);
    const std::string page = htmlPage("Thread replies", body);

    vexo::testing::writeArtefact("thread-replies.html", page);

    EXPECT_NE(page.find("&lt;b&gt;raw html&lt;/b&gt;"), std::string::npos);
    // Needed beside the check above, which an escaped copy in one section would satisfy even if
    // another section let the tag through.
    EXPECT_EQ(page.find("<b>raw html"), std::string::npos);
    EXPECT_NE(page.find("data-href=\"https://example.com\""), std::string::npos);
    EXPECT_NE(page.find("Ran 2 commands, read a file, used a tool, denied a request, stopped, 1 failed"), std::string::npos);
    EXPECT_NE(page.find(">Stopped</span>"), std::string::npos);
    EXPECT_NE(page.find("data-symbol=\"hand.raised\""), std::string::npos);
    EXPECT_NE(page.find("transform:rotate(90deg)"), std::string::npos);
}

}  // namespace
}  // namespace vexo::parley
