// The window picker's rules: order keeping, filtering, grouping, the arrow keys and Return.

#include "ScriptedMirrors.h"
#include "Views/PickerRules.h"

#include <gtest/gtest.h>

namespace reflector {
namespace {

using testing::windowOf;
using vexo::MirrorWindow;

// Checks the picker's rules as plain functions over lists of windows, with no view and no scripted
// services. Listings are first merged with the order already shown, then filtered by the query,
// then grouped by process, and Return picks from what is shown. Most results are compared by
// window id alone, through the helper, which keeps their order.
std::vector<std::uint32_t> ids(const std::vector<MirrorWindow>& windows) {
    std::vector<std::uint32_t> out;
    for (const MirrorWindow& window : windows) out.push_back(window.windowID);
    return out;
}

TEST(PickerRules, KeepingOrderHoldsPlacesTakesNewDescriptionsAndAppendsNewWindows) {
    const MirrorWindow a = windowOf(1, 10, "A", "a"), b = windowOf(2, 10, "B", "b"), c = windowOf(3, 11, "C", "c"),
                       d = windowOf(4, 12, "D", "d");
    MirrorWindow aRenamed = a;
    aRenamed.title = "renamed";
    // Window 2 is gone from the new listing, 1 and 3 keep their places although the listing has
    // them the other way round, and 4 is added at the end.
    std::vector<MirrorWindow> merged = keepingOrder({a, b, c}, {c, d, aRenamed});
    EXPECT_EQ(ids(merged), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(merged[0].title, "renamed");

    // With no earlier order the listing's own order stands.
    EXPECT_EQ(ids(keepingOrder({}, {c, a})), (std::vector<std::uint32_t>{3, 1}));
    EXPECT_TRUE(keepingOrder({a, b}, {}).empty());
    MirrorWindow dTwice = d;
    dTwice.title = "second";
    // The first description of a repeated id is the one kept.
    std::vector<MirrorWindow> once = keepingOrder({}, {d, dTwice});
    ASSERT_EQ(once.size(), 1u) << "an id listed twice shows once";
    EXPECT_EQ(once[0].title, "d");
}

TEST(PickerRules, FiltersByAppTitleOrBundleIdInAnyCaseAfterTrimming) {
    const std::vector<MirrorWindow> windows{windowOf(1, 10, "Firefox", "Docs", "org.mozilla.firefox"),
                                            windowOf(2, 11, "XTerm", "build log", "xterm"),
                                            windowOf(3, 12, "Gimp", "", "gimp-2.10")};
    struct Case {
        std::string query;
        std::vector<std::uint32_t> shown;
    };
    // Trimming takes the no-break and em spaces as well as plain ones and tabs, but not a line
    // break, so "build\n" finds nothing. The query "o" matches Firefox by name and XTerm through
    // "log".
    for (const Case& c : {Case{"", {1, 2, 3}},
                          Case{"   \t", {1, 2, 3}},
                          Case{"  XTE ", {2}},
                          Case{"\u00A0log\u2003", {2}},
                          Case{"mozilla", {1}},
                          Case{"o", {1, 2}},
                          Case{"zzz", {}},
                          Case{"build\n", {}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(shownWindows(windows, c.query)), c.shown);
    }
}

TEST(PickerRules, GroupsByProcessInOrderOfFirstWindow) {
    const std::vector<MirrorWindow> shown{windowOf(1, 10, "Term", "one"), windowOf(2, 20, "Term", "two"),
                                          windowOf(3, 10, "Term", "three"), windowOf(4, 30, "Gimp", "")};
    std::vector<PickerGroup> groups = groupedWindows(shown);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].pid, 10);
    // Window 3 joins window 1 although another process's window lies between them.
    EXPECT_EQ(ids(groups[0].windows), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(groups[1].app, "Term") << "two processes of one application: two groups of one label";
    EXPECT_EQ(groups[2].app, "Gimp");
}

TEST(PickerRules, ReturnPicksTheSelectionOrTheFirst) {
    const std::vector<MirrorWindow> shown{windowOf(1, 10, "T", "a"), windowOf(2, 20, "U", "b"), windowOf(3, 10, "T", "c")};
    EXPECT_EQ(submittedWindow(shown, 3)->windowID, 3u);
    EXPECT_EQ(submittedWindow(shown, std::nullopt)->windowID, 1u);
    EXPECT_EQ(submittedWindow(shown, 99)->windowID, 1u) << "a vanished selection picks the first shown";
    // Nothing shown means nothing to pick, even with a selection.
    EXPECT_FALSE(submittedWindow({}, 1));
}

}  // namespace
}  // namespace reflector
