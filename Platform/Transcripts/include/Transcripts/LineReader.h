#pragma once

// Reads the lines of a transcript (JSON lines written by a coding agent) in a byte range of the
// file, one line at a time, without holding more than one line whatever the range's size. A line of
// up to `wholeLine` bytes comes as it is; a longer one (a prompt that carries a pasted picture, a
// tool result with a screenshot) is condensed as it streams by: its structure, keys and short
// values are kept, long texts are cut and base64 data is left out, so it still reads as JSON with
// its text, and memory stays bounded whatever its length. Empty lines are skipped.
//
// Static functions; any thread. The file descriptor is borrowed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vexo::transcripts {

class LineReader {
public:
    // Lines longer than this are condensed.
    static constexpr std::size_t wholeLine = 65536;
    // Readable bytes that follow every line's text in memory (room for a JSON parser's padding).
    static constexpr std::size_t padding = 64;

    struct Line {
        std::string_view text;  // without its line feed; valid during the visit only
        std::uint64_t offset = 0;  // of its first byte in the file
        bool condensed = false;    // longer than wholeLine, so condensed
        bool ended = false;        // ended by a line feed; false for a line cut by the range or
                                   // still being written at the end of the file
    };

    struct Range {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        // Leave out the first line of the range: a range that starts inside the file starts, as a
        // rule, inside a line. (Empty pieces do not count as lines.)
        bool skipFirst = false;
        // How far past `to` the line under way at `to` is followed to its end; 0 leaves it cut
        // at `to`. Lines that start at or after `to` are never read.
        std::uint64_t reach = 0;
    };

    // Calls `visit` with each non-empty line of the range, in file order, until it returns false.
    // A read error ends the lines there.
    static void read(int fd, const Range& range, const std::function<bool(const Line&)>& visit);
};

}  // namespace vexo::transcripts
