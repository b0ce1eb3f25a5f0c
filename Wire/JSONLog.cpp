// The JSON-lines event log: record encoding on the caller's thread, appends on a writer thread.

#include "Wire/JSONLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

namespace vexo::wire {

namespace {

// The plain text of a value that JSON cannot hold: non-finite numbers as "inf", "-inf" and "nan".
std::string description(const JSON& value) {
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
            return out + (out.size() > 1 ? "]" : ":]");
        }
        default:
            return *value.write(base::JsonSlash::plain);
    }
}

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

JSONLog::JSONLog(const std::filesystem::path& file, Now now) : now_(std::move(now)), pid_(::getpid()) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // O_APPEND: every line lands after whatever the file already holds, also after another writer.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    writer_ = std::thread([this] { writeLoop(); });
}

JSONLog::~JSONLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string JSONLog::line(std::string_view name, JSON::Object fields, long pid, base::Date at) {
    fields.erase("at");
    fields.erase("event");
    fields.erase("pid");
    for (auto& [key, value] : fields)
        if (!value.write(base::JsonSlash::plain)) value = JSON(description(value));
    fields.emplace("event", JSON(std::string(name)));
    fields.emplace("pid", JSON(pid));
    fields.emplace("at", JSON(base::formatISO8601Local(at)));
    return *JSON(std::move(fields)).write(base::JsonSlash::plain);
}

void JSONLog::event(std::string_view name, JSON::Object fields) {
    std::string text = line(name, std::move(fields), pid_, now_());
    text += '\n';
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return;
        lines_.push_back(std::move(text));
    }
    wake_.notify_one();
}

bool JSONLog::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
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
        writing_ = true;
        lock.unlock();
        writeAll(fd_, text);  // a failed write loses the record, nothing more
        lock.lock();
        writing_ = false;
        if (lines_.empty()) drained_.notify_all();
    }
}

}  // namespace vexo::wire
