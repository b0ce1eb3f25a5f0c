// The transcript summary reader: title, working folder and prompt preview of one transcript,
// from its last 256 KiB and, when needed, its first 64 KiB.

#include "TranscriptIndex.h"

#include "TextShaping.h"

#include "Base/JsonParser.h"
#include "Base/Utf8Repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vexo::strands {

namespace {

constexpr std::int64_t tailWindow = 262144;
constexpr std::int64_t headWindow = 65536;

constexpr std::string_view cwdKey = R"("cwd":")";
constexpr std::string_view userMarker = R"("type":"user")";
constexpr std::string_view humanMarker = R"("promptSource":"typed")";
constexpr std::array<std::string_view, 3> markers{
    R"({"type":"custom-title")",
    R"({"type":"ai-title")",
    R"({"type":"last-prompt")",
};

bool contains(std::string_view line, std::string_view pattern) {
    return ::memmem(line.data(), line.size(), pattern.data(), pattern.size()) != nullptr;
}

// Bytes read into a buffer with room for the JSON parser's padding after them.
struct Window {
    std::string bytes;
    std::vector<std::string_view> lines;

    // The readable bytes after a line, for parsing it in place.
    std::size_t slackAfter(std::string_view line) const {
        return bytes.capacity() - static_cast<std::size_t>(line.data() + line.size() - bytes.data());
    }
};

Window readWindow(int fd, std::int64_t offset, std::int64_t length) {
    Window window;
    window.bytes.reserve(static_cast<std::size_t>(length) + base::kJsonPadding);
    window.bytes.resize(static_cast<std::size_t>(length));
    std::size_t filled = 0;
    while (filled < window.bytes.size()) {
        ssize_t got = ::pread(fd, window.bytes.data() + filled, window.bytes.size() - filled,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(filled)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    window.bytes.resize(filled);
    std::string_view text(window.bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) window.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return window;
}

base::JsonParser& parser() {
    thread_local base::JsonParser parser;
    return parser;
}

std::optional<base::Json> parseLine(std::string_view line, std::size_t slack) {
    try {
        return parser().parse(line, slack);
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

// An optional string member: absent or null is nothing; any other kind fails the reader.
bool optionalString(const base::Json& object, std::string_view key, std::optional<std::string>& out) {
    const base::Json* member = object.find(key);
    if (!member || member->isNull()) return true;
    const std::string* text = member->asString();
    if (!text) return false;
    out = *text;
    return true;
}

// A title line: "type", "aiTitle", "customTitle", "lastPrompt", each an optional string.
struct TitleLine {
    std::optional<std::string> aiTitle;
    std::optional<std::string> customTitle;
    std::optional<std::string> lastPrompt;
};

std::optional<TitleLine> decodeTitleLine(const base::Json& json) {
    if (!json.asObject()) return std::nullopt;
    TitleLine line;
    std::optional<std::string> type;
    if (!optionalString(json, "type", type) || !optionalString(json, "aiTitle", line.aiTitle) ||
        !optionalString(json, "customTitle", line.customTitle) || !optionalString(json, "lastPrompt", line.lastPrompt))
        return std::nullopt;
    return line;
}

// A prompt line's candidate text: its content string, or the text of its first text block.
// Nothing for a line that does not read as a user line, is meta, or has no such text.
std::optional<std::string> promptCandidate(const base::Json& json) {
    if (!json.asObject()) return std::nullopt;
    std::optional<std::string> type;
    if (!optionalString(json, "type", type)) return std::nullopt;
    bool meta = false;
    if (const base::Json* isMeta = json.find("isMeta"); isMeta && !isMeta->isNull()) {
        std::optional<bool> flag = isMeta->asBool();
        if (!flag) return std::nullopt;
        meta = *flag;
    }
    const base::Json* message = json.find("message");
    if (!message || message->isNull()) return std::nullopt;
    if (!message->asObject()) return std::nullopt;
    const base::Json* content = message->find("content");
    if (!content || content->isNull()) return std::nullopt;
    std::optional<std::string> candidate;
    if (const std::string* text = content->asString()) {
        candidate = *text;
    } else if (const base::JsonArray* blocks = content->asArray()) {
        bool found = false;
        for (const base::Json& block : *blocks) {
            if (!block.asObject()) return std::nullopt;
            const base::Json* blockType = block.find("type");
            if (!blockType || !blockType->asString()) return std::nullopt;
            std::optional<std::string> blockText;
            if (!optionalString(block, "text", blockText)) return std::nullopt;
            if (!found && *blockType->asString() == "text") {
                found = true;
                candidate = blockText;
            }
        }
    } else {
        return std::nullopt;
    }
    if (meta) return std::nullopt;
    return candidate;
}

// The first prompt the person typed among the window's lines, unchanged.
std::optional<std::string> firstPrompt(const Window& window) {
    for (std::string_view line : window.lines) {
        if (!contains(line, userMarker) || !contains(line, humanMarker)) continue;
        std::optional<base::Json> json = parseLine(line, window.slackAfter(line));
        if (!json) continue;
        std::optional<std::string> candidate = promptCandidate(*json);
        if (candidate && TranscriptIndex::isPrompt(*candidate)) return candidate;
    }
    return std::nullopt;
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The four hex digits at `at`, or nothing.
std::optional<char32_t> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

}  // namespace

std::optional<std::string> TranscriptIndex::stringValue(std::string_view key, std::string_view line) {
    const void* found = ::memmem(line.data(), line.size(), key.data(), key.size());
    if (!found) return std::nullopt;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - line.data()) + key.size();
    std::string out;
    while (at < line.size() && line[at] != '"') {
        char c = line[at];
        if (c != '\\') {
            out.push_back(c);
            ++at;
            continue;
        }
        if (at + 1 == line.size()) {  // a cut line: keep the lone backslash
            out.push_back(c);
            break;
        }
        char escaped = line[at + 1];
        at += 2;
        switch (escaped) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::optional<char32_t> unit = hex4(line, at);
            if (!unit) {
                out.push_back('u');
                break;
            }
            at += 4;
            char32_t c32 = *unit;
            if (c32 >= 0xD800 && c32 <= 0xDBFF) {
                std::optional<char32_t> low =
                    at + 1 < line.size() && line[at] == '\\' && line[at + 1] == 'u' ? hex4(line, at + 2) : std::nullopt;
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
                    at += 6;
                } else {
                    c32 = 0xFFFD;
                }
            } else if (c32 >= 0xDC00 && c32 <= 0xDFFF) {
                c32 = 0xFFFD;
            }
            appendUTF8(out, c32);
            break;
        }
        default: out.push_back(escaped); break;  // \" \\ \/ and anything else: the byte itself
        }
    }
    if (out.empty()) return std::nullopt;
    return base::repairUtf8(out);
}

bool TranscriptIndex::isPrompt(std::string_view text) {
    std::string_view trimmedText = text::trimmed(text);
    return !trimmedText.empty() && trimmedText.front() != '<';
}

std::string TranscriptIndex::firstLine(std::string_view text) {
    return std::string(text::prefix(text::beforeLineFeed(text::trimmed(text)), 80));
}

std::string TranscriptIndex::oneLine(std::string_view text) {
    std::string joined;
    for (std::string_view piece : text::lines(text::prefix(text, 300))) {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(piece);
    }
    return std::string(text::prefix(joined, 200));
}

TranscriptIndex::Entry TranscriptIndex::read(const std::filesystem::path& path, std::int64_t size, Date modified) {
    Entry entry{.size = size, .modified = modified};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return entry;

    std::int64_t tailStart = size - tailWindow;
    Window tail = readWindow(fd, std::max<std::int64_t>(tailStart, 0), std::min(tailWindow, size));
    if (tailStart >= 1 && !tail.lines.empty()) tail.lines.erase(tail.lines.begin());

    std::optional<std::string> customTitle;
    std::optional<std::string> aiTitle;
    for (auto it = tail.lines.rbegin(); it != tail.lines.rend(); ++it) {
        std::string_view line = *it;
        if (!entry.folder) entry.folder = stringValue(cwdKey, line);
        if (std::none_of(markers.begin(), markers.end(), [&](std::string_view marker) { return line.starts_with(marker); }))
            continue;
        std::optional<base::Json> json = parseLine(line, tail.slackAfter(line));
        std::optional<TitleLine> title = json ? decodeTitleLine(*json) : std::nullopt;
        if (!title) continue;
        if (!customTitle && title->customTitle) customTitle = title->customTitle;
        if (!aiTitle && title->aiTitle) aiTitle = title->aiTitle;
        if (!entry.preview && title->lastPrompt && isPrompt(*title->lastPrompt)) entry.preview = title->lastPrompt;
    }
    entry.title = customTitle ? customTitle : aiTitle;
    if (!entry.preview) entry.preview = firstPrompt(tail);

    if (tailStart >= 1 && (!entry.folder || !entry.preview)) {
        Window head = readWindow(fd, 0, std::min(headWindow, size));
        if (!head.lines.empty() && static_cast<std::int64_t>(head.bytes.size()) == headWindow) head.lines.pop_back();
        if (!entry.folder) {
            for (std::string_view line : head.lines) {
                if ((entry.folder = stringValue(cwdKey, line))) break;
            }
        }
        if (!entry.preview) entry.preview = firstPrompt(head);
    }
    ::close(fd);
    return entry;
}

}  // namespace vexo::strands
