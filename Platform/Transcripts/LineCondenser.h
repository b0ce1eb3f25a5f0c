#pragma once

// Shrinks one long JSON line of a transcript as its bytes stream by, so that what a reader needs
// of it (its keys, its short values, the start of its texts) fits in a bounded buffer whatever the
// line's length. Bytes outside strings, and strings of up to `keep` bytes, are copied unchanged; a
// longer string made only of base64 characters (a pasted picture, an attached file) is emptied; any
// other longer string is cut to its first `keep` bytes, never inside a character or an escape, and
// ends in an escaped line feed and an ellipsis. When the result would pass `limit` bytes the line is
// given up. The result is valid JSON when the line was; nothing here checks that.
//
// Owned by the line reader; one line at a time, on one thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::transcripts {

class LineCondenser {
public:
    struct Limits {
        std::size_t keep = 32 * 1024;    // bytes of a string kept as they are
        std::size_t limit = 256 * 1024;  // bytes of the whole condensed line
        std::size_t padding = 64;        // readable bytes kept after the result
    };

    explicit LineCondenser(Limits limits);

    // Starts a new line.
    void reset();
    void feed(std::string_view bytes);
    // The condensed line, followed in memory by at least `padding` readable bytes; nothing when it
    // outgrew the limit. Valid until the next reset.
    std::optional<std::string_view> finish();

private:
    void closeLongString();
    void append(std::string_view bytes);

    Limits limits_;
    std::string out_;
    bool overflow_ = false;
    bool inString_ = false;
    bool escaped_ = false;
    bool base64_ = true;
    std::size_t stringStart_ = 0;  // where the current string's content begins in out_
    std::size_t stringBytes_ = 0;  // its raw length so far, escapes included
};

}  // namespace vexo::transcripts
