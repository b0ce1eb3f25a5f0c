#pragma once

// The usage fixture: transcript lines whose token counts test counting once per message, side
// chains, mistyped counts and usage without an id, ending in a line still being written.

#include "Transcript.h"

#include <cstdint>
#include <string_view>

namespace vexo::dossier {

// Complete lines of the usage fixture, a blank one among them, and a last line still being written.
inline constexpr std::string_view usageFixture =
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

inline Tokens tokensOf(const Transcript& t) { return {t.inputTokens, t.cacheReadTokens, t.outputTokens}; }

inline constexpr Tokens beforeE{29, 100, 29};
inline constexpr Tokens afterE{1029, 100, 1029};

}  // namespace vexo::dossier
