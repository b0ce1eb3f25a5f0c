// The transcript summary reader: title, working folder and prompt preview of one transcript,
// from the lines that begin in its last 256 KiB and, when needed, in its first 64 KiB.

#include "TranscriptIndex.h"

#include "TextShaping.h"

#include "Base/JsonParser.h"
#include "Base/Utf8Repair.h"

#include "Transcripts/LineReader.h"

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

// Long lines (a prompt with a pasted picture) are followed this far past the head window.
constexpr std::uint64_t headReach = 32 << 20;

// The folder a line names; one holding a control character names none (the system would read
// another folder).
std::optional<std::string> folderValue(std::string_view line) {
    std::optional<std::string> folder = TranscriptIndex::stringValue(cwdKey, line);
    if (folder && base::text::hasControlCharacter(*folder)) return std::nullopt;
    return folder;
}

using transcripts::LineReader;
static_assert(LineReader::padding >= base::kJsonPadding, "lines are parsed where the reader keeps them");

std::optional<base::Json> parseLine(base::JsonParser& parser, std::string_view line) {
    try {
        return parser.parse(line, LineReader::padding);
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

// The line's prompt when the person typed it, unchanged.
std::optional<std::string> typedPrompt(base::JsonParser& parser, std::string_view line) {
    if (!contains(line, userMarker) || !contains(line, humanMarker)) return std::nullopt;
    std::optional<base::Json> json = parseLine(parser, line);
    if (!json) return std::nullopt;
    std::optional<std::string> candidate = promptCandidate(*json);
    if (candidate && TranscriptIndex::isPrompt(*candidate)) return candidate;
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
    if (fd < 0 || size <= 0) {
        if (fd >= 0) ::close(fd);
        return entry;
    }
    auto end = static_cast<std::uint64_t>(size);
    base::JsonParser parser;  // one per read: its buffers go with it

    // The tail, in file order: the latest of each kind of record wins, the first typed prompt is
    // kept. A last line still being written is left for the read that finds it whole.
    std::int64_t tailStart = size - tailWindow;
    std::optional<std::string> customTitle;
    std::optional<std::string> aiTitle;
    std::optional<std::string> lastPrompt;
    std::optional<std::string> firstTyped;
    LineReader::Range tail{.from = static_cast<std::uint64_t>(std::max<std::int64_t>(tailStart, 0)), .to = end,
                           .skipFirst = tailStart >= 1};
    LineReader::read(fd, tail, [&](const LineReader::Line& line) {
        if (!line.ended) return true;
        if (std::optional<std::string> cwd = folderValue(line.text)) entry.folder = std::move(cwd);
        if (std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) { return line.text.starts_with(marker); })) {
            std::optional<base::Json> json = parseLine(parser, line.text);
            if (std::optional<TitleLine> title = json ? decodeTitleLine(*json) : std::nullopt) {
                if (title->customTitle) customTitle = std::move(title->customTitle);
                if (title->aiTitle) aiTitle = std::move(title->aiTitle);
                if (title->lastPrompt && isPrompt(*title->lastPrompt)) lastPrompt = std::move(title->lastPrompt);
            }
        }
        if (!firstTyped) firstTyped = typedPrompt(parser, line.text);
        return true;
    });
    entry.customTitle = customTitle.has_value();
    entry.title = customTitle ? customTitle : aiTitle;
    entry.lastPrompt = lastPrompt.has_value();
    entry.preview = lastPrompt ? lastPrompt : firstTyped;

    // The head: the lines that begin in the first 64 KiB, each read to its end.
    if (tailStart >= 1 && (!entry.folder || !entry.preview)) {
        bool needsFolder = !entry.folder;
        LineReader::Range head{.from = 0, .to = static_cast<std::uint64_t>(headWindow), .reach = headReach};
        LineReader::read(fd, head, [&](const LineReader::Line& line) {
            if (!line.ended) return false;
            if (needsFolder && !entry.folder) entry.folder = folderValue(line.text);
            if (!entry.preview) entry.preview = typedPrompt(parser, line.text);
            return (needsFolder && !entry.folder) || !entry.preview;
        });
    }
    ::close(fd);
    return entry;
}

}  // namespace vexo::strands
