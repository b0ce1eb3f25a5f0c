// Tests of the chat values: settings titles, the exact JSON forms (optionals left out, dates as
// seconds since 2001) and route texts.

#include "Store/ChatMeta.h"
#include "Store/ChatRoute.h"
#include "Store/ChatSettings.h"
#include "Store/TabStates.h"

#include "Kit/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;

// Goes through the kit's own encoder and returns the bytes unchanged as text, so a comparison
// against a literal also fixes the key order and the escaping, such as "/" written as "\/".
template <class T>
std::string written(const T& value) {
    Data bytes = encodeJSON(value);
    return std::string(bytes.begin(), bytes.end());
}

// Only a DecodingError becomes nullopt. Any other exception leaves the helper and fails the test,
// so an EXPECT_FALSE on the result means that the decoder itself refused the text.
template <class T>
std::optional<T> readBack(std::string_view text) {
    try {
        // The span views the caller's characters without copying them. A temporary such as
        // written(full) is fine as an argument, because it lives until the end of the full
        // expression.
        return decodeJSON<T>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

TEST(ChatSettings, TitlesFromTheTablesOrTheIdItself) {
    ChatSettings known{"bypassPermissions", "sonnet", "xhigh"};
    EXPECT_EQ(known.modeTitle(), "Full access");
    EXPECT_EQ(known.modeSymbol(), "exclamationmark.shield");
    EXPECT_EQ(known.modelTitle(), "Sonnet");
    EXPECT_EQ(known.effortTitle(), "Extra high");
    // Ids without a table entry: the mode's title is the id unchanged and its symbol falls back to
    // "hand.raised", while model and effort get a capital first letter, "gpt" becoming "Gpt".
    ChatSettings unknown{"dontAsk", "gpt", "minimal"};
    EXPECT_EQ(unknown.modeTitle(), "dontAsk");
    EXPECT_EQ(unknown.modeSymbol(), "hand.raised");
    EXPECT_EQ(unknown.modelTitle(), "Gpt");
    EXPECT_EQ(unknown.effortTitle(), "Minimal");
}

TEST(ChatValues, JSONFormsAreExact) {
    // A half second has an exact binary form, so the number prints as 800000000.5 without rounding
    // digits and compares equal after the round trip.
    const Date created = base::dateFromReferenceSeconds(800000000.5).value();
    // The four optionals are empty and their keys must vanish, but the empty attachments list is
    // still written, as [].
    ChatMeta bare{"/w/a", std::nullopt, created, ChatSettings(), std::nullopt, {}, std::nullopt, std::nullopt};
    EXPECT_EQ(written(ChatSettings()), R"({"permissionMode":"default","model":"opus","effort":"medium"})");
    EXPECT_EQ(written(bare),
              R"({"folder":"\/w\/a","created":800000000.5,)"
              R"("settings":{"permissionMode":"default","model":"opus","effort":"medium"},"attachments":[]})");
    ChatMeta full{"/w", "T", created, ChatSettings(), ChatSettings{"plan", "haiku", "low"}, {"/p.png"}, "go", {{"a"}}};
    EXPECT_EQ(written(full),
              R"({"folder":"\/w","title":"T","created":800000000.5,)"
              R"("settings":{"permissionMode":"default","model":"opus","effort":"medium"},)"
              R"("running":{"permissionMode":"plan","model":"haiku","effort":"low"},)"
              R"("attachments":["\/p.png"],"prompt":"go","stopped":["a"]})");
    EXPECT_EQ(readBack<ChatMeta>(written(full)), full);
    EXPECT_EQ(readBack<ChatMeta>(written(bare)), bare);

    EXPECT_EQ(written(ChatTabState{"t1", std::nullopt}), R"({"thread":"t1"})");
    // With its optional empty, the value still encodes as an object, and the next line reads that
    // same text back.
    EXPECT_EQ(written(NewTabState{}), "{}");
    EXPECT_EQ(readBack<NewTabState>("{}"), NewTabState{});
    SessionTabMirror codex{"t2", "/w", "Fix", "codex", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(written(codex), R"({"thread":"t2","folder":"\/w","title":"Fix","agent":"codex"})");

    // Required keys missing, or a wrong type: unreadable.
    EXPECT_FALSE(readBack<ChatSettings>(R"({"permissionMode":"default","model":"opus"})"));
    // Compared with the bare form above, the attachments key is missing: an absent list is
    // refused, not read as empty.
    EXPECT_FALSE(readBack<ChatMeta>(R"({"folder":"/w","created":1,"settings":{"permissionMode":"a","model":"b","effort":"c"}})"));
    EXPECT_FALSE(readBack<SessionTabMirror>(R"({"thread":"t"})"));
    EXPECT_FALSE(readBack<ChatTabState>(R"({"thread":7})"));
}

TEST(ChatRoute, Texts) {
    EXPECT_EQ(ChatRoute::newThread().string(), "new");
    // A space in the folder becomes %20 while slashes stay. The next two checks mark the limits:
    // "&" and "=" stay literal, and a thread id keeps even its space.
    EXPECT_EQ(ChatRoute::newThread("/Users/ann/a b").string(), "new?folder=/Users/ann/a%20b");
    EXPECT_EQ(ChatRoute::newThread("/x/a&b=c").string(), "new?folder=/x/a&b=c");
    EXPECT_EQ(ChatRoute::thread("a b/c").string(), "thread/a b/c");
    EXPECT_EQ(ChatRoute::thread("t").threadID(), "t");
    EXPECT_EQ(ChatRoute::newThread("/a").threadID(), std::nullopt);
    EXPECT_NE(ChatRoute::newThread(), ChatRoute::newThread("/a"));
}

}  // namespace
}  // namespace vexo::parley
