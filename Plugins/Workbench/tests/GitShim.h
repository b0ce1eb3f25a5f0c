#pragma once

// A stand-in for /usr/bin/git that writes each argument vector (one line, arguments joined by
// spaces) to a log and then runs git, so a test counts the runs and reads the arguments; or one
// that does something else first (waits, sleeps) before running git.

#include "TestSupport/FileInspection.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vexo::workbench::testing {

class GitShim {
public:
    // `before` runs in the shell ahead of git (such as "sleep 100").
    explicit GitShim(const std::filesystem::path& folder, const std::string& before = "")
        : program_(folder / "git-shim"), log_(folder / "git-shim.log") {
        std::ofstream script(program_);
        script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log_.string() << "'\n" << before << "\nexec /usr/bin/git \"$@\"\n";
        script.close();
        ::chmod(program_.c_str(), 0755);
    }

    std::string program() const { return program_.string(); }
    std::vector<std::string> runs() const {
        std::error_code error;
        if (!std::filesystem::exists(log_, error)) return {};
        return vexo::testing::fileLines(log_);
    }
    std::size_t count() const { return runs().size(); }
    void clear() const { std::filesystem::remove(log_); }

private:
    std::filesystem::path program_;
    std::filesystem::path log_;
};

}  // namespace vexo::workbench::testing
