#pragma once

// A JSON-lines file shaped like coding-agent transcripts, made up for benchmarks: user and
// assistant records with text, tool calls and tool results, now and then a large base64 image.

#include <cstddef>
#include <filesystem>

namespace vexo::bench {

// Writes about `bytes` bytes of records to `path`, the same bytes for the same size every time.
void writeTranscriptFile(const std::filesystem::path& path, std::size_t bytes);

}  // namespace vexo::bench
