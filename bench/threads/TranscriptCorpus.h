#pragma once

// A Claude Code home made up for benchmarks: transcripts spread over project folders with sizes
// like real ones (median about 100 KB, a long tail, a few of tens of megabytes) and now and then a
// line holding half a megabyte of base64, written once into a temporary folder.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vexo::bench {

struct TranscriptCorpus {
    std::filesystem::path home;  // holds "projects"
    std::vector<std::filesystem::path> files;
    std::filesystem::path largest;
    std::size_t totalBytes = 0;

    // `count` transcripts, the largest `largeMegabytes` each, modified within the last `days`.
    // `detailed` transcripts also carry what the details panel sums: token usage on replies written
    // as two records of one message id, side chains, links, edits and timestamps.
    static TranscriptCorpus make(std::size_t count, std::vector<std::size_t> largeMegabytes,
                                 std::chrono::system_clock::time_point now, bool detailed = false);
    void remove() const;
};

// A transcript of about `bytes` bytes in which every turn holds a half-megabyte screenshot, a long
// tool result and one short answer, and every tenth turn a prompt with a pasted picture: the last
// 200 messages lie beyond the largest tail window a reader tries.
void writeScreenshotTranscript(const std::filesystem::path& path, const std::string& folder, std::size_t bytes);

}  // namespace vexo::bench
