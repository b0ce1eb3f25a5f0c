#pragma once

// `JSONLog`: an append-only log of one JSON object per line, written on a serial writer thread
// ("vexo.log") so callers never wait for the disk. Each line is compact, with sorted keys and "/"
// unescaped: the caller's fields, then `event`, `pid` and `at` (local ISO 8601 time with
// milliseconds and offset), which always come from the writer. A record that cannot be written
// is lost without a trace. `event` may be called from any thread.

#include "Wire/JSON.h"

#include "Base/Dates.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vexo::wire {

class JSONLog {
public:
    using Now = std::function<base::Date()>;

    // Creates the file's folder and the file when missing and opens it for appending; when that
    // fails the log stays silent. `now` gives the time of each record.
    JSONLog(const std::filesystem::path& file, Now now);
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

private:
    void writeLoop();

    Now now_;
    long pid_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::string> lines_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace vexo::wire
