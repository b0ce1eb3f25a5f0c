#pragma once

// The session registration the agent keeps while it runs: "<pid>.json" in the "sessions" folder
// of its configuration home, with its pid, session id, working folder and status ("idle" while it
// waits for input, "busy" while it answers). Removed when the agent exits.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vexo::fakeagent {

class Registration {
public:
    Registration(const std::filesystem::path& sessionsFolder, pid_t pid, std::string sessionId, std::string cwd,
                 std::int64_t startedAtMilliseconds);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    void setStatus(std::string_view status);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    pid_t pid_;
    std::string sessionId_;
    std::string cwd_;
    std::int64_t startedAt_;
};

}  // namespace vexo::fakeagent
