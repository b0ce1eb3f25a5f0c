// The agent endpoint's HTTP parser: limits, resumption, request line, headers, lengths, body.

#include "Wire/HTTPRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::wire {
namespace {

// Drives the parser with a head limit of 65536 bytes and a body limit of 4194304. A parse ends as
// a complete request, as Invalid with a status line, or as Incomplete, which tells how far the
// search got and how many bytes the buffer must hold before another call is worthwhile. The caller
// keeps the whole buffer and passes the scanned count back in. The helpers below unwrap these
// results so that a wrong outcome fails the test instead of crashing it.
const HTTPRequest::Limits engineLimits{65536, 4194304};

using Parse = HTTPRequest::Parse;

// A first call searches from 0; a later one passes the scanned count of the last Incomplete.
Parse parse(std::string_view data, std::size_t from = 0) {
    return HTTPRequest::parse(data, from, engineLimits);
}

// The reference points into the argument. With a temporary Parse it is valid only to the end of
// the full expression, so a caller that keeps it must keep the Parse in a variable, as HeaderLines
// does.
const HTTPRequest& request(const Parse& parsed) {
    static const HTTPRequest none;
    const auto* value = std::get_if<HTTPRequest>(&parsed.result);
    EXPECT_NE(value, nullptr) << "not a complete request";
    return value ? *value : none;
}

std::string status(const Parse& parsed) {
    const auto* value = std::get_if<HTTPRequest::Invalid>(&parsed.result);
    return value ? value->status : "<not invalid>";
}

TEST(HTTPRequest, HeadSizeLimit) {
    EXPECT_EQ(parse(""), (Parse{HTTPRequest::Incomplete{0, 1}}));
    // 65536 bytes without a blank line may still turn out to be a head of exactly the limit, so
    // the parser waits; one byte more settles it.
    const std::string noEnd(65536, 'a');
    EXPECT_EQ(parse(noEnd), (Parse{HTTPRequest::Incomplete{65536, 65537}}));
    EXPECT_EQ(status(parse(noEnd + "a")), "431 Request Header Fields Too Large");

    // A head of exactly the limit before its blank line is accepted; one byte more is not.
    std::string head = "GET /x HTTP/1.1\r\nX: ";
    head += std::string(65536 - head.size(), 'v');
    ASSERT_EQ(head.size(), 65536u);
    // The 20 bytes are the request line with its line end (17) and "X: " (3).
    EXPECT_EQ(request(parse(head + "\r\n\r\n")).headers.at("x").size(), 65536u - 20);
    EXPECT_EQ(status(parse(head + "v\r\n\r\n")), "431 Request Header Fields Too Large");

    // Bare line feeds never end a head.
    std::string bare = "GET / HTTP/1.1\n\n";
    EXPECT_TRUE(std::holds_alternative<HTTPRequest::Incomplete>(parse(bare).result));
    // The buffer now holds 16 + 65536 bytes and still no blank line, so it is past the head limit.
    bare += std::string(65536, '\n');
    EXPECT_EQ(status(parse(bare)), "431 Request Header Fields Too Large");
}

TEST(HTTPRequest, TerminatorSplitAcrossReadsIsFound) {
    const std::string first = "GET /load/hook HTTP/1.1\r\nHost: a\r\n";
    const Parse partial = parse(first);
    const auto incomplete = std::get<HTTPRequest::Incomplete>(partial.result);
    // Everything was searched, yet the last two bytes are the first half of the terminator. The
    // next call has to step back before the resume point to see it whole.
    EXPECT_EQ(incomplete.scanned, first.size());
    EXPECT_EQ(request(parse(first + "\r\n", incomplete.scanned)).path, "/load/hook");

    // Here three of the four terminator bytes have arrived, the most that can lie before the
    // resume point.
    const std::string half = "GET / HTTP/1.1\r\n\r";
    const auto resume = std::get<HTTPRequest::Incomplete>(parse(half).result).scanned;
    EXPECT_EQ(request(parse(half + "\n", resume)).method, "GET");
}

// A resumed search looks only at bytes that can complete a terminator: a terminator before the
// resume point is not seen again, so no call rescans what earlier calls already searched.
TEST(HTTPRequest, ResumesWithoutRescanning) {
    const std::string data = "GET / HTTP/1.1\r\n\r\nmore bytes";
    EXPECT_EQ(parse(data, data.size()), (Parse{HTTPRequest::Incomplete{data.size(), data.size() + 1}}));
    EXPECT_EQ(request(parse(data, 17)).path, "/");  // three bytes back still finds "\r\n\r\n" at 14
    // From 18 the search starts at 15, one byte past the start of the terminator.
    EXPECT_TRUE(std::holds_alternative<HTTPRequest::Incomplete>(parse(data, 18).result));
}

// One byte at a time, each call resuming where the last one stopped: every call looks at only
// the last few bytes, so the whole request costs linear work.
TEST(HTTPRequest, DribbledRequestParsesWithResumption) {
    std::string full = "POST /mcp/s1 HTTP/1.1\r\nContent-Length: 5\r\n";
    for (int i = 0; i < 1000; ++i) full += "X-Pad-" + std::to_string(i) + ": " + std::string(20, 'p') + "\r\n";
    full += "\r\nhello";
    std::string buffer;
    std::size_t scanned = 0, needed = 0, calls = 0;
    std::optional<HTTPRequest> done;
    for (char byte : full) {
        buffer += byte;
        // Honours the needed count as a reader of a socket would; without it the parser would be
        // called for each body byte.
        if (buffer.size() < needed) continue;
        ++calls;
        Parse parsed = parse(buffer, scanned);
        if (auto* incomplete = std::get_if<HTTPRequest::Incomplete>(&parsed.result)) {
            scanned = incomplete->scanned;
            needed = incomplete->needed;
            continue;
        }
        done = std::get<HTTPRequest>(std::move(parsed.result));
        break;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(done->body, "hello");
    // The 1000 padding headers and Content-Length.
    EXPECT_EQ(done->headers.size(), 1001u);
    // Once the head is complete the parser waits for the whole body instead of being asked per byte.
    EXPECT_EQ(calls, full.size() - 4);
}

TEST(HTTPRequest, RequestLine) {
    struct Case {
        std::string head;
        std::string method;  // empty: 400
        std::string path;
    };
    // Only spaces separate words, and a run of them counts as one. The first two words are method
    // and path, with case and query kept; what follows is ignored. A tab is no separator, so
    // "GET\t/x" is a single word: followed by HTTP/1.1 it is the method, alone it lacks a path and
    // is refused.
    for (const Case& c : {
             Case{"GET /mcp/s1", "GET", "/mcp/s1"},
             Case{"post  /a?b=c  HTTP/1.1 extra", "post", "/a?b=c"},
             Case{"GET\t/x HTTP/1.1", "GET\t/x", "HTTP/1.1"},
             Case{"GET\t/x", "", ""},
             Case{"GET", "", ""},
             Case{"", "", ""},
             Case{"   ", "", ""},
         }) {
        SCOPED_TRACE(c.head);
        const Parse parsed = parse(c.head + "\r\n\r\n");
        if (c.method.empty()) {
            EXPECT_EQ(status(parsed), "400 Bad Request");
        } else {
            EXPECT_EQ(request(parsed).method, c.method);
            EXPECT_EQ(request(parsed).path, c.path);
        }
    }
}

TEST(HTTPRequest, HeaderLines) {
    const Parse parsed = parse(
        "GET / HTTP/1.1\r\n"
        "HoSt: 127.0.0.1:5123\r\n"
        "X-Url:  http://a:b/c \t\r\n"
        "Empty:\r\n"
        "Spaces:   \r\n"
        "no colon\r\n"
        "::Lead: v\r\n"
        "Name : spaced\r\n"
        "Nbsp: \xC2\xA0value\xE3\x80\x80\r\n"
        "Dup: one\r\n"
        "dup: two\r\n"
        "Bad: \xFF\r\n"
        "\r\n");
    const auto& headers = request(parsed).headers;
    EXPECT_EQ(headers.at("host"), "127.0.0.1:5123");
    EXPECT_EQ(headers.at("x-url"), "http://a:b/c");
    // Nothing at all after the colon drops the header, while mere spaces keep it with an empty
    // value.
    EXPECT_FALSE(headers.contains("empty"));
    EXPECT_EQ(headers.at("spaces"), "");
    EXPECT_EQ(headers.at("lead"), "v");
    EXPECT_EQ(headers.at("name "), "spaced");
    EXPECT_EQ(headers.at("nbsp"), "value");
    EXPECT_EQ(headers.at("dup"), "two");
    EXPECT_EQ(headers.at("bad"), "\xEF\xBF\xBD");
    // Twelve lines, less "Empty", the one without a colon and the first "Dup", leave the eight
    // above plus none unseen.
    EXPECT_EQ(headers.size(), 8u);
}

TEST(HTTPRequest, ContentLength) {
    struct Case {
        std::string headers;
        std::string outcome;  // "ok", "incomplete" or a status
    };
    const std::string body(10, 'b');
    // A length is digits only; leading zeros and equal repeats are fine, differing repeats are
    // not. 9223372036854775807 still fits a signed 64-bit integer and is refused as too large,
    // while one more no longer parses and is a bad request. 4194304 is exactly the body limit, so
    // the parser waits for the bytes after the first 10.
    for (const Case& c : {
             Case{"Content-Length: 10\r\n", "ok"},
             Case{"Content-Length: 10\r\nContent-Length: 10\r\n", "ok"},
             Case{"Content-Length: 10\r\ncontent-length: 9\r\n", "400 Bad Request"},
             Case{"Content-Length: +10\r\n", "400 Bad Request"},
             Case{"Content-Length: -1\r\n", "400 Bad Request"},
             Case{"Content-Length: 1 0\r\n", "400 Bad Request"},
             Case{"Content-Length: 0x0A\r\n", "400 Bad Request"},
             Case{"Content-Length: 00000000000000000010\r\n", "ok"},
             Case{"Content-Length: 9223372036854775807\r\n", "413 Content Too Large"},
             Case{"Content-Length: 9223372036854775808\r\n", "400 Bad Request"},
             Case{"Content-Length: 10000000000000000000\r\n", "400 Bad Request"},
             Case{"Content-Length:  \r\n", "400 Bad Request"},
             Case{"Content-Length: 4194304\r\n", "incomplete"},
             Case{"Content-Length: 4194305\r\n", "413 Content Too Large"},
             Case{"Transfer-Encoding: chunked\r\n", "empty"},
         }) {
        SCOPED_TRACE(c.headers);
        const Parse parsed = parse("POST /mcp/s HTTP/1.1\r\n" + c.headers + "\r\n" + body);
        if (c.outcome == "ok") {
            EXPECT_EQ(request(parsed).body, body);
        } else if (c.outcome == "empty") {
            // Without a Content-Length the body is empty, even though 10 more bytes are in the
            // buffer.
            EXPECT_EQ(request(parsed).body, "");
        } else if (c.outcome == "incomplete") {
            EXPECT_TRUE(std::holds_alternative<HTTPRequest::Incomplete>(parsed.result));
        } else {
            EXPECT_EQ(status(parsed), c.outcome);
        }
    }
}

TEST(HTTPRequest, BodyWaitsForItsLengthAndIgnoresTheRest) {
    const std::string head = "POST /mcp/s1 HTTP/1.1\r\nContent-Length: 6\r\n\r\n";
    // The needed count covers head and body together. Scanned goes back to 0, so the next call
    // finds the end of the head again.
    EXPECT_EQ(parse(head + "abc"), (Parse{HTTPRequest::Incomplete{0, head.size() + 6}}));
    EXPECT_EQ(request(parse(head + "abcdefGET / HTTP/1.1\r\n\r\n")).body, "abcdef");
}

TEST(HTTPRequest, RefusalsComeInTheirOrder) {
    // The request line is checked before the lengths, the lengths before the body limit.
    EXPECT_EQ(status(parse("X\r\nContent-Length: 9999999999\r\n\r\n")), "400 Bad Request");
    // "GET / " passes without a version since it has two words. The lengths then differ, which
    // gives 400 before 99999999 can be held against the body limit.
    EXPECT_EQ(status(parse("GET / \r\nContent-Length: 1\r\nContent-Length: 99999999\r\n\r\n")),
              "400 Bad Request");
}

}  // namespace
}  // namespace vexo::wire
