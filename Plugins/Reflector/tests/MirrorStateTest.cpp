// A window tab's saved state as JSON, and the model's starting values.

#include "Model/MirrorModel.h"
#include "Model/MirrorState.h"
#include "ScriptedMirrors.h"

#include <gtest/gtest.h>

namespace reflector {
namespace {

using vexo::Data;

// Checks the saved state as exact JSON text, then the model's starting mode and its change
// notices. The two helpers turn text into bytes and back, so that cases can be written as literals
// and failures read as text; the window fragment is shared by the writing and the reading test.
// The tests pass no state to one another.
std::optional<Data> bytes(const std::string& text) { return Data(text.begin(), text.end()); }
std::string text(const std::optional<Data>& data) { return data ? std::string(data->begin(), data->end()) : "(none)"; }

// A key and its value without the outer braces, to be spliced into larger objects. It is compared
// as text, so key order and spacing count.
constexpr const char* window = R"("window":{"windowID":7,"pid":42,"bundleID":"xterm","appName":"XTerm","title":"~","frame":[[10,20],[640,480]]})";

TEST(MirrorState, WritesOnlyThePresentFieldsAndReadsThemBack) {
    MirrorState full{"Build", testing::windowOf(7, 42, "XTerm", "~", "xterm", 640, 480), "/usr/share/applications/x.desktop"};
    full.window->frame.origin = {10, 20};
    // The encoder writes each slash as \/, which is why the expected path has backslashes inside a
    // raw string.
    EXPECT_EQ(text(full.encoded()),
              std::string(R"({"name":"Build",)") + window + R"(,"appPath":"\/usr\/share\/applications\/x.desktop"})");
    EXPECT_EQ(MirrorState::decode(full.encoded()), full);

    MirrorState onlyWindow{std::nullopt, full.window, std::nullopt};
    EXPECT_EQ(text(onlyWindow.encoded()), std::string("{") + window + "}") << "exactly one key";
    EXPECT_EQ(text(MirrorState{}.encoded()), "{}");
}

TEST(MirrorState, ReadsMissingAndNullKeysAsAbsentAndRefusesWhatTheKitRefuses) {
    struct Case {
        const char* json;
        std::optional<MirrorState> expected;
    };
    const MirrorState empty{};
    // An unknown key is passed over and a null name reads as absent.
    const std::string withWindow = std::string("{") + window + R"(,"other":1,"name":null})";
    std::optional<MirrorState> decodedWindow = MirrorState::decode(bytes(withWindow));
    ASSERT_TRUE(decodedWindow && decodedWindow->window);
    EXPECT_EQ(decodedWindow->window->windowID, 7u);
    EXPECT_EQ(decodedWindow->window->frame.size.width, 640);
    EXPECT_FALSE(decodedWindow->name);

    // One bad field refuses the whole state instead of dropping just the window: 4294967296 is one
    // past the largest 32-bit id, and a process id of 1.5 is not whole.
    for (const Case& c : {
             Case{"{}", empty},
             Case{R"({"name":"A","appPath":null})", MirrorState{"A", std::nullopt, std::nullopt}},
             Case{R"({"window":{"windowID":7,"pid":42,"appName":"X","title":""}})", std::nullopt},  // no frame
             Case{R"({"window":{"windowID":4294967296,"pid":1,"appName":"X","title":"","frame":[[0,0],[1,1]]}})", std::nullopt},
             Case{R"({"window":{"windowID":-1,"pid":1,"appName":"X","title":"","frame":[[0,0],[1,1]]}})", std::nullopt},
             Case{R"({"window":{"windowID":1,"pid":1.5,"appName":"X","title":"","frame":[[0,0],[1,1]]}})", std::nullopt},
             Case{R"({"name":3})", std::nullopt},
             Case{"[]", std::nullopt},
             Case{"not json", std::nullopt},
             Case{"", std::nullopt},
         }) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(MirrorState::decode(bytes(c.json)), c.expected);
    }
    // No data decodes to nothing, unlike {}, which gives an empty state.
    EXPECT_EQ(MirrorState::decode(std::nullopt), std::nullopt);
}

TEST(MirrorModel, StartsPickingWithoutAWindowAndTellsOnlyRealChanges) {
    MirrorModel picking(std::nullopt, true);
    EXPECT_EQ(picking.mode.peek(), MirrorModel::Mode::picking);
    EXPECT_EQ(picking.phase.peek(), vexo::WindowMirror::Phase::stopped);
    EXPECT_TRUE(picking.appRunning.peek());

    MirrorModel mirroring(testing::windowOf(1, 2, "A", ""), false);
    EXPECT_EQ(mirroring.mode.peek(), MirrorModel::Mode::mirroring);
    EXPECT_FALSE(mirroring.canType.peek());
    int told = 0;
    vexo::Off off = mirroring.window.onChange([&] { ++told; });
    // An equal value tells nobody; the next one differs in its title alone and brings the count to
    // 1.
    mirroring.window.set(testing::windowOf(1, 2, "A", ""));
    EXPECT_EQ(told, 0);
    mirroring.window.set(testing::windowOf(1, 2, "A", "new title"));
    EXPECT_EQ(told, 1);
    off();
}

}  // namespace
}  // namespace reflector
