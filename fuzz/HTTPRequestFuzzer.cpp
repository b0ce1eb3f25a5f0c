// Fuzzes the agent endpoint's HTTP parser: the bytes arrive in pieces whose sizes the input
// chooses, are parsed the way the engine's loop does (resuming at `scanned`, waiting for
// `needed`), and the outcome must agree with parsing everything at once.

#include "Wire/HTTPRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using vexo::wire::HTTPRequest;

namespace {

// Small limits, so the fuzzer reaches them.
constexpr HTTPRequest::Limits limits{256, 1024};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes seed the sizes of the pieces.
    std::uint32_t seed = data[0] | (data[1] << 8);
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    const HTTPRequest::Parse whole = HTTPRequest::parse(input, 0, limits);

    std::string buffer;
    std::size_t scanned = 0, needed = 0, offset = 0;
    std::optional<HTTPRequest::Parse> outcome;
    while (offset < input.size() && !outcome) {
        seed = seed * 1103515245 + 12345;
        const std::size_t piece = 1 + (seed >> 16) % 64;
        buffer.append(input.substr(offset, piece));
        offset += std::min(piece, input.size() - offset);
        if (buffer.size() < needed) continue;
        HTTPRequest::Parse parsed = HTTPRequest::parse(buffer, scanned, limits);
        if (const auto* incomplete = std::get_if<HTTPRequest::Incomplete>(&parsed.result)) {
            check(incomplete->scanned <= buffer.size());
            check(incomplete->needed > buffer.size());
            scanned = incomplete->scanned;
            needed = incomplete->needed;
        } else {
            outcome = std::move(parsed);
        }
    }

    if (!outcome) {
        // Everything arrived and the parser still waits: so does the one-shot parse.
        check(std::holds_alternative<HTTPRequest::Incomplete>(whole.result));
        return 0;
    }
    if (const auto* request = std::get_if<HTTPRequest>(&outcome->result)) {
        // A request found early is the request the whole input holds.
        check(whole == *outcome);
        check(request->body.size() <= limits.body);
        return 0;
    }
    // A refusal: the same one as for the whole input, except that a head still without its end
    // after more than the limit is refused before the rest shows whether it would have ended in time.
    const auto& status = std::get<HTTPRequest::Invalid>(outcome->result).status;
    if (whole != *outcome) {
        check(status == "431 Request Header Fields Too Large");
        check(buffer.size() > limits.head && buffer.find("\r\n\r\n") == std::string::npos);
    }
    return 0;
}
