// Tab contexts: saved state, titles and the restoration of view-state parts.

#include "Kit/PluginScope.h"
#include "Kit/Restoration.h"
#include "Kit/TabContext.h"

#include "Testing/FakeHost.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using testing::bytes;
using testing::text;

// b is declared before a on purpose for the tests: an initialiser such as {5, 6} sets b to 5 and a
// to 6, and the fields are written in that order too, so sorted output is told apart from written
// order.
struct Selection {
    std::int64_t b = 0;
    std::int64_t a = 0;
};

base::Json toJSON(const Selection& selection) {
    return JSONObjectWriter().field("b", selection.b).field("a", selection.a).finish();
}

// Fields are looked up by name, so the order of the keys in the bytes doesn't matter.
void fromJSON(const base::Json& json, Selection& out) {
    out.b = decodeField<std::int64_t>(json, "b");
    out.a = decodeField<std::int64_t>(json, "a");
}

class TabContextTest : public ::testing::Test {
protected:
    // Members are built from the top down: the scope needs the host, and make() needs the scope.
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("notes");
    TabInfo tab{UUID::random(), "notes.note", "Note"};
    std::vector<std::optional<Data>> saved;
    std::vector<std::string> titles;
    int dirty = 0;

    // Builds a context with view state but no saved state. The callbacks capture the test object,
    // so the context must not be used after the test has ended.
    std::shared_ptr<TabContext> make(std::optional<TabContext::ViewState> viewState) {
        return TabContext::make(
            tab, scope, std::nullopt, std::move(viewState), [this](const std::optional<Data>& d) { saved.push_back(d); },
            [this](const std::string& t) { titles.push_back(t); }, [this] { ++dirty; });
    }
};

TEST_F(TabContextTest, SavesStateAndTitles) {
    // The state handed in is readable at once but isn't reported as a save; saved later holds the
    // one explicit save.
    auto context = TabContext::make(tab, scope, bytes("{}"), [this](const std::optional<Data>& d) { saved.push_back(d); },
                                    [this](const std::string& t) { titles.push_back(t); });
    EXPECT_EQ(context->state(), bytes("{}"));
    context->save(bytes(R"({"id":1})"));
    context->setTitle("Plan");
    // This context was made without a change callback, so the call must cope with having nobody to
    // tell.
    context->viewStateDidChange();
    EXPECT_EQ(context->state(), bytes(R"({"id":1})"));
    EXPECT_EQ(saved, std::vector<std::optional<Data>>{bytes(R"({"id":1})")});
    EXPECT_EQ(titles, std::vector<std::string>{"Plan"});
    EXPECT_EQ(context->captureViewState(), std::nullopt);
}

TEST_F(TabContextTest, ALazySaveTellsTheHostAndIsReadOnceWhenNeeded) {
    auto context = make(std::nullopt);
    int reads = 0;
    // The reader is stored rather than run: the host is told that something changed, and the bytes
    // are produced when state() first asks. The result is then kept, so the second state() leaves
    // reads at 1.
    context->saveLazily([&reads]() -> std::optional<Data> {
        ++reads;
        return bytes("typed");
    });
    EXPECT_EQ(dirty, 1);
    EXPECT_TRUE(context->hasUnreadState());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(context->state(), bytes("typed"));
    EXPECT_EQ(context->state(), bytes("typed"));
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(context->hasUnreadState());

    // A plain save replaces one not read yet.
    context->saveLazily([&reads]() -> std::optional<Data> {
        ++reads;
        return bytes("stale");
    });
    // The pending reader is thrown away unrun, so reads stays at 1 and "stale" is not seen.
    context->save(bytes("saved"));
    EXPECT_EQ(context->state(), bytes("saved"));
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(saved.size() == 1 && saved[0] == bytes("saved")) << "only the plain save hands bytes over";
}

TEST_F(TabContextTest, RestoresAPartOnceWhenPlaced) {
    auto context = make(TabContext::ViewState{{"scroll", bytes(R"({"x":0,"y":120})")}});
    std::vector<ScrollOffset> restored;
    int saves = 0;
    // Registered before the view is placed, so the restoring callback waits for viewWasPlaced().
    context->restorable<ScrollOffset>(
        "scroll",
        [&]() -> std::optional<ScrollOffset> {
            ++saves;
            return ScrollOffset{0, 300};
        },
        [&](ScrollOffset offset) { restored.push_back(offset); });
    EXPECT_TRUE(restored.empty());

    // A capture before placing keeps the handed-in bytes without asking the part.
    EXPECT_EQ(text(context->captureViewState()->at("scroll")), R"({"x":0,"y":120})");
    EXPECT_EQ(saves, 0);

    // The second call restores nothing more, so restored holds one offset.
    context->viewWasPlaced();
    context->viewWasPlaced();
    EXPECT_EQ(restored, std::vector<ScrollOffset>({ScrollOffset{0, 120}}));
    // Once placed, the part is asked for its current value, and 300 replaces the 120 that was
    // handed in.
    EXPECT_EQ(text(context->captureViewState()->at("scroll")), R"({"x":0,"y":300})");
    EXPECT_EQ(saves, 1);
    // A capture also refreshes what later reads see, so the answer is the captured 300.
    EXPECT_EQ(context->restoredViewState<ScrollOffset>("scroll"), (ScrollOffset{0, 300}));
}

TEST_F(TabContextTest, APartRegisteredAfterPlacingIsRestoredAtOnce) {
    auto context = make(TabContext::ViewState{{"selection", bytes(R"({"a":1,"b":2})")}});
    context->viewWasPlaced();
    std::optional<Selection> restored;
    // The handed-in bytes are decoded and passed to the second callback during this call, because
    // the view is already placed. The first callback's {5, 6} means b is 5 and a is 6, as the
    // capture below shows.
    context->restorable<Selection>(
        "selection", [] { return std::optional<Selection>(Selection{5, 6}); },
        [&](Selection selection) { restored = selection; });
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->a, 1);
    EXPECT_EQ(restored->b, 2);
    // Written with sorted keys.
    EXPECT_EQ(text(context->captureViewState()->at("selection")), R"({"a":6,"b":5})");
}

TEST_F(TabContextTest, CapturesDropEmptyPartsAndKeepUnclaimedBytes) {
    // Nobody registers for "orphan", and "broken" holds text where a number is needed, so it can't
    // be decoded.
    auto context = make(TabContext::ViewState{{"orphan", bytes("7")}, {"broken", bytes(R"({"x":"no"})")}});
    bool restoredBroken = false;
    context->restorable<ScrollOffset>(
        "broken", [] { return std::optional<ScrollOffset>(); }, [&](ScrollOffset) { restoredBroken = true; });
    context->viewWasPlaced();
    // Bytes that don't decode count as nothing to restore: the callback isn't run and no error
    // escapes.
    EXPECT_FALSE(restoredBroken);
    EXPECT_EQ(context->restoredViewState<ScrollOffset>("broken"), std::nullopt);

    std::optional<TabContext::ViewState> captured = context->captureViewState();
    ASSERT_TRUE(captured);
    // A registered part that answers with no value loses its entry, while bytes without a part are
    // carried over unchanged.
    EXPECT_FALSE(captured->contains("broken"));
    EXPECT_EQ(captured->at("orphan"), bytes("7"));

    auto empty = make(std::nullopt);
    empty->restorable<ScrollOffset>("scroll", [] { return std::optional<ScrollOffset>(); }, [](ScrollOffset) {});
    empty->viewWasPlaced();
    EXPECT_EQ(empty->captureViewState(), std::nullopt);
}

TEST_F(TabContextTest, PartsEndWithTheScope) {
    auto context = make(std::nullopt);
    // Captured by reference, so a changed y would show up if the part were asked again.
    double y = 10;
    context->restorable<ScrollOffset>(
        "scroll", [&] { return std::optional<ScrollOffset>(ScrollOffset{0, y}); }, [](ScrollOffset) {});
    context->viewWasPlaced();
    EXPECT_EQ(text(context->captureViewState()->at("scroll")), R"({"x":0,"y":10})");
    scope->dispose();
    y = 20;
    // The part is no longer asked after disposal. Its last captured value stays, so y remains 10
    // in the bytes although the variable is now 20.
    EXPECT_EQ(text(context->captureViewState()->at("scroll")), R"({"x":0,"y":10})");

    // On a disposed scope the part is gone at once.
    auto late = make(std::nullopt);
    bool restored = false;
    late->restorable<ScrollOffset>("scroll", [] { return std::optional<ScrollOffset>(ScrollOffset{}); },
                                   [&](ScrollOffset) { restored = true; });
    late->viewWasPlaced();
    EXPECT_FALSE(restored);
    EXPECT_EQ(late->captureViewState(), std::nullopt);
}

TEST(ScrollOffset, JSONNeedsBothNumbers) {
    EXPECT_EQ(text(encodeJSON(ScrollOffset{1.5, 120})), R"({"x":1.5,"y":120})");
    EXPECT_EQ(decodeJSON<ScrollOffset>(bytes(R"({"y":3,"x":2})")), (ScrollOffset{2, 3}));
    EXPECT_THROW(decodeJSON<ScrollOffset>(bytes(R"({"x":2})")), DecodingError);
    // A number written as text is refused, not converted.
    EXPECT_THROW(decodeJSON<ScrollOffset>(bytes(R"({"x":"2","y":1})")), DecodingError);
    // 0.0 and -0.0 compare equal but differ in their bits, so the hash has to treat them alike for
    // equal offsets to meet in a hashed container.
    EXPECT_EQ(std::hash<ScrollOffset>()(ScrollOffset{0.0, 1}), std::hash<ScrollOffset>()(ScrollOffset{-0.0, 1}));
}

}  // namespace
}  // namespace vexo
