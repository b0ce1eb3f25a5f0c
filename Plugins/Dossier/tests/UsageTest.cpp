// Tests of token counting: once per message id, never from side chains, and a mistyped count
// voids its whole usage.

#include "TranscriptFold.h"

#include "Base/JsonParser.h"

#include "UsageFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexo::dossier {
namespace {

// Feeds transcript lines straight into a TranscriptFold, without files, and checks the token
// totals it reports. The first test splits the shared fixture at its newlines, the second pushes
// the sums to the 64-bit limit.
TEST(Usage, FixtureCountsEachMessageOnce) {
    TranscriptFold fold("/nonexistent");
    base::JsonParser parser;
    std::string_view rest = usageFixture;
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
        if (end > 0) fold.feed(rest.substr(0, end), parser);
    }
    const Transcript before = fold.transcript();
    // Input 29 is A 10+5, B 7, C 1 and D 6; output 29 is 20+3+2+4. The side-chain B and the
    // mistyped first D leave their ids free, so the later lines still count.
    EXPECT_EQ(tokensOf(before), beforeE);
    EXPECT_EQ(before.prompts, 1);
    EXPECT_FALSE(before.model);
    // What remains has no newline: it is message E, adding 1000 each way.
    fold.feed(rest, parser);
    EXPECT_EQ(tokensOf(fold.transcript()), afterE);
}

TEST(Usage, SumsStopAtTheLargestCount) {
    TranscriptFold fold("/nonexistent");
    base::JsonParser parser;
    // One message already exceeds the limit on input, since cache creation is added to it; output
    // needs the second id.
    const std::string big = std::to_string(std::numeric_limits<std::int64_t>::max());
    for (std::string id : {"x", "y"}) {
        fold.feed(R"({"type":"assistant","message":{"id":")" + id + R"(","usage":{"input_tokens":)" + big +
                      R"(,"cache_creation_input_tokens":)" + big + R"(,"output_tokens":)" + big + "}}}",
                  parser);
    }
    const Transcript t = fold.transcript();
    EXPECT_EQ(t.inputTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(t.outputTokens, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace vexo::dossier
