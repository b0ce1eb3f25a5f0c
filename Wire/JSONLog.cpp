// The JSON-lines event log: record encoding on the caller's thread, appends on a writer thread.

#include "Wire/JSONLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

namespace vexo::wire {

namespace {

// The plain text of a value that JSON cannot hold: non-finite numbers as "inf", "-inf" and "nan".
std::string description(const JSON& value) {
    // Arrays and objects recurse, so a non-finite number at any depth keeps its place in the text:
    // an object with "a" holding the array of inf and nan comes out as ["a": [inf, nan]].
    switch (value.kind()) {
        case JSON::Kind::number: {
            const double number = *value.asDouble();
            if (std::isnan(number)) return "nan";
            if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
            return value.data();
        }
        case JSON::Kind::array: {
            std::string out = "[";
            for (const JSON& element : *value.asArray()) {
                // The text holds just the opening bracket before the first element, so a size
                // above 1 means a separator is due.
                if (out.size() > 1) out += ", ";
                out += description(element);
            }
            return out + "]";
        }
        case JSON::Kind::object: {
            std::string out = "[";
            for (const auto& [key, member] : *value.asObject()) {
                if (out.size() > 1) out += ", ";
                out += "\"" + key + "\": " + description(member);
            }
            // An empty object ends as "[:]", which keeps it apart from an empty array's "[]".
            return out + (out.size() > 1 ? "]" : ":]");
        }
        default:
            return *value.write(base::JsonSlash::plain);
    }
}

// A single write may take just part of the bytes, so the loop goes on from where the last one
// ended and repeats a call that a signal interrupted. On false, the first part of the bytes may
// already be in the file.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

JSONLog::JSONLog(const std::filesystem::path& file, Now now, Limits limits)
    : file_(file), now_(std::move(now)), limits_(limits), pid_(::getpid()) {
    // A folder that cannot be created is not reported here: the open below then fails and leaves
    // its reason in openError_.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // O_APPEND: every line lands after whatever the file already holds, also after another writer.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) openError_ = errno;
    struct stat info {};
    regular_ = fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);  // a pipe is never rotated
    if (regular_) size_ = static_cast<std::uint64_t>(info.st_size);
    // Without a descriptor event() returns early, so nothing piles up in the queue.
    silent_ = fd_ < 0;
    // The thread starts last, because writeLoop() uses the descriptor and sizes set above.
    writer_ = std::thread([this] { writeLoop(); });
}

JSONLog::~JSONLog() {
    {
        // The flag is set under the lock so that the writer cannot miss it between testing its
        // condition and going to sleep. The writer still writes what is queued before it returns,
        // which is why the descriptor is closed after the join.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string JSONLog::line(std::string_view name, JSON::Object fields, long pid, base::Date at) {
    // These three names belong to the log itself. Erasing them first keeps a caller's field from
    // standing in for the real value.
    fields.erase("at");
    fields.erase("event");
    fields.erase("pid");
    // A value that does not write as JSON is replaced by its text, so infinity is logged as the
    // string "inf". The final write relies on this when it dereferences its result.
    for (auto& [key, value] : fields)
        if (!value.write(base::JsonSlash::plain)) value = JSON(description(value));
    fields.emplace("event", JSON(std::string(name)));
    fields.emplace("pid", JSON(pid));
    fields.emplace("at", JSON(base::formatISO8601Local(at)));
    return *JSON(std::move(fields)).write(base::JsonSlash::plain);
}

void JSONLog::event(std::string_view name, JSON::Object fields) {
    // The record is encoded before the lock is taken, so callers hold each other up just for the
    // queueing. now_ is called here and on the writer thread, so it must allow calls from several
    // threads.
    std::string text = line(name, std::move(fields), pid_, now_());
    text += '\n';
    {
        std::lock_guard lock(mutex_);
        if (silent_) return;
        // The limit counts bytes waiting, line feeds included. With a limit of 100 and 90 queued,
        // a line of 10 bytes still fits and one of 11 is dropped. dropped_ keeps the total, while
        // droppedUnnoted_ counts since the last "log.dropped" record.
        if (queuedBytes_ + text.size() > limits_.queuedBytes) {
            ++dropped_;
            ++droppedUnnoted_;
            return;
        }
        queuedBytes_ += text.size();
        lines_.push_back(std::move(text));
    }
    wake_.notify_one();
}

std::uint64_t JSONLog::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool JSONLog::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the writer takes a line out before writing it, and writing_
    // covers that gap. The result is false when the time runs out first.
    return drained_.wait_for(lock, limit, [this] { return lines_.empty() && !writing_; });
}

void JSONLog::writeLoop() {
    pthread_setname_np(pthread_self(), "vexo.log");
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty()) return;  // stopping, and everything is written
        std::string text = std::move(lines_.front());
        lines_.pop_front();
        queuedBytes_ -= text.size();
        // The count is taken and reset under the same lock that event() counts under, so no drop
        // is noted twice or lost between two notes.
        const std::uint64_t dropped = std::exchange(droppedUnnoted_, 0);
        writing_ = true;
        // The file is written without the lock, so a slow disk does not block callers of event().
        lock.unlock();
        if (dropped > 0) append(line("log.dropped", {{"lines", dropped}}, pid_, now_()) + "\n");
        append(text);
        lock.lock();
        writing_ = false;
        if (lines_.empty()) drained_.notify_all();
    }
}

// Only on the writer thread.
void JSONLog::append(const std::string& text) {
    if (regular_ && text.size() > limits_.fileBytes) return;  // would never fit a file
    // Rotation comes before the write, so a record is not split over two files. With a limit of
    // 1000 and 950 bytes written, 50 more stay in this file and 60 start a new one. An empty file
    // is not rotated.
    if (regular_ && size_ > 0 && size_ + text.size() > limits_.fileBytes) rotate();
    if (fd_ >= 0 && writeAll(fd_, text)) size_ += text.size();  // a failed write loses the record, nothing more
}

// name.2 goes, name.1 becomes name.2, the file becomes name.1, and a new file starts.
void JSONLog::rotate() {
    const auto numbered = [&](int n) {
        std::filesystem::path path = file_;
        path += "." + std::to_string(n);
        return path;
    };
    ::close(fd_);
    if (limits_.keptFiles <= 0) {
        ::unlink(file_.c_str());
    } else {
        // The highest number goes first, so that each rename lands on a name whose file has
        // already moved on. With three kept files: 2 to 3, 1 to 2, and then the current file to 1.
        // A number that does not exist yet just makes its rename fail.
        for (int n = limits_.keptFiles; n > 1; --n) ::rename(numbered(n - 1).c_str(), numbered(n).c_str());
        ::rename(file_.c_str(), numbered(1).c_str());
    }
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    size_ = 0;
}

}  // namespace vexo::wire
