// Patches from the diff bring a page drawn before a change to exactly what a fresh drawing gives,
// and send only what changed.

#include "HtmlDom.h"

#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// The inputs of the test page, each observable on its own so that a case can change just one part.
struct PatchedPage {
    rt::Observable<std::vector<std::string>> left;
    rt::Observable<std::vector<std::string>> right;
    rt::Observable<std::string> field;
    rt::Observable<bool> wide{false};
    rt::Observable<bool> other{false};
};

// A row skipped while its name is equal: its elements are taken over from the tree before.
struct PatchedRow {
    std::string name;
    View body() const { return Text(name).padding(4); }
    // Compares the name, the row's only input; Equatable relies on this to decide whether the row
    // can be skipped.
    friend bool operator==(const PatchedRow&, const PatchedRow&) = default;
};

View patchedRows(const std::vector<std::string>& names, bool kept) {
    // The name is also the id, so a renamed row counts as one row gone and another come. Both
    // branches draw the same text and padding, which lets the same expectations hold with and
    // without kept rows.
    return VStack({.alignment = HAlign::leading, .spacing = 0}, forEach(names, [kept](const std::string& name) {
                      return (kept ? Equatable(PatchedRow{name}) : Text(name).padding(4)).id(name);
                  }));
}

View patchedPage(const std::shared_ptr<PatchedPage>& rows, bool kept = false) {
    // All inputs are read inside Lazy, so a write to one of them makes the page be evaluated
    // again.
    return Lazy([rows, kept] {
        // Returns before the other inputs are read; the root then turns from a stack into a text.
        if (rows->other.get()) return Text("the page as a text");
        View tail = Text("tail");
        // An unlimited maximum width makes the tail fill its row. The matching case expects a
        // replace, not a change of style alone.
        if (rows->wide.get()) tail = std::move(tail).frame({.maxWidth = std::numeric_limits<double>::infinity()});
        return VStack({TextField("Name", binding(rows->field)), HStack({patchedRows(rows->left.get(), kept), tail}),
                       patchedRows(rows->right.get(), kept)})
            .padding(8);
    });
}

using Kind = HtmlPatch::Op::Kind;

struct PatchCase {
    const char* what;
    std::function<void(PatchedPage&)> change;
    // A set, so it says nothing about how many ops of a kind there are.
    std::set<Kind> kinds;  // the kinds of op the patch is made of
};

std::vector<std::string> numberedNames(int count, const std::string& prefix = "row ") {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

}  // namespace

TEST(HtmlPatch, PatchedPagesMatchFreshDrawings) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    // The expected kinds show how far each change spreads. A swap needs only an order op, as no
    // row comes or goes, and a field is drawn again by itself. When all 20 names give way to 40
    // others, a replace is expected instead of single inserts and removes.
    const std::vector<PatchCase> cases{
        {"a row under another name", [](PatchedPage& r) { r.left.update([](auto& list) { list[5] = "renamed"; }); },
         {Kind::insert, Kind::remove}},
        {"typing", [](PatchedPage& r) { r.field.set("Ada"); }, {Kind::replace}},
        {"insert and remove", [](PatchedPage& r) {
             r.left.update([](auto& list) {
                 list.insert(list.begin() + 3, "new");
                 // With "new" at position 3, position 10 holds "row 9", so that is the row
                 // removed. The rows that stay keep their order, which is why no order op is
                 // expected.
                 list.erase(list.begin() + 10);
                 list.push_back("last");
             });
         },
         {Kind::insert, Kind::remove}},
        {"reorder", [](PatchedPage& r) { r.left.update([](auto& list) { std::swap(list[1], list[7]); }); }, {Kind::order}},
        {"move between lists", [](PatchedPage& r) {
             r.left.update([](auto& list) { list.erase(list.begin() + 2); });
             // The same name under another parent is another identity, so the row is removed on
             // the left and inserted on the right, not moved.
             r.right.update([](auto& list) { list.insert(list.begin(), "row 2"); });
         },
         {Kind::insert, Kind::remove}},
        {"many inserted", [](PatchedPage& r) { r.left.update([](auto& list) { list = numberedNames(40, "other "); }); },
         {Kind::replace}},
        {"a child starts to fill its row", [](PatchedPage& r) { r.wide.set(true); }, {Kind::replace}},
        {"the root becomes a text", [](PatchedPage& r) { r.other.set(true); }, {Kind::replace}},
    };
    for (const PatchCase& c : cases) {
        for (const bool kept : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (kept ? ", rows kept" : ""));
            // A new model and host for each run, so that no case starts from the page another one
            // left.
            auto rows = std::make_shared<PatchedPage>();
            rows->left.set(numberedNames(20));
            rows->right.set(numberedNames(3, "right "));
            auto host = std::make_shared<HostingView>(patchedPage(rows, kept));
            // Drawn before the change, since the patch describes the step from exactly this tree
            // to the next.
            ui::testing::Dom dom(html(host->tree(), ColorTraits{}, options));
            c.change(*rows);
            // One update only: the patch needs the previous tree, the current tree and the changes
            // of the same update, and the previous tree must be the one in the Dom.
            host->update();
            HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
            // A whole redraw has to be ruled out first, or the comparison of kinds below would
            // mean little.
            ASSERT_FALSE(patch.whole);
            std::set<Kind> kinds;
            for (const auto& op : patch.ops) kinds.insert(op.kind);
            EXPECT_EQ(kinds, c.kinds);
            ASSERT_TRUE(dom.apply(patch));
            // Compared as text, so the patched page must match in attributes, order and ids. Both
            // drawings therefore use the same options.
            EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));
        }
    }
}

TEST(HtmlPatch, AnotherRootIsDrawnWhole) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    auto rows = std::make_shared<PatchedPage>();
    auto host = std::make_shared<HostingView>(patchedPage(rows));
    // Evaluates the first root, so that there is a previous tree to compare with after the root is
    // exchanged.
    host->tree();
    host->setRootView(Text("another root").id("another"));
    host->update();
    EXPECT_TRUE(htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options).whole);
}

// A keystroke in a field on a page with a list of 10,000 entries sends the field, not the list.
TEST(HtmlPatch, TypingBesideALongListSendsOnlyTheField) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    auto rows = std::make_shared<PatchedPage>();
    rows->left.set(numberedNames(10'000));
    auto host = std::make_shared<HostingView>(patchedPage(rows));
    // The size of the full page is the yardstick: above 500,000 bytes for 10,000 rows, against
    // less than 2,048 for the patch.
    std::size_t whole = html(host->tree(), ColorTraits{}, options).size();
    rows->field.set("A");
    host->update();
    HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    std::size_t bytes = 0;
    for (const auto& op : patch.ops) bytes += op.html.size() + op.target.size();
    ASSERT_EQ(patch.ops.size(), 1u);
    EXPECT_EQ(patch.ops[0].kind, HtmlPatch::Op::Kind::replace);
    EXPECT_LT(bytes, 2048u);
    EXPECT_GT(whole, 500'000u);
}

// A view that comes and goes under an animation is inserted and removed on its own (its parent
// is not drawn again), carrying its transition and the animation's timing for the front.
TEST(HtmlPatch, AnotherCardUnderAnAnimationComesAndGoesWithItsTransition) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    auto shown = std::make_shared<rt::Observable<std::string>>("first");
    // Coming in only fades, while going out fades and slides 48 to the side. The two halves differ
    // so that the styles checked below show which is which.
    const Transition slide = Transition::asymmetric(Transition::opacity(), Transition::opacity().combined(Transition::offset(48, 0)));
    auto host = std::make_shared<HostingView>(Lazy([shown, slide] {
        // One value serves as text, id and the value the animation watches. Changing it thus makes
        // one card leave and another come, and starts the animation in the same update.
        const std::string id = shown->get();
        return ZStack({.alignment = Alignment::bottom()}, {Text("edge"), Text(id).padding(4).transition(slide).id(id)})
            .animation(Animation::easeOut(0.22), id);
    }));
    ui::testing::Dom dom(html(host->tree(), ColorTraits{}, options));
    shown->set("second");
    host->update();
    HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    ASSERT_FALSE(patch.whole);
    std::set<Kind> kinds;
    for (const auto& op : patch.ops) kinds.insert(op.kind);
    // A replace here would mean that the stack was drawn again along with "edge".
    EXPECT_EQ(kinds, (std::set<Kind>{Kind::insert, Kind::remove}));
    const auto inserted = std::find_if(patch.ops.begin(), patch.ops.end(), [](const auto& op) { return op.kind == Kind::insert; });
    ASSERT_NE(inserted, patch.ops.end());
    // The inserted card already carries its way out too: no transform for coming in,
    // translate(48px,0px) for leaving, and the 0.22 seconds of the easing.
    EXPECT_NE(inserted->html.find("--vx-in-opacity:0;--vx-in-transform:none;--vx-in-origin:50% 50%;--vx-out-opacity:0;"
                                  "--vx-out-transform:translate(48px,0px);--vx-out-origin:50% 50%;--vx-motion-time:0.22s;"
                                  "--vx-motion-easing:ease-out;"),
              std::string::npos)
        << inserted->html;
    EXPECT_NE(inserted->html.find(" data-motion"), std::string::npos) << inserted->html;
    ASSERT_TRUE(dom.apply(patch));
    EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));

    // Without an animation there is nothing to animate.
    auto still = std::make_shared<HostingView>(Text("still").transition(slide));
    EXPECT_EQ(html(still->tree(), ColorTraits{}, options).find("data-motion"), std::string::npos);
}

// A dialog whose field asks for the keyboard and whose appearing changes what the page shows: the
// focus it takes brings the view up to date again at once, and a page following each update hears
// of both, in order, each against the tree the one before left.
TEST(HtmlPatch, APageFollowingEveryUpdateHearsOfAnUpdateThatAnAppearingFieldCauses) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    struct Dialog {
        rt::Observable<bool> shown{false};
        rt::Observable<int> appeared{0};
        rt::Observable<bool> focused{false};
        rt::Observable<std::string> minutes;
    };
    auto dialog = std::make_shared<Dialog>();
    auto host = std::make_shared<HostingView>(Lazy([dialog] {
        // The count is shown on the page itself, so the appear action's write changes something
        // visible and calls for a further update.
        std::vector<View> rows{Text("appeared " + std::to_string(dialog->appeared.get())).id("count")};
        if (dialog->shown.get()) {
            rows.push_back(VStack({TextField("Minutes", binding(dialog->minutes)).focused(binding(dialog->focused)).id("minutes"),
                                   Text("Start").id("start")})
                               .onAppear([dialog] { dialog->appeared.update([](int& count) { ++count; }); })
                               .id("dialog"));
        }
        return VStack(std::move(rows));
    }));
    // Drawn with the dialog closed and before the callback is registered, so the first update
    // heard is the one that opens it.
    ui::testing::Dom dom(html(host->tree(), ColorTraits{}, options));
    int told = 0;
    rt::Off following = host->onUpdate([&] {
        // Counted before the checks, so that the messages name the update they belong to.
        ++told;
        ASSERT_TRUE(host->previousTree());
        // Fails if an update was missed or heard out of order, since the Dom holds the page as the
        // last one heard left it.
        EXPECT_EQ(html(*host->previousTree(), ColorTraits{}, options), dom.html()) << "update " << told;
        // Trees and changes are read inside the callback, because the next update replaces them.
        HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
        if (patch.whole) dom = ui::testing::Dom(html(*host->currentTree(), ColorTraits{}, options));
        else ASSERT_TRUE(dom.apply(patch)) << "update " << told;
    });
    // Both writes come before the tree is asked for, so the dialog opens with its field already
    // wanting the focus.
    dialog->shown.set(true);
    dialog->focused.set(true);
    host->tree();
    // Stops the callback, which refers to the locals here, before the final checks.
    following();
    // One update opens the dialog and at least one more follows from its appearing. The exact
    // number is left open.
    EXPECT_GE(told, 2);
    EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));
    // Shows that the appear action ran once and that its result reached the patched page.
    EXPECT_NE(dom.html().find("appeared 1"), std::string::npos);
}
