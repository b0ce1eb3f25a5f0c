// Writing the made-up Claude Code home for the thread index benchmarks.

#include "TranscriptCorpus.h"

#include "Base/TranscriptFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vexo::bench {

namespace {

// Generates transcripts as one JSON record per line, from seeded random numbers so that the text
// repeats from run to run. TranscriptCorpus::make picks a folder and a size for each file, has
// writeTranscript fill it, then backdates it with touch; writeScreenshotTranscript fills a single
// file with a fixed pattern instead. Both writers keep their own byte count and look at it only
// between turns, so a file ends somewhat over the size asked for. The folder made stays on disk
// until remove is called.
constexpr std::size_t imageBytes = 512 * 1024;

// Adds whole words until the size is reached, so the result can run over by up to six bytes: 120
// asked for gives 120 to 126. The words hold no quotes or backslashes, which lets callers splice
// them into JSON unescaped. The modulus below must match the 16 words.
std::string words(std::mt19937_64& random, std::size_t bytes) {
    static const char* vocabulary[] = {"parser", "fix", "the", "tests", "index", "thread", "cache", "window",
                                       "folder", "merge", "list", "scan", "line", "byte", "reader", "agent"};
    std::string text;
    while (text.size() < bytes) {
        text += vocabulary[random() % 16];
        text.push_back(' ');
    }
    return text;
}

// Gives exactly this many characters, without padding. imageBytes is a multiple of four, so a
// picture still has a valid base64 length. Taking the remainder by 64 leaves out the array's
// closing null.
std::string base64(std::mt19937_64& random, std::size_t bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(bytes, 'A');
    for (char& c : text) c = alphabet[random() % 64];
    return text;
}

// Streams records into the file until it holds about `bytes` bytes.
void writeTranscript(const std::filesystem::path& path, const std::string& folder, std::size_t bytes,
                     std::uint64_t seed, bool detailed) {
    std::mt19937_64 random(seed);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::size_t written = 0;
    // Every record goes through here, so the count, newline included, matches the file without
    // asking the disk.
    auto line = [&](const std::string& text) {
        out << text << '\n';
        written += text.size() + 1;
    };
    std::string cwd = R"("cwd":")" + folder + R"(")";
    line(R"({"type":"user",)" + cwd + R"(,"promptSource":"typed","message":{"role":"user","content":")" +
         words(random, 120) + R"("}})");
    std::size_t turn = 0;
    // The smallest file still holds the opening prompt above and the two closing records below, as
    // those do not depend on the size.
    while (written < bytes) {
        ++turn;
        if (!detailed) {
            line(R"({"type":"assistant",)" + cwd + R"(,"message":{"model":"claude-x","content":[{"type":"text","text":")" +
                 words(random, 400 + random() % 1600) + R"("}]}})");
            line(R"({"type":"assistant",)" + cwd +
                 R"(,"message":{"content":[{"type":"tool_use","id":"t","name":"Bash","input":{"command":")" +
                 words(random, 60) + R"("}}]}})");
        } else {
            // One reply written as two records of one message id, as the agent does, with its usage
            // on both; a link now and then, an edit, and a side chain's reply every seventh turn.
            const std::string id = R"("id":"msg_)" + std::to_string(turn) + R"(","usage":{"input_tokens":)" +
                                   std::to_string(turn % 900) +
                                   R"(,"cache_creation_input_tokens":40,"cache_read_input_tokens":9000,"output_tokens":)" +
                                   std::to_string(turn % 300) + "}";
            const std::string stamp = R"("timestamp":"2026-01-01T00:00:00.000Z",)";
            // Links repeat on purpose of the arithmetic: only multiples of five get one, and turn
            // 55 gives number 5 again, as turn 5 did, so there are ten different ones.
            const std::string link = turn % 5 == 0 ? " https://github.com/o/r/pull/" + std::to_string(turn % 50) + "." : "";
            line(R"({"type":"assistant",)" + stamp + cwd + R"(,"message":{"model":"claude-x",)" + id +
                 R"(,"content":[{"type":"text","text":")" + words(random, 400 + random() % 1600) + link + R"("}]}})");
            // Each variant closes its own input and tool_use objects; the line that uses it closes
            // the rest. Edited files come round again too: turn 3 and turn 603 both name f3.
            const std::string tool = turn % 3 == 0 ? R"("name":"Edit","input":{"file_path":")" + folder + "/src/f" +
                                                         std::to_string(turn % 200) + R"(.ts"}})"
                                                   : R"("name":"Bash","input":{"command":")" + words(random, 60) + R"("}})";
            line(R"({"type":"assistant",)" + stamp + cwd + R"(,"message":{"model":"claude-x",)" + id +
                 R"(,"content":[{"type":"tool_use","id":"t",)" + tool + "]}}");
            if (turn % 7 == 0)
                line(R"({"type":"assistant","isSidechain":true,)" + cwd + R"(,"message":{"id":"side_)" +
                     std::to_string(turn) + R"(","usage":{"input_tokens":5,"output_tokens":5},"content":")" +
                     words(random, 200) + R"("}})");
        }
        line(R"({"type":"user",)" + cwd + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":"t","content":")" +
             words(random, 1000 + random() % 4000) + R"("}]}})");
        // A picture goes only into files meant to exceed 2 MiB (4 times 512 KiB); in a small one
        // it would swamp the size asked for.
        if (turn % 40 == 0 && bytes > 4 * imageBytes)
            line(R"({"type":"user",)" + cwd +
                 R"(,"message":{"content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":")" +
                 base64(random, imageBytes) + R"("}}]}})");
        if (turn % 25 == 0)
            line(R"({"type":"user",)" + cwd + R"(,"promptSource":"typed","message":{"role":"user","content":")" +
                 words(random, 80) + R"("}})");
    }
    // Written after the loop, so the title and last prompt are found at the very end of the file.
    line(R"({"type":"ai-title","aiTitle":")" + words(random, 40) + R"("})");
    line(R"({"type":"last-prompt","lastPrompt":")" + words(random, 100) + R"("})");
}

void touch(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds.count();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// The picture is made once and copied into each turn, which saves generating half a megabyte every
// time. A turn averages about 600 KB, so 500 MB comes to fewer than 900 turns.
void writeScreenshotTranscript(const std::filesystem::path& path, const std::string& folder, std::size_t bytes) {
    std::mt19937_64 random(7);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::size_t written = 0;
    auto line = [&](const std::string& text) {
        out << text << '\n';
        written += text.size() + 1;
    };
    std::string cwd = R"("cwd":")" + folder + R"(")";
    std::string picture = R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":")" +
                          base64(random, imageBytes) + R"("}})";
    for (std::size_t turn = 0; written < bytes; ++turn) {
        if (turn % 10 == 0)
            line(R"({"type":"user",)" + cwd + R"(,"promptSource":"typed","message":{"role":"user","content":[)" + picture +
                 R"(,{"type":"text","text":")" + words(random, 60) + R"("}]}})");
        line(R"({"type":"user",)" + cwd + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":"s","content":[)" +
             picture + "]}]}}");
        line(R"({"type":"user",)" + cwd + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":"t","content":")" +
             words(random, 20000) + R"("}]}})");
        line(R"({"type":"assistant",)" + cwd + R"(,"message":{"model":"claude-x","content":[{"type":"text","text":")" +
             words(random, 300) + R"("}]}})");
    }
}

TranscriptCorpus TranscriptCorpus::make(std::size_t count, std::vector<std::size_t> largeMegabytes,
                                        std::chrono::system_clock::time_point now, bool detailed) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-threads-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path is taken from it only
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("Cannot create the benchmark folder");
    TranscriptCorpus corpus;
    corpus.home = pattern;
    std::mt19937_64 random(42);
    // The median of a log-normal is e to its first parameter, here 100 KB. With 1.1 as the spread,
    // one step up or down is a factor of about three: some 300 KB or 33 KB. The clamp below cuts
    // the tails at 2 KB and 20 MB.
    std::lognormal_distribution<double> sizes(std::log(100.0 * 1024), 1.1);
    std::size_t largestBytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string folder = "/home/dev/code/project-" + std::to_string(i % 40);
        std::size_t bytes = i < largeMegabytes.size()
                                ? largeMegabytes[i] * 1024 * 1024
                                : static_cast<std::size_t>(std::clamp(sizes(random), 2.0 * 1024, 20.0 * 1024 * 1024));
        char id[64];
        // The index in hex fills the first and last groups, so ids are unique and shaped like a
        // UUID: 500 gives 000001f4-0000-4000-8000-0000000001f4.
        std::snprintf(id, sizeof id, "%08zx-0000-4000-8000-%012zx", i, i);
        std::filesystem::path path = *base::transcriptPath(id, folder, corpus.home);
        std::filesystem::create_directories(path.parent_path());
        writeTranscript(path, folder, bytes, i, detailed);
        // Has to follow the writing, which would set the time to the present again. Files are 25
        // minutes apart with the large ones newest; the last of 1,000 lies about 17 days back.
        touch(path, now - std::chrono::minutes(i * 25));
        std::size_t size = std::filesystem::file_size(path);
        corpus.totalBytes += size;
        if (size > largestBytes) {
            largestBytes = size;
            corpus.largest = path;
        }
        corpus.files.push_back(path);
    }
    return corpus;
}

// The error code overload reports failure without throwing a filesystem error, which suits a call
// from an exit handler.
void TranscriptCorpus::remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

}  // namespace vexo::bench
