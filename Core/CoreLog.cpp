// Writing the server's log lines.

#include "CoreLog.h"

#include "CoreClock.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vexo::core {

void logLine(std::string_view message) {
    auto now = wallNow();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[64];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(stamp + length, sizeof stamp - length, ".%03ld", millis);
    std::string line = std::string(stamp) + " mustr-core[" + std::to_string(::getpid()) + "]: ";
    line.append(message);
    line += '\n';
    // One write per line, so lines of concurrent writers do not mix.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace vexo::core
