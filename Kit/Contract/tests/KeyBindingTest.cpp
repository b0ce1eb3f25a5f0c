// Key bindings and the other small values of contributions: view points, dragged threads and
// contribution kinds.

#include "Kit/Contributions.h"
#include "Kit/KeyBinding.h"
#include "Kit/ThreadDrag.h"
#include "Kit/ViewPoint.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using M = KeyBinding::Modifiers;

using testing::bytes;
using testing::text;

// Exercises the kit's small value types through their text and JSON forms, with no host, event
// loop or state shared between tests. Key bindings are parsed from loosely written text and
// checked against one canonical spec, which is also what their JSON holds. Enumerations and
// contribution kinds go from text to case and must match letter for letter. Contributions are
// built directly to read back their kind, id and payload, and dragged threads travel to pasteboard
// bytes and back.
TEST(KeyBinding, ParsesTextForms) {
    struct Case {
        std::string_view text;
        std::optional<std::string> spec;         // nothing: no binding
        std::string description = {};
        std::string keyEquivalent = {};
    };
    // Modifiers come out as ctrl, alt, shift, cmd whatever order they were typed in, and a
    // repeated one counts once. An empty piece between plus signs is dropped, so "cmd++k" is
    // "cmd+k", but a piece holding only blanks rejects the whole text, as in "cmd+ +k". Exactly
    // one key is needed: "cmd" has none and "cmd+k+j" has two.
    for (const Case& c : {
             Case{"cmd+shift+k", "shift+cmd+k", "⇧⌘K", "k"},
             Case{"Shift+Cmd+K", "shift+cmd+k", "⇧⌘K", "k"},
             Case{"k+cmd+shift", "shift+cmd+k", "⇧⌘K", "k"},
             Case{"cmd + shift + k", "shift+cmd+k", "⇧⌘K", "k"},
             Case{"cmd\t+\u00a0k", "cmd+k", "⌘K", "k"},
             Case{"Command+Option+Shift+Control+F12", "ctrl+alt+shift+cmd+f12", "⌃⌥⇧⌘F12", "\uF70F"},
             Case{"ctrl+`", "ctrl+`", "⌃`", "`"},
             Case{"cmd+left", "cmd+left", "⌘←", "\uF702"},
             Case{"cmd+space", "cmd+space", "⌘Space", " "},
             Case{"opt+return", "alt+return", "⌥↩", "\r"},
             Case{"cmd+cmd+k", "cmd+k", "⌘K", "k"},
             Case{"cmd++k", "cmd+k", "⌘K", "k"},
             Case{"+k+", "k", "K", "k"},
             Case{"cmd+é", "cmd+é", "⌘É", "é"},
             Case{"cmd+e\u0301", "cmd+e\u0301", "⌘E\u0301", "e\u0301"},
             Case{"cmd", std::nullopt},
             Case{"cmd+k+j", std::nullopt},
             Case{"cmd+enter", std::nullopt},
             Case{"", std::nullopt},
             Case{"+", std::nullopt},
             Case{"cmd+ +k", std::nullopt},
             Case{"cmd+\n+k", std::nullopt},
         }) {
        // The checks below are shared by all cases, so a failure would not tell which text caused
        // it without this trace.
        SCOPED_TRACE(c.text);
        std::optional<KeyBinding> binding = KeyBinding::parse(c.text);
        ASSERT_EQ(binding.has_value(), c.spec.has_value());
        // After the assertion both sides are present or both are absent, so this one test also
        // guards the dereference of the expected spec.
        if (!binding) continue;
        EXPECT_EQ(binding->spec(), *c.spec);
        EXPECT_EQ(binding->description(), c.description);
        EXPECT_EQ(binding->keyEquivalent(), c.keyEquivalent);
    }
}

TEST(KeyBinding, BuiltFromKeyAndModifiers) {
    // The constructor folds the key to lower case; a capital "K" does not imply shift.
    KeyBinding binding("K", M{M::command});
    EXPECT_EQ(binding.key(), "k");
    EXPECT_EQ(binding, KeyBinding::parse("cmd+k"));
    // Equal bindings must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<KeyBinding>()(binding), std::hash<KeyBinding>()(*KeyBinding::parse("cmd+k")));
    EXPECT_NE(binding, KeyBinding("k", M{M::command, M::shift}));
    // The list order of the modifiers leaves no trace: command then shift still gives
    // "shift+cmd+o".
    EXPECT_EQ(KeyBinding("o", {M::command, M::shift}).spec(), "shift+cmd+o");
    EXPECT_EQ(KeyBinding("k", {}).spec(), "k");
    EXPECT_EQ(KeyBinding("k", {M::command, M::option}).modifierMask(),
              KeyBinding::EventModifierFlags::command | KeyBinding::EventModifierFlags::option);

    M both{M::command, M::shift};
    EXPECT_TRUE(both.contains(M::shift));
    EXPECT_TRUE(M{M::shift}.isSubset(both));
    // Subtraction removes members as from a set: {command, shift} less {shift} leaves {command}.
    EXPECT_EQ(both - M{M::shift}, M{M::command});
    EXPECT_TRUE(M().isEmpty());
}

TEST(KeyBinding, JSONIsTheSpec) {
    // What is written is the canonical spec, not the text that was parsed: "K+CMD" becomes
    // "cmd+k".
    EXPECT_EQ(text(encodeJSON(*KeyBinding::parse("K+CMD"))), "\"cmd+k\"");
    EXPECT_EQ(decodeJSON<KeyBinding>(bytes("\"cmd+k\"")), KeyBinding::parse("cmd+k"));
    // Caught by hand rather than with EXPECT_THROW, because the error's kind and message are
    // checked too.
    try {
        decodeJSON<KeyBinding>(bytes("\"cmd+k+j\""));
        // Reached only when decoding succeeds. It returns from the test without throwing, so the
        // handler below cannot swallow it.
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.debugDescription(), "not a key binding: cmd+k+j");
    }
}

TEST(RawTexts, AcceptOnlyTheExactTexts) {
    EXPECT_EQ(fromString<MenuLocation>("window"), MenuLocation::window);
    EXPECT_EQ(fromString<MenuLocation>("Window"), std::nullopt);
    EXPECT_EQ(fromString<SidebarSide>("right"), SidebarSide::right);
    EXPECT_EQ(fromString<StatusAlignment>("Leading"), std::nullopt);
    EXPECT_EQ(fromString<PagePlacement>("railBottom"), PagePlacement::railBottom);
    EXPECT_EQ(fromString<PagePlacement>("rail_bottom"), std::nullopt);
    EXPECT_EQ(fromString<PagePlacement>("Rail"), std::nullopt);
    EXPECT_EQ(fromString<TimelineEntry::Kind>("thread"), TimelineEntry::Kind::thread);
    EXPECT_EQ(fromString<TimelineEntry::State>("needsyou"), std::nullopt);
    EXPECT_EQ(decodeJSON<MenuLocation>(bytes("\"help\"")), MenuLocation::help);
    EXPECT_THROW(decodeJSON<MenuLocation>(bytes("\"Help\"")), DecodingError);
}

TEST(ContributionKind, MirrorsTheCasesInOrder) {
    // The count is pinned, so adding or removing a kind means changing this number as well.
    EXPECT_EQ(allContributionKinds.size(), 21u);
    EXPECT_EQ(toString(allContributionKinds.front()), "commands");
    EXPECT_EQ(toString(allContributionKinds.back()), "timelineProviders");
    for (ContributionKind kind : allContributionKinds) EXPECT_EQ(fromString<ContributionKind>(toString(kind)), kind);
    EXPECT_EQ(fromString<ContributionKind>("Commands"), std::nullopt);
    // Kind names are plural; the singular form is refused.
    EXPECT_EQ(fromString<ContributionKind>("command"), std::nullopt);
    EXPECT_EQ(text(encodeJSON(ContributionKind::mcpTools)), "\"mcpTools\"");
    EXPECT_THROW(decodeJSON<ContributionKind>(bytes("\"mcpTool\"")), DecodingError);

    // A contribution built directly keeps its id as given, blank included; the plug-in prefix is
    // added by the scope, not here.
    Contribution card = Contribution::TabHoverCard{"any id", 0, nullptr};
    EXPECT_EQ(card.kind(), ContributionKind::tabHoverCards);
    EXPECT_EQ(card.id(), "any id");
    Contribution tool = Contribution::MCPTool{"x", "y", "", JSONValue(), nullptr};
    EXPECT_EQ(toString(tool.kind()), "mcpTools");
    Contribution item = Contribution::ToolbarItem{"t", "T", 0, PluginView()};
    // The placement was left out above, so this reads its default.
    EXPECT_EQ(item.as<Contribution::ToolbarItem>()->placement, ToolbarPlacement::trailing);
    // Asking for a payload of another type gives null instead of throwing.
    EXPECT_EQ(item.as<Contribution::Page>(), nullptr);
}

TEST(ViewPoint, WellKnownPoints) {
    EXPECT_EQ(ViewPoint("vexo.pane.header"), ViewPoint::paneHeader);
    EXPECT_EQ(ViewPoint::toolbar.description(), "vexo.window.toolbar");
    EXPECT_NE(ViewPoint("vexo.pane.Header"), ViewPoint::paneHeader);
}

TEST(ThreadDrag, DataHoldsOnlyWhatIsPresent) {
    ThreadDrag bare{"t1", std::nullopt, std::nullopt};
    // Absent fields are left out of the object rather than written as null.
    EXPECT_EQ(text(bare.data()), R"({"thread":"t1"})");
    EXPECT_EQ(ThreadDrag::decode(bare.data()), bare);
    ThreadDrag full{"t2", "/work/app", "Plan"};
    EXPECT_EQ(ThreadDrag::decode(full.data()), full);
    EXPECT_EQ(ThreadDrag::decode(std::nullopt), std::nullopt);
    // Valid JSON is not enough: this object lacks the thread and the next text is an array. Both
    // give nothing, with no exception.
    EXPECT_EQ(ThreadDrag::decode(bytes("{}")), std::nullopt);
    EXPECT_EQ(ThreadDrag::decode(bytes("[]")), std::nullopt);
    EXPECT_EQ(ThreadDrag::decode(bytes("not json")), std::nullopt);
}

}  // namespace
}  // namespace vexo
