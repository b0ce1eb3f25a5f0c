#pragma once

// Reads the complete lines a growing file gained since the last pass and hands each non-empty one
// to a sink, once. A line still being written waits for its line feed and is then handed whole. A
// file that shrank, or another file now at the path (another inode), is read again from its start
// after telling the sink to start over; a renamed file (the same inode) is read on.
//
// Reads are bounded: 8 MiB at a time, more only while one line is longer, and at most 64 MiB of one
// line; a longer line is skipped, its bytes consumed. A read that comes back short without a line
// feed (the file was cut while read) ends the pass. Used on one thread at a time.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace vexo::transcripts {

struct ReaderLimits {
    std::size_t chunk = 8 << 20;         // bytes read at a time
    std::size_t longestLine = 64 << 20;  // bytes of one line held at most
};

class LineFeed {
public:
    using Limits = ReaderLimits;

    class Sink {
    public:
        // Everything handed so far is void: the file is read again from its first byte.
        virtual void startOver() = 0;
        // One complete, non-empty line without its line feed. At least `slack` readable bytes
        // follow it in memory (enough for Base/JsonParser.h to parse it in place).
        virtual void line(std::string_view bytes, std::size_t slack) = 0;

    protected:
        ~Sink() = default;
    };

    explicit LineFeed(Limits limits = {});
    ~LineFeed();
    LineFeed(const LineFeed&) = delete;
    LineFeed& operator=(const LineFeed&) = delete;

    // Hands the sink what the file gained since the last pass. False when the file cannot be
    // opened. `stop`, when given, ends the pass between lines once it is set.
    bool read(const std::filesystem::path& file, Sink& sink, const std::atomic<bool>* stop = nullptr);

    // How far the file has been consumed, in bytes: just past the last complete line.
    std::uint64_t offset() const { return offset_; }

private:
    void startOver(Sink& sink);
    // Hands over the complete lines of `bytes`, read at `offset_`; advances `offset_` past each.
    // Gives whether a line feed was found.
    bool feedLines(std::string_view bytes, std::size_t slack, Sink& sink, const std::atomic<bool>* stop);
    // A buffer of at least `bytes` bytes followed by the JSON parser's padding.
    char* buffer(std::size_t bytes);

    Limits limits_;
    std::uint64_t offset_ = 0;
    std::optional<std::pair<dev_t, ino_t>> file_;  // the file the offset belongs to
    bool skipping_ = false;  // inside a line longer than longestLine, looking for its end
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferCapacity_ = 0;
};

}  // namespace vexo::transcripts
