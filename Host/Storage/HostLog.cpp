// The host's JSON-lines log file.

#include "Host/HostLog.h"

#include "Base/Dates.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vexo::host {

namespace {

// Appends each log entry as one JSON line to a file opened once at construction, or to standard
// error when that open failed. Partial writes are continued here, and an error other than an
// interruption drops the rest of the line without telling the caller.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

HostLog::HostLog(std::filesystem::path file, std::shared_ptr<rt::Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
    std::error_code error;
    // A failure here is ignored because the open below then fails too, leaving the descriptor
    // negative.
    std::filesystem::create_directories(file_.parent_path(), error);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

HostLog::~HostLog() {
    if (fd_ >= 0) ::close(fd_);
}

void HostLog::write(std::string_view plugin, std::string_view event, std::string_view message) {
    base::Json line = base::Json::object({
        {"time", base::formatISO8601(clock_->wallNow(), {.milliseconds = true})},
        {"plugin", plugin},
        {"event", event},
        {"message", message},
    });
    std::string text = base::writeJson(line, {.slash = base::JsonSlash::plain}).value_or("{}");
    text += '\n';
    // Held until the whole line is out, so lines from several threads cannot mix when one needs
    // several writes.
    std::lock_guard lock(mutex_);
    writeAll(fd_ >= 0 ? fd_ : STDERR_FILENO, text);
}

}  // namespace vexo::host
