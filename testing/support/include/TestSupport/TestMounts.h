#pragma once

// File systems a test makes for itself: a small tmpfs that fills up (for full-disk behaviour) and a
// read-only view of a folder. They live in a mount namespace of the test process's own, so no other
// process sees them and they vanish with the process; every thread of the process and the programs
// it starts see them. Where the machine does not allow mounting (no CAP_SYS_ADMIN), `small` and
// `readOnly` say why and the test skips.
//
//     TestMounts mounts;
//     if (auto why = mounts.small(folder / "disk", 256 * 1024)) GTEST_SKIP() << *why;
//
// Make it after the scratch folder it mounts in, so the mounts go before the folder is removed.

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class TestMounts {
public:
    TestMounts() = default;
    ~TestMounts() {
        for (auto at = mounted_.rbegin(); at != mounted_.rend(); ++at) ::umount2(at->c_str(), MNT_DETACH);
    }
    TestMounts(const TestMounts&) = delete;
    TestMounts& operator=(const TestMounts&) = delete;

    // Mounts a tmpfs of `bytes` at `folder` (made when missing); nothing, or why it could not.
    std::optional<std::string> small(const std::filesystem::path& folder, std::size_t bytes) {
        if (auto why = enter()) return why;
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return "cannot mount a tmpfs: " + std::string(std::strerror(errno));
        mounted_.push_back(folder);
        return std::nullopt;
    }

    // Makes `folder` read-only in place (a read-only bind mount over itself).
    std::optional<std::string> readOnly(const std::filesystem::path& folder) {
        if (auto why = enter()) return why;
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "cannot bind " + folder.string() + ": " + std::strerror(errno);
        mounted_.push_back(folder);
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return "cannot make " + folder.string() + " read-only: " + std::strerror(errno);
        return std::nullopt;
    }

    // Fills the file system that holds `file` by writing `file` until no byte more fits.
    static void fill(const std::filesystem::path& file) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return;
        std::setvbuf(out, nullptr, _IONBF, 0);
        const std::string block(4096, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (std::fwrite(block.data(), 1, size, out) == size) {
            }
        std::fclose(out);
    }

    // Takes a read-only mount made by readOnly() back to read-write.
    void writable(const std::filesystem::path& folder) {
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
    }

private:
    static std::optional<std::string> enter() { return entered; }

    // A namespace is entered by the calling thread only, and threads an earlier test left running
    // (the shared pool's) would keep seeing the folders without the mounts: the process enters it
    // while it starts, before any thread exists.
    static std::optional<std::string> enterNamespace() {
        if (::unshare(CLONE_NEWNS) != 0) return "cannot make a mount namespace: " + std::string(std::strerror(errno));
        // Nothing mounted here reaches the machine's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "cannot make the mounts private: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    static inline const std::optional<std::string> entered = enterNamespace();

    std::vector<std::filesystem::path> mounted_;
};

}  // namespace vexo::testing
