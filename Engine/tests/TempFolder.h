#pragma once

// A temporary folder for one test, removed with everything in it when the test ends. Its path is
// short, so unix socket paths inside it fit a socket address.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexo::engine {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = "/tmp/vexo-engine-XXXXXX";
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vexo::engine
