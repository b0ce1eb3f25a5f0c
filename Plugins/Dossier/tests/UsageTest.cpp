// Tests of token counting: once per message id, never from side chains, and a mistyped count
// voids its whole usage.

#include "TranscriptFold.h"

#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexo::dossier {
namespace {

// Complete lines of the usage fixture, a blank one among them, and a last line still being written.
constexpr std::string_view usageFixture =
    R"({"type":"user","message":{"role":"user","content":"count my tokens"}})" "\n"
    R"({"type":"assistant","message":{"id":"A","usage":{"input_tokens":10,"cache_creation_input_tokens":5,"cache_read_input_tokens":100,"output_tokens":20}}})" "\n"
    R"({"type":"assistant","message":{"id":"A","usage":{"input_tokens":99,"cache_creation_input_tokens":99,"cache_read_input_tokens":999,"output_tokens":99}}})" "\n"
    R"({"type":"assistant","isSidechain":true,"message":{"id":"B","model":"side","usage":{"input_tokens":1000,"output_tokens":1000}}})" "\n"
    R"({"type":"assistant","message":{"id":"B","usage":{"input_tokens":7,"output_tokens":3}}})" "\n"
    R"({"type": "assistant", "message": {"id": "C", "usage": {"input_tokens": 1.0, "output_tokens": 2}}})" "\n"
    R"({"type":"assistant","message":{"id":"D","usage":{"input_tokens":"5","output_tokens":500}}})" "\n"
    R"({"type":"assistant","message":{"id":"D","usage":{"input_tokens":6,"output_tokens":4}}})" "\n"
    R"({"type":"assistant","message":{"usage":{"input_tokens":500,"output_tokens":500}}})" "\n"
    "\n"
    R"({"type":"assistant","message":{"id":"E","usage":{"input_tokens":1000,"output_tokens":1000}}})";

struct Tokens {
    std::int64_t input, cacheRead, output;
    friend bool operator==(const Tokens&, const Tokens&) = default;
};

Tokens tokensOf(const Transcript& t) { return {t.inputTokens, t.cacheReadTokens, t.outputTokens}; }

constexpr Tokens beforeE{29, 100, 29};
constexpr Tokens afterE{1029, 100, 1029};

TEST(Usage, FixtureCountsEachMessageOnce) {
    TranscriptFold fold("/nonexistent");
    base::JsonParser parser;
    std::string_view rest = usageFixture;
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
        if (end > 0) fold.feed(rest.substr(0, end), parser);
    }
    const Transcript before = fold.transcript();
    EXPECT_EQ(tokensOf(before), beforeE);
    EXPECT_EQ(before.prompts, 1);
    EXPECT_FALSE(before.model);
    fold.feed(rest, parser);
    EXPECT_EQ(tokensOf(fold.transcript()), afterE);
}

TEST(Usage, SumsStopAtTheLargestCount) {
    TranscriptFold fold("/nonexistent");
    base::JsonParser parser;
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
