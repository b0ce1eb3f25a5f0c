#pragma once

// Part of a file, for readers that look at one end of a large or growing one: at most `limit`
// bytes from its start, or its last `limit` bytes and the offset they start at. Nothing when the
// file cannot be read. Any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::base {

std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t limit);

struct FileTail {
    std::string bytes;
    std::uint64_t start = 0;
};
std::optional<FileTail> readFileTail(const std::filesystem::path& path, std::size_t limit);

}  // namespace vexo::base
