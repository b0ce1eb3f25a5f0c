// Cut texts: the rule the driver reads them by, and the HTML of head and middle cuts.

#include "UI/Driver.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexo::ui;

// Checks cut texts at three levels: the plain function that shortens to a number of characters,
// the driver that derives that number from a width and a font size, and the HTML, where the
// browser does the cutting and the page only carries the styles for it. The ellipsis counts as one
// of the characters that fit.
TEST(Truncation, CutsAtTheModesPlaceCountingCharacters) {
    struct Case {
        std::string text;
        TruncationMode mode;
        std::size_t capacity;
        std::string shown;
    };
    for (const Case& c : {
             // A capacity of 10 leaves nine characters beside the ellipsis. The head cut keeps the
             // last nine, the tail cut the first nine, and the middle cut five in front and four
             // behind, the odd one going to the front.
             Case{"/Users/ada/Projects/app", TruncationMode::head, 10, "\u2026jects/app"},
             Case{"/Users/ada/Projects/app", TruncationMode::tail, 10, "/Users/ad\u2026"},
             Case{"/Users/ada/Projects/app", TruncationMode::middle, 10, "/User\u2026/app"},
             Case{"short", TruncationMode::head, 5, "short"},
             Case{"caf\u00e9\u0301s \U0001F1E9\U0001F1EA!", TruncationMode::head, 4, "\u2026 \U0001F1E9\U0001F1EA!"},
             Case{"anything", TruncationMode::tail, 0, ""},
         }) {
        SCOPED_TRACE(c.text + " " + std::string(toString(c.mode)));
        EXPECT_EQ(truncated(c.text, c.mode, c.capacity), c.shown);
    }
}

TEST(Truncation, TheDriverReadsAOneLineTextAsItsWidthShowsIt) {
    const std::string path = "/home/ada/src/vexo/Plugins/Strands";
    auto tree = render(VStack({
        Text(path).lineLimit(1).truncationMode(TruncationMode::head).font(Font::system(10)),
        Text("a tail that runs on and on").lineLimit(1).font(Font::system(10)),
        Text("no limit, so nothing is cut").font(Font::system(10)),
    }));
    auto head = tree.find(byText(path));
    EXPECT_EQ(head.truncationMode(), TruncationMode::head);
    // 10 points: 5.5 points a character, so 66 points hold 12 of them, the ellipsis one.
    EXPECT_EQ(head.displayedText(66), "\u2026ins/Strands");
    EXPECT_EQ(head.displayedText(1000), path);
    auto tail = tree.find(byText("a tail that runs on and on"));
    EXPECT_EQ(tail.truncationMode(), TruncationMode::tail);
    EXPECT_EQ(tail.displayedText(66), "a tail that\u2026");
    // Without a line limit the width plays no part, though 20 points would hold three characters.
    EXPECT_EQ(tree.find(byText("no limit, so nothing is cut")).displayedText(20), "no limit, so nothing is cut");
}

TEST(Truncation, HtmlCutsOneLineTextsAtTheirHeadOrMiddle) {
    auto tree = render(VStack({
        Text("/a/<b>/c").lineLimit(1).truncationMode(TruncationMode::head),
        Text("abcdef").lineLimit(1).truncationMode(TruncationMode::middle),
        Text("two lines at the head").lineLimit(2).truncationMode(TruncationMode::head),
    }));
    std::string page = tree.html();
    EXPECT_NE(page.find("vx-cut-head"), std::string::npos) << page;
    // Right-to-left direction puts the overflow, and with it the ellipsis, at the left end. The
    // left-to-right marks around the text keep its slashes from being moved to the other side.
    EXPECT_NE(page.find("direction:rtl"), std::string::npos);
    EXPECT_NE(page.find("\u200e/a/&lt;b&gt;/c\u200e"), std::string::npos);
    // Six characters split into halves of three, each in its own span.
    EXPECT_NE(page.find("<span class=\"vx-half\">abc</span><span class=\"vx-half vx-end\">\u200edef\u200e</span>"),
              std::string::npos);
    // Two lines are clamped at the tail: the head of a wrapped text cannot be cut in lines.
    EXPECT_NE(page.find("-webkit-line-clamp:2"), std::string::npos);
    // Searching on from just past the first match shows that one text alone has the head cut.
    EXPECT_EQ(page.find("vx-cut-head", page.find("vx-cut-head") + 1), std::string::npos);
}
