#pragma once

// `JSONLog`: an append-only log of one JSON object per line, written on a serial writer thread
// ("vexo.log") so callers never wait for the disk. Each line is compact, with sorted keys and "/"
// unescaped: the caller's fields, then `event`, `pid` and `at` (local ISO 8601 time with
// milliseconds and offset), which always come from the writer. A record that cannot be written
// is lost without a trace. `event` may be called from any thread.
//
// The log is bounded: the file is rotated before a line would take it past its size (name.1 is
// the newest old file, and so on), and lines that find the writer's queue full are dropped; the
// writer then notes how many in a "log.dropped" line.

#include "Wire/JSON.h"

#include "Base/Dates.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vexo::wire {

struct JSONLogLimits {
    std::uint64_t fileBytes = 16 * 1024 * 1024;  // most a file holds before it is rotated
    int keptFiles = 2;                           // old files kept beside it
    std::size_t queuedBytes = 4 * 1024 * 1024;   // most lines waiting for the writer hold
};

class JSONLog {
public:
    using Now = std::function<base::Date()>;

    using Limits = JSONLogLimits;

    // Creates the file's folder and the file when missing and opens it for appending; when that
    // fails the log stays silent. `now` gives the time of each record.
    JSONLog(const std::filesystem::path& file, Now now, Limits limits = {});
    // Writes what is still waiting, then stops the writer.
    ~JSONLog();
    JSONLog(const JSONLog&) = delete;
    JSONLog& operator=(const JSONLog&) = delete;

    // Formats and encodes on the calling thread, then hands the line to the writer. A field that
    // cannot be encoded (a number that is not finite) is written as the text of its value.
    void event(std::string_view name, JSON::Object fields);

    // Waits until every line handed over before the call is written, at most `limit`; true when
    // nothing is left.
    bool flush(std::chrono::milliseconds limit);

    // The line `event` would hand over, without the line feed.
    static std::string line(std::string_view name, JSON::Object fields, long pid, base::Date at);

    // Lines dropped so far because the queue was full.
    std::uint64_t dropped() const;

    // Why the file could not be opened (an errno value); 0 when it is open.
    int openError() const { return openError_; }

private:
    void writeLoop();
    void append(const std::string& text);
    void rotate();

    std::filesystem::path file_;
    Now now_;
    Limits limits_;
    long pid_;
    bool silent_ = false;     // the file could not be opened: every record is dropped
    int openError_ = 0;
    bool regular_ = false;    // a regular file, which rotates (a pipe does not)
    int fd_ = -1;             // touched by the writer thread only, after the constructor
    std::uint64_t size_ = 0;  // of the open file, as far as this writer knows
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::string> lines_;
    std::size_t queuedBytes_ = 0;
    std::uint64_t dropped_ = 0;         // in all
    std::uint64_t droppedUnnoted_ = 0;  // not yet noted in the file
    bool writing_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace vexo::wire
