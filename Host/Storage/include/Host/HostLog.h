#pragma once

// The host's log: one JSON object per line in a file of the state folder, with the time, the
// plug-in id ("vexo" for the host itself), a short dotted event name and a message. Each line is
// appended with a single write, so lines of concurrent writers never mix. Owned by the Host; any
// thread.

#include "Runtime/Clock.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace vexo::host {

class HostLog {
public:
    // Creates the file's folder when missing; a file that cannot be opened sends the lines to
    // standard error instead.
    HostLog(std::filesystem::path file, std::shared_ptr<rt::Clock> clock);
    ~HostLog();
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // {"time":"2026-01-01T00:00:00.000Z","plugin":"chat","event":"lead.new","message":"..."}
    void write(std::string_view plugin, std::string_view event, std::string_view message);

private:
    std::filesystem::path file_;
    std::shared_ptr<rt::Clock> clock_;
    std::mutex mutex_;
    int fd_ = -1;
};

}  // namespace vexo::host
