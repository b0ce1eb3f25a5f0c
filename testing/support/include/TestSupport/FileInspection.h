#pragma once

// Reading back what the code under test left on disk: a file's text and lines, the names in a
// folder, an entry's permission bits, the descriptors the process holds. Plain standard-library reads, so the tests of the file
// helpers themselves can rely on them.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <vector>

namespace vexo::testing {

// The whole file as text; empty when it cannot be read. A read that fails midway (a process's
// /proc entry as it exits) throws from the stream buffer, whatever the stream's exception mask.
inline std::string fileContents(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// The file's lines without their line ends (a last line without one included); none when it
// cannot be read.
inline std::vector<std::string> fileLines(const std::filesystem::path& file) {
    const std::string text = fileContents(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The names in the folder, sorted.
inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of the entry itself (a link is not followed); fails the test when there is none.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// How many file descriptors the process holds open now.
inline std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

}  // namespace vexo::testing
