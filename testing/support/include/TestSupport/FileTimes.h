#pragma once

// Setting a file's modification time in tests (the file itself: a link is not followed).

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

namespace vexo::testing {

inline bool setModified(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const timespec times[2] = {{0, UTIME_OMIT},
                               {seconds.count(), static_cast<long>(std::chrono::nanoseconds(since - seconds).count())}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace vexo::testing
