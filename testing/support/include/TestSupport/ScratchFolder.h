#pragma once

// A scratch folder for one test: made fresh, removed with everything in it when the test ends.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vexo::testing {

// Where a scratch folder is made.
enum class ScratchPlace {
    temporary,  // the system's temporary folder ($TMPDIR, else /tmp)
    sockets,    // /tmp itself, whatever $TMPDIR says: short enough for unix socket addresses inside it
    memory,     // tmpfs (/dev/shm) where writable, for tests whose code flushes files to disk often
};

class ScratchFolder {
public:
    explicit ScratchFolder(ScratchPlace place = ScratchPlace::temporary) {
        std::string pattern = (parent(place) / "vexo-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("Cannot create a scratch folder");
        path_ = std::filesystem::canonical(pattern);
    }
    ~ScratchFolder() {
        // A test may have taken away the owner's rights; removal needs them back.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Makes the folder with its parents; returns its path.
    std::filesystem::path folder(std::string_view name) const {
        std::filesystem::create_directories(path_ / name);
        return path_ / name;
    }
    // Writes the file (making its folder); returns its path.
    std::filesystem::path file(std::string_view name, std::string_view content = "") const {
        std::filesystem::path path = path_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

private:
    static std::filesystem::path parent(ScratchPlace place) {
        switch (place) {
        case ScratchPlace::temporary: break;
        case ScratchPlace::sockets: return "/tmp";
        case ScratchPlace::memory:
            if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
            break;
        }
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};

}  // namespace vexo::testing
