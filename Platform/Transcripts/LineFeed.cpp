// The incremental line feed of a growing file: bounded chunked reads from the last offset,
// complete lines handed on, a start over for a shrunk or replaced file.

#include "Transcripts/LineFeed.h"

#include "Base/JsonParser.h"
#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vexo::transcripts {

namespace {

// Reads up to `count` bytes at `offset`; the count read (short at the end of the file), or -1.
ssize_t lineFeedReadAt(int fd, char* into, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Buffers up to this size stay between passes; larger ones (a long line) are given back.
constexpr std::size_t lineFeedKeptBuffer = 1 << 20;

}  // namespace

LineFeed::LineFeed(Limits limits) : limits_(limits) {}

LineFeed::~LineFeed() = default;

char* LineFeed::buffer(std::size_t bytes) {
    // Allocated without clearing: a resize would write every byte of 8 MiB on each pass. The
    // parser's padding after any content stays readable.
    if (bufferCapacity_ < bytes + base::kJsonPadding) {
        bufferCapacity_ = bytes + base::kJsonPadding;
        buffer_ = std::make_unique_for_overwrite<char[]>(bufferCapacity_);
    }
    return buffer_.get();
}

void LineFeed::startOver(Sink& sink) {
    offset_ = 0;
    skipping_ = false;
    sink.startOver();
}

bool LineFeed::feedLines(std::string_view bytes, std::size_t slack, Sink& sink, const std::atomic<bool>* stop) {
    bool found = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        const void* feed = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
        if (!feed) break;
        std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data());
        found = true;
        if (end > start) sink.line(bytes.substr(start, end - start), bytes.size() - end + slack);
        offset_ += end + 1 - start;
        start = end + 1;
    }
    return found;
}

bool LineFeed::read(const std::filesystem::path& file, Sink& sink, const std::atomic<bool>* stop) {
    base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    std::uint64_t size = 0;
    struct stat info;
    if (::fstat(fd.get(), &info) == 0) {
        std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
        if (file_ && *file_ != identity) startOver(sink);  // another file now lies at the path
        file_ = identity;
        size = static_cast<std::uint64_t>(info.st_size);
    }
    if (size < offset_) startOver(sink);

    std::size_t want = limits_.chunk;
    while (offset_ < size && !(stop && stop->load(std::memory_order_relaxed))) {
        std::uint64_t remainder = size - offset_;
        std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(remainder, skipping_ ? limits_.chunk : want));
        char* bytes = buffer(ask);
        ssize_t got = lineFeedReadAt(fd.get(), bytes, ask, offset_);
        if (got <= 0) break;
        std::string_view read(bytes, static_cast<std::size_t>(got));
        if (skipping_) {
            // The rest of a line too long to hold: consumed up to its line feed, never kept.
            const void* feed = std::memchr(read.data(), '\n', read.size());
            std::size_t used = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - read.data()) + 1 : read.size();
            offset_ += used;
            skipping_ = !feed;
            if (!feed && read.size() < ask) break;
            continue;
        }
        if (feedLines(read, bufferCapacity_ - read.size(), sink, stop)) {
            want = limits_.chunk;
            continue;
        }
        // No line feed: the rest of the file is one unfinished line, or the file ended early.
        if (read.size() >= remainder || read.size() < ask) break;
        if (want >= limits_.longestLine) {
            offset_ += read.size();
            skipping_ = true;
            continue;
        }
        want *= 2;  // a line longer than the chunk
    }
    if (bufferCapacity_ > lineFeedKeptBuffer) {
        buffer_.reset();
        bufferCapacity_ = 0;
    }
    return true;
}

}  // namespace vexo::transcripts
