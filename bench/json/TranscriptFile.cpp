// Generating a transcript-like JSON-lines file for the JSON benchmark.

#include "TranscriptFile.h"

#include "Base/Json.h"
#include "Base/JsonWriter.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo::bench {

namespace {

using base::Json;

// Writes made-up chat records, one JSON object a line, until the requested size is reached. Every
// choice comes from one generator with a fixed start state, passed by reference through the
// helpers, so adding, removing or reordering a draw changes everything after it. User and
// assistant records alternate. The tool id is the state they share: an assistant record that calls
// a tool sets it, and the next user record answers with that id. Each record also names the one
// before it as its parent.
class Random {
public:
    // The state must not be zero, since shifts and xors would then keep it at zero for good. From
    // a non-zero start it cannot get there, because each step is reversible.
    std::uint64_t next() {  // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Gives 0 to n - 1; n must not be 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // below(100) gives 0 to 99, so 0 percent is never true and 100 always is.
    bool chance(std::size_t percent) { return below(100) < percent; }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// Some entries hold quotes, a backslash, a tab or UTF-8 bytes, so the parsers also meet escapes
// and non-ASCII text. The array size has to match the list: with fewer entries the rest would be
// empty words.
constexpr std::array<std::string_view, 24> kWords = {
    "the",      "file",   "function", "returns", "error",  "test",     "build",   "value",
    "config",   "should", "we",       "update",  "path",   "caf\xC3\xA9", "line", "\"quoted\"",
    "result",   "check",  "module",   "done \xE2\x9C\x85", "C:\\temp", "tab\there", "parser", "cache",
};

std::string words(Random& random, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // About 8 in 100 separators are newlines, which become escapes inside the JSON string and
        // do not break the one-record-per-line form.
        if (i > 0) text += random.chance(8) ? "\n" : " ";
        text += kWords[random.below(kWords.size())];
    }
    return text;
}

std::string uuid(Random& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    for (char& c : text) {
        // The dashes and the fixed 4 stay; the other 31 places each take one draw.
        if (c == 'x' || c == 'y') c = kHex[random.below(16)];
    }
    return text;
}

std::string base64(Random& random, std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(length, 'A');
    // One draw of 64 bits yields eight characters of 6 bits each, and the top 16 bits go unused. A
    // length of 10 takes two draws, the second for just two characters.
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t bits = random.next();
        for (std::size_t j = i; j < length && j < i + 8; ++j, bits >>= 6) text[j] = kAlphabet[bits & 63];
    }
    return text;
}

// Treats n as seconds, one per record. For n = 90061 the day is 1 + 1 = 02, the time 01:01:01 and
// the milliseconds 630427 % 1000 = 427. The day wraps after 28, so it stays valid.
std::string timestamp(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-%02zuT%02zu:%02zu:%02zu.%03zuZ", 1 + n / 86400 % 28, n / 3600 % 24,
                  n / 60 % 60, n % 60, n * 7 % 1000);
    return text;
}

Json toolUse(Random& random, const std::string& id) {
    if (random.chance(50)) {
        return Json::object({{"type", "tool_use"}, {"id", id}, {"name", "Bash"},
                             {"input", Json::object({{"command", "cd /home/dev/project && ninja -C build -j4"},
                                                     {"description", words(random, 6)}})}});
    }
    return Json::object({{"type", "tool_use"}, {"id", id}, {"name", "Edit"},
                         {"input", Json::object({{"file_path", "/home/dev/project/src/Parser.cpp"},
                                                 {"old_string", words(random, 30)},
                                                 {"new_string", words(random, 40)},
                                                 {"replace_all", false}})}});
}

// toolId is written only when a tool is called, in about 60 of 100 records; otherwise it keeps the
// caller's value, which has to be empty on entry.
Json assistantContent(Random& random, std::string& toolId) {
    Json content = Json::array({Json::object({{"type", "text"}, {"text", words(random, 20 + random.below(120))}})});
    if (random.chance(60)) {
        toolId = "toolu_" + base64(random, 24);
        content.asArray()->push_back(toolUse(random, toolId));
    }
    return content;
}

Json userContent(Random& random, const std::string& toolId) {
    // An empty id means the assistant record before called no tool, or that this is the first
    // record.
    if (toolId.empty()) return Json::array({Json::object({{"type", "text"}, {"text", words(random, 30)}})});
    Json result = Json::object({{"type", "tool_result"}, {"tool_use_id", toolId},
                                {"content", words(random, 40 + random.below(400))}, {"is_error", random.chance(5)}});
    Json content = Json::array({std::move(result)});
    if (random.chance(2)) {  // a screenshot: the bulk of a transcript's bytes
        content.asArray()->push_back(Json::object(
            {{"type", "image"},
             {"source", Json::object({{"type", "base64"}, {"media_type", "image/png"},
                                      {"data", base64(random, 60000 + random.below(200000))}})}}));
    }
    return content;
}

}  // namespace

void writeTranscriptFile(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream file(path, std::ios::binary);
    Random random;
    std::string sessionId = uuid(random);
    Json parent;
    std::string toolId;
    std::string line;
    std::size_t written = 0;
    // The size is checked before each record, so the file ends with a whole one and may exceed the
    // target by less than that record. Zero bytes gives an empty file.
    for (std::size_t n = 0; written < bytes; ++n) {
        // Even n is a user record, so the conversation opens with the user.
        bool assistant = n % 2 == 1;
        std::string id = uuid(random);
        Json message = assistant
            ? Json::object({{"id", "msg_" + base64(random, 24)}, {"type", "message"}, {"role", "assistant"},
                            {"model", "claude-sonnet-4-5"}, {"content", assistantContent(random, toolId)},
                            {"stop_reason", nullptr},
                            {"usage", Json::object({{"input_tokens", random.below(20)},
                                                    {"cache_read_input_tokens", random.below(90000)},
                                                    {"output_tokens", random.below(900)}})}})
            : Json::object({{"role", "user"}, {"content", userContent(random, toolId)}});
        // The id has been answered; clearing it keeps a later user record from answering the same
        // call again.
        if (!assistant) toolId.clear();
        Json record = Json::object({{"parentUuid", parent}, {"isSidechain", false}, {"userType", "external"},
                                    {"cwd", "/home/dev/project"}, {"sessionId", sessionId}, {"version", "2.0.14"},
                                    {"gitBranch", "main"}, {"type", assistant ? "assistant" : "user"},
                                    {"message", std::move(message)}, {"uuid", id}, {"timestamp", timestamp(n)}});
        line.clear();
        if (!base::appendJson(line, record, {.slash = base::JsonSlash::plain})) throw std::runtime_error("transcript record did not encode");
        line += '\n';
        file.write(line.data(), static_cast<std::streamsize>(line.size()));
        written += line.size();
        // Set only after the record is written, so the next one points here and not at itself.
        parent = Json(id);
    }
    // A failed open or write leaves the stream in a failed state, so this one check at the end
    // covers them all.
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vexo::bench
