#pragma once

// One HTTP/1.1 request as the engine's agent endpoint reads it, and the incremental parser that
// turns the bytes received so far on a connection into a request. Pure functions and plain values;
// any thread. Bytes are held in std::string (they are not assumed to be text).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace vexo::wire {

struct HTTPRequest {
    std::string method;                          // first word of the request line, as sent
    std::string path;                            // second word, query included, not decoded
    std::string body;                            // exactly Content-Length bytes after the head
    std::map<std::string, std::string> headers;  // lower-case names, trimmed values, last wins

    bool operator==(const HTTPRequest&) const = default;

    struct Limits {
        std::size_t head = 0;  // most bytes the head may take before its blank line
        std::size_t body = 0;  // largest Content-Length accepted
        bool operator==(const Limits&) const = default;
    };

    // Not complete yet: call again once the buffer holds `needed` bytes, passing `scanned` as `from`.
    struct Incomplete {
        std::size_t scanned = 0;
        std::size_t needed = 0;
        bool operator==(const Incomplete&) const = default;
    };

    // Refused: answer with this status line and close; `reason` says why, in a few words.
    struct Invalid {
        std::string status;
        std::string reason;
        bool operator==(const Invalid&) const = default;
    };

    struct Parse;

    // `data` holds every byte received on the connection so far; `from` is 0 on the first call and
    // afterwards the `scanned` of the last Incomplete. Work per call is bounded by the head limit,
    // and a head that arrives in pieces is searched only where new bytes can complete it.
    static Parse parse(std::string_view data, std::size_t from, Limits limits);
};

struct HTTPRequest::Parse {
    std::variant<Incomplete, Invalid, HTTPRequest> result;
    bool operator==(const Parse&) const = default;
};

}  // namespace vexo::wire
