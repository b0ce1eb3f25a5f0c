// Reading the lines of a byte range of a transcript in chunks, condensing the long ones.

#include "Transcripts/LineReader.h"

#include "LineCondenser.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vexo::transcripts {

namespace {

constexpr std::size_t chunkSize = 64 * 1024;

// One pass over a range: the chunk just read and the line being put together.
class RangeReading {
public:
    RangeReading(int fd, const LineReader::Range& range, const std::function<bool(const LineReader::Line&)>& visit)
        : fd_(fd), range_(range), visit_(visit), skipping_(range.skipFirst) {
        line_.reserve(LineReader::wholeLine + LineReader::padding);
    }

    void run() {
        std::uint64_t at = range_.from;
        std::uint64_t end = range_.to;
        while (going_ && !done_) {
            if (at >= end) {
                // Past `to`, only the line under way is followed, to its end.
                if (!underWay() || end > range_.to || range_.reach == 0) break;
                end = range_.to + range_.reach;
                continue;
            }
            std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, end - at));
            ssize_t got = ::pread(fd_, chunk_.data(), wanted, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            take(std::string_view(chunk_.data(), static_cast<std::size_t>(got)), at);
            at += static_cast<std::uint64_t>(got);
        }
        if (going_ && underWay()) emit(false);
    }

private:
    bool underWay() const { return !skipping_ && lineBytes_ > 0; }

    // Takes the bytes read at file offset `at`, line by line.
    void take(std::string_view bytes, std::uint64_t at) {
        std::size_t used = 0;
        while (used < bytes.size() && going_) {
            if (!skipping_ && lineBytes_ == 0 && at + used >= range_.to) {
                done_ = true;  // no line of the range begins at or after `to`
                return;
            }
            const void* found = std::memchr(bytes.data() + used, '\n', bytes.size() - used);
            std::size_t stop = found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
                                     : bytes.size();
            std::string_view piece = bytes.substr(used, stop - used);
            if (skipping_) {
                skippedBytes_ += piece.size();
            } else {
                if (lineBytes_ == 0) lineStart_ = at + used;
                add(piece);
            }
            if (!found) return;
            used = stop + 1;
            if (skipping_) {
                skipping_ = skippedBytes_ == 0;  // empty pieces do not count as lines
            } else if (lineBytes_ > 0) {
                emit(true);
            }
        }
    }

    void add(std::string_view piece) {
        if (piece.empty()) return;
        if (!condensing_ && lineBytes_ + piece.size() > LineReader::wholeLine) {
            if (!condenser_) condenser_.emplace(LineCondenser::Limits{.padding = LineReader::padding});
            condenser_->reset();
            condenser_->feed(line_);
            line_.clear();
            condensing_ = true;
        }
        if (condensing_) condenser_->feed(piece);
        else line_.append(piece);
        lineBytes_ += piece.size();
    }

    void emit(bool ended) {
        std::optional<std::string_view> text = condensing_ ? condenser_->finish() : std::optional(std::string_view(line_));
        if (text) going_ = visit_({.text = *text, .offset = lineStart_, .condensed = condensing_, .ended = ended});
        line_.clear();
        lineBytes_ = 0;
        condensing_ = false;
    }

    int fd_;
    const LineReader::Range& range_;
    const std::function<bool(const LineReader::Line&)>& visit_;
    std::vector<char> chunk_ = std::vector<char>(chunkSize);
    std::string line_;
    std::optional<LineCondenser> condenser_;  // made for the first long line
    bool condensing_ = false;
    bool skipping_;
    bool going_ = true;  // the visit wants more
    bool done_ = false;  // the range's lines are all read
    std::uint64_t skippedBytes_ = 0;
    std::uint64_t lineBytes_ = 0;
    std::uint64_t lineStart_ = 0;
};

}  // namespace

void LineReader::read(int fd, const Range& range, const std::function<bool(const Line&)>& visit) {
    if (range.from >= range.to) return;
    RangeReading(fd, range, visit).run();
}

}  // namespace vexo::transcripts
