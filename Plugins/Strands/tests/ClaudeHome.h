#pragma once

// A Claude Code home in a temporary folder for tests: transcripts of JSON lines under
// "projects/<folder key>/<id>.jsonl" and session registrations under "sessions", with chosen
// modification dates; and builders for the transcript records the agent writes.

#include "Base/JsonWriter.h"
#include "Base/TranscriptFolder.h"

#include "Kit/Forward.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vexo::strands::testing {

inline std::string quoted(std::string_view text) {
    std::string out;
    base::appendJsonString(out, text, base::JsonSlash::plain);
    return out;
}

// Record lines in the agent's compact form.
namespace line {

inline std::string typedPrompt(std::string_view text, std::string_view cwd = "/w/app") {
    return R"({"type":"user","cwd":)" + quoted(cwd) + R"(,"promptSource":"typed","message":{"role":"user","content":)" +
           quoted(text) + "}}";
}
inline std::string assistant(std::string_view text, std::string_view cwd = "/w/app") {
    return R"({"type":"assistant","cwd":)" + quoted(cwd) +
           R"(,"message":{"model":"claude-x","content":[{"type":"text","text":)" + quoted(text) + "}]}}";
}
inline std::string aiTitle(std::string_view title) { return R"({"type":"ai-title","aiTitle":)" + quoted(title) + "}"; }
inline std::string customTitle(std::string_view title, std::string_view id = "t") {
    return R"({"type":"custom-title","customTitle":)" + quoted(title) + R"(,"sessionId":)" + quoted(id) + "}";
}
inline std::string lastPrompt(std::string_view text) {
    return R"({"type":"last-prompt","lastPrompt":)" + quoted(text) + "}";
}

// `bytes` of base64 text, as a pasted picture's data.
inline std::string pictureData(std::size_t bytes) {
    static constexpr std::string_view pattern = "iVBORw0KGgoAAAANSUhEUgAAB4AAAAQ4CAYAAADo08FDAAAAAXNSR0IArs4c6Q+/";
    std::string data;
    data.reserve(bytes);
    while (data.size() < bytes) data.append(pattern.substr(0, std::min(pattern.size(), bytes - data.size())));
    return data;
}
inline std::string pictureBlock(std::size_t bytes) {
    return R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":")" + pictureData(bytes) +
           R"("}})";
}
// A typed prompt with a pasted picture of `bytes` bytes of base64 in front of its text (none: the
// picture alone).
inline std::string picturePrompt(std::optional<std::string_view> text, std::size_t bytes,
                                 std::string_view cwd = "/w/app") {
    std::string content = pictureBlock(bytes);
    if (text) content += R"(,{"type":"text","text":)" + quoted(*text) + "}";
    return R"({"type":"user","cwd":)" + quoted(cwd) + R"(,"promptSource":"typed","message":{"role":"user","content":[)" +
           content + "]}}";
}
// A tool's result that is a screenshot of `bytes` bytes of base64.
inline std::string screenshot(std::size_t bytes, std::string_view cwd = "/w/app") {
    return R"({"type":"user","cwd":)" + quoted(cwd) +
           R"(,"message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"s1","content":[)" +
           pictureBlock(bytes) + "]}]}}";
}

}  // namespace line

using vexo::testing::ScopedEnvironment;

class ClaudeHome {
public:
    ClaudeHome() {
        folder_.folder("projects");
        folder_.folder("sessions");
    }

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path projects() const { return folder_ / "projects"; }
    std::filesystem::path sessions() const { return folder_ / "sessions"; }

    // Writes the transcript of `id` working in `folder`, one record per line, modified at `modified`.
    std::filesystem::path transcript(const std::string& folder, const std::string& id,
                                     const std::vector<std::string>& lines, Date modified) const {
        std::filesystem::path file = *base::transcriptPath(id, folder, path());
        std::filesystem::create_directories(file.parent_path());
        std::string text;
        for (const std::string& record : lines) text += record + "\n";
        write(file, text, modified);
        return file;
    }

    // Writes a registration file under "sessions", modified at `modified`.
    std::filesystem::path registration(const std::string& name, const std::string& json, Date modified) const {
        std::filesystem::path file = sessions() / name;
        write(file, json, modified);
        return file;
    }

    static void write(const std::filesystem::path& file, const std::string& text, Date modified) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        touch(file, modified);
    }
    static void append(const std::filesystem::path& file, const std::string& text, Date modified) {
        std::ofstream(file, std::ios::binary | std::ios::app) << text;
        touch(file, modified);
    }
    static void touch(const std::filesystem::path& file, Date modified) {
        auto since = modified.time_since_epoch();
        auto seconds = std::chrono::floor<std::chrono::seconds>(since);
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = seconds.count();
        times[0].tv_nsec = times[1].tv_nsec =
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }

private:
    vexo::testing::ScratchFolder folder_;
};

}  // namespace vexo::strands::testing
